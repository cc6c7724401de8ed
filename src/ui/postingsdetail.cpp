/*
 * Shows under a grid the nested rows that belong to its focused row, with their debit and credit
 * sums. NestedRowIndex maps each key to row numbers, NestedRowsModel presents a list of such rows
 * by forwarding to the nested table's own model, and NestedRowsView joins the two. Signals from
 * the parent's selection and from both models lead to showParentRow, which looks up the key, adds
 * the amounts and hands the rows over. The index holds plain row numbers, so a change that moves
 * rows or keys must invalidate it before the next lookup.
 */
#include "postingsdetail.h"

#include "core/documentstructure.h"
#include "core/ledgerformat.h"
#include "core/ledgertable.h"
#include "ledgermodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tabulo::ui {

// ---- NestedRowIndex ----

NestedRowIndex::NestedRowIndex(const LedgerTable& table, int col) : m_table(table), m_col(col) {}

// Rows are walked in ascending order, so each list is ascending too: keys D_1, D_2, D_1 in rows 0
// to 2 give D_1 the list 0, 2.
void NestedRowIndex::rebuild()
{
    m_rows.clear();
    m_stale = false;
    // Without a key column the index stays empty but counts as fresh, so every lookup finds
    // nothing.
    if (m_col < 0) return;
    const qsizetype n = m_table.rowCount();
    for (qsizetype r = 0; r < n; ++r) {
        const std::string_view key = m_table.stringBytes(r, m_col);
        auto it = m_rows.find(std::string(key));
        if (it == m_rows.end()) it = m_rows.emplace(std::string(key), std::vector<qsizetype>()).first;
        it->second.push_back(r);
    }
}

const std::vector<qsizetype>& NestedRowIndex::rowsOf(std::string_view key)
{
    // The shared empty list gives a missing key something lasting to refer to. A list found in the
    // map is valid only until the next rebuild, which clears the map.
    static const std::vector<qsizetype> none;
    if (m_stale) rebuild();
    const auto it = m_rows.find(std::string(key));
    return it == m_rows.end() ? none : it->second;
}

// ---- NestedRowsModel ----

NestedRowsModel::NestedRowsModel(LedgerModel& source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source)
{
}

void NestedRowsModel::setRows(std::vector<qsizetype> rows)
{
    // The whole list is replaced, so the views are told of a reset rather than of single rows
    // coming and going.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Only the row is translated; columns are the same in both models. With rows 0 and 2 shown, row 1
// here is row 2 of the source. An index beyond the list gives an invalid one, which the callers
// answer with empty data, no flags or a refused edit.
QModelIndex NestedRowsModel::sourceIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    return m_source.index(static_cast<int>(m_rows[static_cast<size_t>(index.row())]), index.column());
}

int NestedRowsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children here, as the model is a flat table.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int NestedRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source.columnCount();
}

QVariant NestedRowsModel::data(const QModelIndex& index, int role) const
{
    const QModelIndex s = sourceIndex(index);
    return s.isValid() ? m_source.data(s, role) : QVariant();
}

QVariant NestedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Source rows count from 0 and the header from 1, so source row 2 is labelled 3, whatever its
    // place among the rows shown.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(m_rows.size()))
        return QString::number(m_rows[static_cast<size_t>(section)] + 1); // the row in the whole table
    return m_source.headerData(section, orientation, role);
}

Qt::ItemFlags NestedRowsModel::flags(const QModelIndex& index) const
{
    const QModelIndex s = sourceIndex(index);
    return s.isValid() ? m_source.flags(s) : Qt::NoItemFlags;
}

// The edit is written straight into the source model, which decides whether to accept it; a
// refused one sends no signal from here.
bool NestedRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex s = sourceIndex(index);
    if (!s.isValid() || !m_source.setData(s, value, role)) return false;
    emit dataChanged(index, index);
    return true;
}

// ---- NestedRowsView ----

namespace {

// The first field of a branch ("Wn", "Ma"): its amount.
int branchAmount(const SectionSpec& s, const LedgerTable& t, const char* branch)
{
    for (const FieldSpec& f : s.fields)
        if (qstrcmp(f.branch, branch) == 0) return t.fieldIndex(QString::fromLatin1(f.name));
    // A branch without a field gives -1, and showParentRow then leaves that sum at zero.
    return -1;
}

} // namespace

// Both models are kept by reference and must outlive the view, while child is read only during
// construction. parentGrid must already have its model: the selection model connected to below
// exists only then, and a later setModel would replace it.
NestedRowsView::NestedRowsView(QTableView* parentGrid, LedgerModel& parentModel, const SectionSpec& child,
                               LedgerModel& childModel, QWidget* parent)
    : QWidget(parent), m_parentGrid(parentGrid), m_parentModel(parentModel), m_childModel(childModel),
      m_parentKeyCol(parentModel.table().fieldIndex(QString::fromLatin1(child.parentKey))),
      m_debitCol(branchAmount(child, childModel.table(), "Wn")),
      m_creditCol(branchAmount(child, childModel.table(), "Ma")),
      m_index(childModel.table(), childModel.table().fieldIndex(QString::fromLatin1(child.joinField)))
{
    setObjectName(QStringLiteral("pn_") + QString::fromLatin1(child.key) + QStringLiteral("_wybrane"));
    m_model = new NestedRowsModel(childModel, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_") + QString::fromLatin1(child.key) +
                          QStringLiteral("_wybrane"));
    m_grid->setWordWrap(false);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(17);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->setModel(m_model);
    // The entry's own key is said beside the grid, not in every row.
    const int keyCol = childModel.table().fieldIndex(QString::fromLatin1(child.joinField));
    QHeaderView* columns = m_grid->horizontalHeader();
    // The columns exist only once the model is set, so this follows setModel. A column is as wide
    // as its header needs but never below the default: with a default of 100 and a header needing
    // 130, it gets 130.
    for (int c = 0; c < childModel.table().fieldCount(); ++c) {
        m_grid->setColumnHidden(c, !childModel.table().field(c).visible || c == keyCol);
        m_grid->setColumnWidth(c, std::max(columns->defaultSectionSize(), columns->sectionSizeHint(c)));
    }
    layout->addWidget(m_grid, 1);

    auto* sums = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("Label_wybrane_") + QString::fromLatin1(child.key));
    m_debit = new QLabel(this);
    m_debit->setObjectName(QStringLiteral("Label_Winien_") + QString::fromLatin1(child.key));
    m_credit = new QLabel(this);
    m_credit->setObjectName(QStringLiteral("Label_Ma_") + QString::fromLatin1(child.key));
    for (QLabel* l : {m_title, m_debit, m_credit}) {
        l->setMinimumWidth(170);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        sums->addWidget(l);
    }
    sums->addStretch(1);
    layout->addLayout(sums);

    // The parent row in focus chooses; any change of either table shows it anew.
    connect(parentGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showParentRow(current.isValid() ? current.row() : -1); });
    // A reset clears the selection model without currentRowChanged, so the reset itself has to
    // refresh the rows shown.
    connect(&parentModel, &QAbstractItemModel::modelReset, this, &NestedRowsView::showCurrent);
    connect(&parentModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Only the key decides which rows are shown, so other edits in the parent are
                // passed over: with the key in column 1, a change of columns 2 to 4 does nothing
                // and one of 0 to 3 refreshes.
                if (m_parentKeyCol >= from.column() && m_parentKeyCol <= to.column()) showCurrent();
            });
    connect(&parentModel, &QAbstractItemModel::rowsRemoved, this, &NestedRowsView::showCurrent);
    // A table filled anew (import, load) is indexed at once; a single edit waits for the next look.
    connect(&childModel, &QAbstractItemModel::modelReset, this, [this] {
        // While the table is being filled in bulk, the index is only marked stale and the list
        // emptied, so that no old row number is read from the changing table.
        if (m_childModel.inBulk()) {
            m_index.invalidate();
            m_model->setRows({});
            return;
        }
        m_index.rebuild();
        showCurrent();
    });
    // An inserted or removed row shifts the numbers of those after it: with row 3 gone, row 7
    // becomes row 6. The index therefore goes stale before the rows are looked up again.
    const auto changed = [this] {
        m_index.invalidate();
        showCurrent();
    };
    connect(&childModel, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&childModel, &QAbstractItemModel::rowsRemoved, this, changed);
    const int joinCol = childModel.table().fieldIndex(QString::fromLatin1(child.joinField));
    connect(&childModel, &QAbstractItemModel::dataChanged, this,
            [this, joinCol](const QModelIndex& from, const QModelIndex& to) {
                // A key edited moves a row to another parent; an amount edited changes the sums.
                if (joinCol >= from.column() && joinCol <= to.column()) m_index.invalidate();
                showCurrent();
            });
    // Starts empty, even if the grid already has a current row; the next signal fills it.
    showParentRow(-1);
}

void NestedRowsView::showCurrent()
{
    const QModelIndex current = m_parentGrid->currentIndex();
    // While the parent table is in bulk its rows are not read, and -1 empties the view.
    showParentRow(current.isValid() && !m_parentModel.inBulk() ? current.row() : -1);
}

void NestedRowsView::showParentRow(int row)
{
    const LedgerTable& parent = m_parentModel.table();
    const LedgerTable& child = m_childModel.table();
    // A missing row, a missing key column or a nested table in bulk all clear the rows and the
    // labels together, so no sum of an earlier entry remains.
    if (row < 0 || row >= parent.rowCount() || m_parentKeyCol < 0 || m_childModel.inBulk()) {
        m_model->setRows({});
        m_title->setText(QString());
        m_debit->setText(QString());
        m_credit->setText(QString());
        return;
    }
    const std::string_view key = parent.stringBytes(row, m_parentKeyCol);
    // A copy, because the list is given away below while the index keeps its own for the next
    // lookup.
    std::vector<qsizetype> rows = m_index.rowsOf(key);
    AmountSum debit = 0, credit = 0;
    for (const qsizetype r : rows) {
        // Amounts are added in cents: 10.50 and 0.25 add up as 1050 + 25 = 1075.
        if (m_debitCol >= 0)
            debit += child.amount(r, m_debitCol).cents();
        if (m_creditCol >= 0)
            credit += child.amount(r, m_creditCol).cents();
    }
    m_title->setText(
        QStringLiteral("Zapis %1\nPozycji : %2").arg(parent.string(row, m_parentKeyCol)).arg(rows.size()));
    m_debit->setText(QStringLiteral("Winien: ") + formatAmount(debit));
    m_credit->setText(QStringLiteral("Ma: ") + formatAmount(credit));
    // Moved last, since the title above still needs the list's size.
    m_model->setRows(std::move(rows));
}

} // namespace tabulo::ui
