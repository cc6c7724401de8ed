/*
 * Lets the user review the markers of each ZOiS account in a table, confirm proposals, pick other
 * values, and exchange the markers as CSV. The model takes a reviewed table and the account
 * figures from the workspace on each reload; an edit is written both to the workspace and to the
 * model's own table, so the rows stay in place. In a marker cell the delegate opens a searchable
 * list built from the schema's values and hands a value back only if the user made a choice.
 * Storing a value always confirms the row. Showing the page reloads everything, and the count line
 * follows each change through markersEdited.
 */
#include "markerstab.h"

#include "core/error.h"
#include "core/ledgerformat.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "markers/markerproposals.h"
#include "markers/markerrules.h"
#include "markers/markertable.h"
#include "schema/pdschemafacts.h"
#include "mappinggrid.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QBrush>
#include <QColor>
#include <QCompleter>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tabulo::ui {

namespace {

// The S_12_1 value that counts() totals separately.
const QString kInne = QStringLiteral("INNE");
const QString kCsvFilter = QStringLiteral("Pliki CSV [*.CSV]|*.CSV|Wszystkie pliki [*.*]|*.*");
// In the order of the columns S12_1Column to S12_3Column: markerElement uses the distance from the
// first one as index here.
constexpr const char* kMarkerElements[] = {"S_12_1", "S_12_2", "S_12_3"};
// The ZOiS fields beside the markers: the year's turnovers and the closing balance.
constexpr const char* kDebitTurnover = "S_6";
constexpr const char* kCreditTurnover = "S_7";
constexpr const char* kClosingDebit = "S_10";
constexpr const char* kClosingCredit = "S_11";
constexpr int kPickerListWidth = 640;

// What the built-in schema says of a marker element in the variant's ZOiS row; null when the
// row has no such element.
const schema::SchemaFacts::Child* markerFacts(const DocumentSpec& doc, int variant, const QString& element)
{
    // The lookup goes from the variant's row name to the element within that row. The result
    // points into the schema facts and is not owned by the caller.
    const SectionSpec* zois = doc.section(MappingTable::ZOiS);
    if (!zois || variant < 1)
        return nullptr;
    const schema::SchemaFacts& facts = schema::schemaFacts(doc);
    const auto row = facts.rowChildren.constFind(zois->rowName(variant).toUtf8());
    if (row == facts.rowChildren.cend())
        return nullptr;
    const auto child = row->constFind(element.toUtf8());
    return child == row->cend() ? nullptr : &*child;
}

// The documented path of a value of an element ("WYNIKOWE | … | Usługi obce"), empty for none.
QString documentationOf(const DocumentSpec& doc, int variant, const QString& element, const QString& value)
{
    // The marker documentation is asked first. For S_12_1 its answer is final, even an empty one;
    // the other two elements fall back to the text the schema gives for the value.
    const QString path = markers::markerDocumentation(variant, value);
    if (!path.isEmpty() || element == QLatin1String(kMarkerElements[0]))
        return path;
    if (const schema::SchemaFacts::Child* c = markerFacts(doc, variant, element))
        for (const schema::SchemaValue& v : c->values)
            if (QString::fromUtf8(v.value) == value)
                return v.documentation;
    return {};
}

QVariant amount(const std::optional<Amount>& v)
{
    // A missing amount becomes an empty cell, which keeps it apart from an amount of zero.
    return v ? QVariant(formatAmount(*v)) : QVariant();
}

} // namespace

// ---- the model ----

MarkerModel::MarkerModel(Workspace& ws, QObject* parent) : QAbstractTableModel(parent), m_ws(ws) {}

int MarkerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table.order.size());
}

int MarkerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const DocumentSpec& MarkerModel::document() const { return m_ws.document(); }

QString MarkerModel::account(int row) const
{
    return row >= 0 && row < rowCount() ? m_table.order[row] : QString();
}

const AccountMarkers& MarkerModel::markersOf(int row) const
{
    // There is no range check: the row must be valid, and each code in the order must have an
    // entry in the table. Callers check the row first.
    return *m_table.find(m_table.order[row]);
}

QString MarkerModel::markerElement(int column)
{
    // Empty for every other column, which makes this the test for "is a marker column" in the
    // model and the delegate. The second marker column gives index 1 and so "S_12_2".
    return column >= S12_1Column && column <= S12_3Column
        ? QString::fromLatin1(kMarkerElements[column - S12_1Column])
        : QString();
}

// Loads the table and the figures anew inside one model reset. On failure the text goes to *error,
// which must not be null, and the table is left empty; on success *error is not touched, so
// callers clear it beforehand. The reset is completed in either case.
bool MarkerModel::reload(QString* error)
{
    beginResetModel();
    m_table = {};
    m_figures.clear();
    m_variant = markers::zoisVariant(m_ws);
    bool ok = true;
    // Variant 0 means that the header gives no usable ZOiS variant; without it neither the row
    // name nor the dictionary is known.
    if (m_variant == 0) {
        *error = QStringLiteral("Wariant ZOiS w nagłówku jest spoza zakresu - nie można ustalić słownika znaczników.");
        ok = false;
    } else {
        try {
            m_table = markers::reviewedMarkers(m_ws, m_variant);
        } catch (const TabuloError& e) {
            *error = e.message();
            ok = false;
        }
    }
    // Each account's figures from its first row, as the markers take it.
    const LedgerTable& z = m_ws.ledger(MappingTable::ZOiS);
    const int account = z.fieldIndex(u"S_1");
    const int cols[] = {z.fieldIndex(QString::fromLatin1(kDebitTurnover)),
                        z.fieldIndex(QString::fromLatin1(kCreditTurnover)),
                        z.fieldIndex(QString::fromLatin1(kClosingDebit)),
                        z.fieldIndex(QString::fromLatin1(kClosingCredit))};
    QHash<QString, Figures> byAccount;
    // If one of the fields is missing, no figures are collected at all and the amount columns stay
    // empty.
    if (account >= 0 && std::none_of(std::begin(cols), std::end(cols), [](int c) { return c < 0; }))
        for (qsizetype r = 0; r < z.rowCount(); ++r) {
            const QString code = z.string(r, account).trimmed();
            // The first row of an account wins; later rows with the same code are passed over.
            if (code.isEmpty() || byAccount.contains(code))
                continue;
            const auto value = [&](int c) {
                return z.isNull(r, c) ? std::optional<Amount>() : std::optional<Amount>(z.amount(r, c));
            };
            Figures f;
            f.debit = value(cols[0]);
            f.credit = value(cols[1]);
            // Debit minus credit, in cents, with a missing side taken as 0; only when both are
            // missing is there no balance. 100.00 against 30.00 gives 10000 - 3000 = 7000, and
            // 30.00 on the credit side alone gives -3000.
            if (value(cols[2]) || value(cols[3]))
                f.balance = AmountSum{value(cols[2]).value_or(Amount()).cents()} - value(cols[3]).value_or(Amount()).cents();
            byAccount.insert(code, f);
        }
    // One entry for each row, in the order of the table: data() reads both by the same row number.
    // An account without figures gets an empty entry.
    m_figures.reserve(static_cast<size_t>(m_table.order.size()));
    for (const QString& code : std::as_const(m_table.order))
        m_figures.push_back(byAccount.value(code));
    endResetModel();
    return ok;
}

// Reloads and then writes the unconfirmed rows into the workspace's markers. Confirmed rows are
// left as they are. It returns false only if the reload failed, not when there was nothing to
// propose.
bool MarkerModel::proposeAgain(QString* error)
{
    if (!reload(error))
        return false;
    // The rows shown as proposals are proposed afresh by the reload: they go into the table as such.
    bool changed = false;
    for (const QString& code : std::as_const(m_table.order)) {
        const AccountMarkers& m = *m_table.find(code);
        if (m.confirmed)
            continue;
        // Put with confirmed still false, so the row stays a proposal until the user decides.
        m_ws.markers.put(code, m);
        changed = true;
    }
    // With confirmed rows only, the workspace is not marked as modified and no signal is sent.
    if (changed) {
        m_ws.markersModified = true;
        emit markersEdited();
    }
    return true;
}

// The one way a confirmed row gets into the table here: picking a value and confirming rows both
// end in it. The row must be valid.
void MarkerModel::store(int row, const AccountMarkers& markers)
{
    const QString code = m_table.order[row];
    // A copy is needed because confirmRows passes a reference to the very entry that is replaced
    // below.
    AccountMarkers m = markers;
    m.confirmed = true;
    m_ws.markers.put(code, m);
    m_ws.markersModified = true;
    // The model's own table is updated in step with the workspace. A reload would do that too, but
    // it would reset the view and lose the selection.
    m_table.accounts.insert(code, m);
    // The whole row is announced, since the state, its font and the colours change along with the
    // marker.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit markersEdited();
}

void MarkerModel::confirmRows(const QList<int>& rows)
{
    // Rows already confirmed are skipped, so confirming them again does not mark the workspace as
    // modified.
    for (const int row : rows)
        if (row >= 0 && row < rowCount() && !markersOf(row).confirmed)
            store(row, markersOf(row));
}

bool MarkerModel::needsAttention(int row) const
{
    const AccountMarkers& m = markersOf(row);
    // True only for a proposal whose reason starts with the "no match" text; confirming the row
    // ends the warning even if the value stays the same.
    return !m.confirmed && m.reason.startsWith(markers::kNoMatch);
}

// Gives the errors of a marker value against the schema; these are shown in red. Columns that hold
// no marker have none.
QString MarkerModel::valueProblem(int row, int column) const
{
    const QString element = markerElement(column);
    if (row < 0 || row >= rowCount() || element.isEmpty())
        return {};
    // Reading through data() is possible because the edit role does not call back here; the
    // background and tool tip roles do.
    const QString value = data(index(row, column), Qt::EditRole).toString();
    const schema::SchemaFacts::Child* facts = markerFacts(m_ws.document(), m_variant, element);
    const QString rowName = m_variant ? m_ws.document().section(MappingTable::ZOiS)->rowName(m_variant) : QString();
    // An empty marker is wrong only where the schema requires the element. If the row has no such
    // element, empty is right and only a filled value is an error.
    if (value.isEmpty())
        return facts && facts->required ? QStringLiteral("Brak znacznika %1 - jest wymagany.").arg(element) : QString();
    if (!facts)
        return QStringLiteral("Wiersz %1 nie ma pola %2.").arg(rowName, element);
    // An empty dictionary sets no limit, so any value passes then.
    if (!facts->dictionary.isEmpty() && !facts->dictionary.contains(value.toUtf8()))
        return QStringLiteral("Wartość \"%1\" nie należy do słownika %2 wiersza %3.").arg(value, element, rowName);
    return {};
}

// Adds the softer warning to valueProblem. The value's own error comes first, so a cell with both
// shows the error.
QString MarkerModel::cellProblem(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (const QString problem = valueProblem(row, column); !problem.isEmpty())
        return problem;
    if ((column == ReasonColumn || column == S12_1Column) && needsAttention(row))
        return QStringLiteral("Nic w nazwie ani w numerze konta nie wskazuje znacznika: wybierz go.");
    return {};
}

QVariant MarkerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const int row = index.row(), col = index.column();
    const AccountMarkers& m = markersOf(row);
    const Figures& f = m_figures[static_cast<size_t>(row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (col) {
        case AccountColumn:
            return m_table.order[row];
        case NameColumn:
            return m.name;
        case DebitColumn:
            return amount(f.debit);
        case CreditColumn:
            return amount(f.credit);
        case BalanceColumn:
            // A missing balance stays empty, while zero is shown without a side. Otherwise the
            // sign becomes the side: 7000 is shown as the amount with "Wn", -7000 as the same
            // amount with "Ma".
            if (!f.balance)
                return {};
            if (*f.balance == 0)
                return formatAmount(AmountSum{0});
            return formatAmount(*f.balance > 0 ? *f.balance : -*f.balance) +
                   (*f.balance > 0 ? QStringLiteral(" Wn") : QStringLiteral(" Ma"));
        case S12_1Column:
            return m.s12_1;
        case S12_2Column:
            return m.s12_2;
        case S12_3Column:
            return m.s12_3;
        case S3Column:
            return m.s3;
        case StateColumn:
            return m.confirmed ? kMarkerConfirmed : kMarkerProposed;
        case ReasonColumn:
            return m.reason;
        }
        break;
    case Qt::TextAlignmentRole:
        if (col == DebitColumn || col == CreditColumn || col == BalanceColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        break;
    case Qt::BackgroundRole:
        // Asking for the value's error first makes it red; what cellProblem reports beyond that is
        // only a warning and yellow.
        if (!valueProblem(row, col).isEmpty())
            return QBrush(kProblemColor);
        if (!cellProblem(row, col).isEmpty())
            return QBrush(kWarningColor);
        break;
    case Qt::ToolTipRole: {
        // The tool tip gives the most urgent text available: the problem, then the documentation
        // of the marker, then the full text of the name or reason, which the column may cut off.
        const QString problem = cellProblem(row, col);
        if (!problem.isEmpty())
            return problem;
        const QString element = markerElement(col);
        if (!element.isEmpty())
            if (const QString doc = documentationOf(m_ws.document(), m_variant, element, index.data().toString()); !doc.isEmpty())
                return doc;
        if (col == NameColumn || col == ReasonColumn)
            return index.data().toString();
        break;
    }
    case Qt::FontRole:
        // Italics set proposals apart from confirmed rows.
        if (col == StateColumn && !m.confirmed) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        break;
    default:
        break;
    }
    return {};
}

// Accepts edits of the three marker columns only. The value is not checked against the dictionary
// here: a foreign value is stored and then marked by valueProblem.
bool MarkerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QString element = markerElement(index.column());
    if (role != Qt::EditRole || !index.isValid() || element.isEmpty() || index.row() >= rowCount())
        return false;
    AccountMarkers m = markersOf(index.row());
    // Pointers to the copy's fields in column order, so the column's distance from the first
    // marker column picks the field.
    QString* cells[] = {&m.s12_1, &m.s12_2, &m.s12_3};
    *cells[index.column() - S12_1Column] = value.toString().trimmed();
    // Choosing a value, the proposed one too, is the accountant's decision.
    store(index.row(), m);
    return true;
}

Qt::ItemFlags MarkerModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!markerElement(index.column()).isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant MarkerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles must follow the order of the model's columns, as they are looked up by section
    // number.
    static const QStringList titles{QStringLiteral("konto"),     QStringLiteral("nazwa"),  QStringLiteral("obroty Wn"),
                                    QStringLiteral("obroty Ma"), QStringLiteral("saldo"),  QStringLiteral("S_12_1"),
                                    QStringLiteral("S_12_2"),    QStringLiteral("S_12_3"), QStringLiteral("S_3"),
                                    QStringLiteral("stan"),      QStringLiteral("powód")};
    return section >= 0 && section < titles.size() ? QVariant(titles[section]) : QVariant();
}

MarkerModel::Counts MarkerModel::counts() const
{
    Counts c;
    for (const QString& code : m_table.order) {
        const AccountMarkers& m = *m_table.find(code);
        // The conditional picks the counter itself, and the increment applies to the one chosen.
        // Each row counts as either confirmed or proposed.
        ++(m.confirmed ? c.confirmed : c.proposed);
        // Counted in addition to the state: with 7 confirmed and 3 proposed rows, 2 of them INNE,
        // the result is 7, 3 and 2 for 10 rows.
        if (m.s12_1 == kInne)
            ++c.other;
    }
    return c;
}

// ---- the search of a value ----

MarkerChoiceFilter::MarkerChoiceFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void MarkerChoiceFilter::setSearch(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The search text goes through the same folding as the items' FoldedRole text; otherwise the
    // words would not be found. Runs of blanks separate words and leave no empty ones.
    m_words = markers::rules::folded(text).split(blanks, Qt::SkipEmptyParts);
    invalidateFilter();
}

bool MarkerChoiceFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QString text = sourceModel()->index(sourceRow, 0, sourceParent).data(FoldedRole).toString();
    // Every word has to occur somewhere in the text, in any order. Without words the condition
    // holds for each row, so an empty search shows all of them.
    return std::all_of(m_words.cbegin(), m_words.cend(), [&text](const QString& w) { return text.contains(w); });
}

// ---- the editor ----

QString MarkerPicker::valueText(const QString& value, const QString& documentation)
{
    return documentation.isEmpty() ? value : value + QStringLiteral(" — ") + documentation;
}

// Fills one item list used twice: directly as the combo box's model, and through m_filter for the
// popup that appears while typing. A row of m_items is therefore also a combo box index. m_touched
// records whether the user did anything, which setValue alone does not set.
MarkerPicker::MarkerPicker(const DocumentSpec& doc, int variant, const QString& element, bool optional,
                           QWidget* parent)
    : QComboBox(parent), m_items(new QStandardItemModel(this)), m_filter(new MarkerChoiceFilter(this)),
      m_completer(new QCompleter(this))
{
    setObjectName(QStringLiteral("cb_Znacznik"));
    // Has to come first: it creates the line edit that the search uses, and the default completer
    // that is removed two lines below.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // the search below finds words anywhere in the path
    setMaxVisibleItems(20);
    // An entry with an empty value lets the user clear an optional marker. Its search text is
    // empty too, so it disappears from the popup once a word is typed.
    if (optional) {
        auto* none = new QStandardItem(QStringLiteral("(brak)"));
        none->setData(QString(), ValueRole);
        none->setData(QString(), MarkerChoiceFilter::FoldedRole);
        m_items->appendRow(none);
    }
    if (const schema::SchemaFacts::Child* facts = markerFacts(doc, variant, element))
        for (const schema::SchemaValue& v : facts->values) {
            const QString value = QString::fromUtf8(v.value);
            auto* item = new QStandardItem(valueText(value, v.documentation));
            item->setData(value, ValueRole);
            item->setData(markers::rules::folded(item->text()), MarkerChoiceFilter::FoldedRole);
            item->setToolTip(item->text());
            m_items->appendRow(item);
        }
    setModel(m_items);
    view()->setMinimumWidth(kPickerListWidth);
    // Cutting the middle keeps both the value at the start and the end of its path readable.
    view()->setTextElideMode(Qt::ElideMiddle);

    m_filter->setSourceModel(m_items);
    m_completer->setModel(m_filter);
    // The filter has already chosen the rows; the completer must not narrow them again by its own
    // prefix matching.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(15);
    // Only the widget is set, the completer is not given to the line edit, so the popup opens just
    // when the handler below asks for it.
    m_completer->setWidget(lineEdit());
    // textEdited comes from the user's typing only, not from setEditText, so filling the editor
    // does not count as a touch.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_touched = true;
        m_filter->setSearch(text);
        if (text.trimmed().isEmpty()) {
            m_completer->popup()->hide();
            return;
        }
        QRect r = lineEdit()->rect();
        r.setWidth(std::max(r.width(), kPickerListWidth));
        m_completer->complete(r);
    });
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& i) {
        // The completer wraps the filter in a model of its own, so the index has to be mapped
        // twice: from the completion model to the filter, then from the filter to m_items.
        const auto* completion = qobject_cast<const QAbstractProxyModel*>(m_completer->completionModel());
        const QModelIndex filtered = completion ? completion->mapToSource(i) : i;
        const QModelIndex source = m_filter->mapToSource(filtered);
        if (!source.isValid())
            return;
        setCurrentIndex(source.row());
        m_touched = true;
        emit picked();
    });
    // The choice from the combo box's own list. activated is sent for user action only, and also
    // when the entry already shown is chosen, which is how an unchanged value can be confirmed.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        m_touched = true;
        emit picked();
    });
}

void MarkerPicker::setValue(const QString& value)
{
    // findData gives -1 for a value outside the list. The current index is then cleared, and the
    // value is shown as plain text, so the user sees what the cell holds.
    setCurrentIndex(findData(value, ValueRole));
    if (currentIndex() < 0)
        setEditText(value);
}

// Turns the editor's state into a decision: no value means "leave the cell as it is", an empty
// string means "clear the marker". It tries the selected entry, then a typed value, then a search
// with a single result.
std::optional<QString> MarkerPicker::chosenValue() const
{
    if (!m_touched)
        return std::nullopt;
    const QString text = currentText().trimmed();
    // The text is compared too, because typing may leave the current index on the former entry.
    if (currentIndex() >= 0 && text == itemText(currentIndex()).trimmed())
        return itemData(currentIndex(), ValueRole).toString();
    if (text.isEmpty())
        return QString();
    // A value typed without its documentation is accepted in any letter case and returned in the
    // list's spelling: "inne" gives "INNE" if the list has it.
    for (int i = 0; i < count(); ++i)
        if (itemData(i, ValueRole).toString().compare(text, Qt::CaseInsensitive) == 0)
            return itemData(i, ValueRole).toString();
    // Any other text counts only if the search leaves exactly one entry. None or several is no
    // decision, and the cell keeps its marker.
    m_filter->setSearch(text);
    if (m_filter->rowCount() == 1)
        return m_filter->index(0, 0).data(ValueRole).toString();
    return std::nullopt;
}

// ---- the delegate ----

QWidget* MarkerDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const auto* model = qobject_cast<const MarkerModel*>(index.model());
    const QString element = MarkerModel::markerElement(index.column());
    // Other columns or another model get the standard editor.
    if (!model || element.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    // Only S_12_1 is offered without the empty entry.
    auto* picker = new MarkerPicker(model->document(), model->variant(), element,
                                    index.column() != MarkerModel::S12_1Column, parent);
    // createEditor is const, but the signals sent from the handler need a non-const delegate.
    auto* self = const_cast<MarkerDelegate*>(this);
    connect(picker, &MarkerPicker::picked, self, [self, picker] {
        // The value must be committed before the editor is closed, since closing alone does not
        // store it.
        emit self->commitData(picker);
        emit self->closeEditor(picker);
    });
    return picker;
}

void MarkerDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* picker = qobject_cast<MarkerPicker*>(editor))
        picker->setValue(index.data(Qt::EditRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void MarkerDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* picker = qobject_cast<MarkerPicker*>(editor);
    if (!picker) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Leaving the cell untouched decides nothing; choosing the value it had confirms it.
    if (const std::optional<QString> value = picker->chosenValue())
        model->setData(index, *value);
}

void MarkerDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const
{
    QRect r = option.rect;
    // The marker columns can be as narrow as 58 pixels, too little for a value with its path, so
    // the editor may reach over the neighbouring cells.
    r.setWidth(std::max(r.width(), 240));
    editor->setGeometry(r);
}

// ---- the page ----

MarkersTab::MarkersTab(Workspace& ws, Prompter& prompter, FileChooser chooser, QWidget* parent)
    : QWidget(parent), m_ws(ws), m_prompter(prompter), m_chooser(std::move(chooser)), m_model(new MarkerModel(ws, this)),
      m_grid(new QTableView(this)), m_counts(new QLabel(this)), m_bar(new QWidget(this))
{
    m_counts->setObjectName(QStringLiteral("Label_Znaczniki"));
    m_grid->setObjectName(QStringLiteral("grid_Znaczniki"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new MarkerDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, so that they can be confirmed together.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_grid->setWordWrap(false);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->hide();
    // Narrow enough that the state and the start of the reason show in the window's designed width.
    const std::pair<int, int> widths[] = {
        {MarkerModel::AccountColumn, 60}, {MarkerModel::NameColumn, 190},  {MarkerModel::DebitColumn, 85},
        {MarkerModel::CreditColumn, 85},  {MarkerModel::BalanceColumn, 105}, {MarkerModel::S12_1Column, 120},
        {MarkerModel::S12_2Column, 58},   {MarkerModel::S12_3Column, 58},  {MarkerModel::S3Column, 45},
        {MarkerModel::StateColumn, 92}};
    for (const auto& [col, width] : widths)
        m_grid->setColumnWidth(col, width);
    // The reason is the last column and has no width above; it takes whatever space is left.
    m_grid->horizontalHeader()->setStretchLastSection(true);

    // The layout has to exist before the first addButton, which appends to m_bar's layout.
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    connect(addButton("b_ZaproponujZnaczniki", QStringLiteral("Zaproponuj znaczniki"),
                      QStringLiteral("Proponuje znaczniki na nowo dla kont niezatwierdzonych; zatwierdzone zostają.")),
            &QPushButton::clicked, this, &MarkersTab::proposeAgain);
    connect(addButton("b_ZatwierdzZaznaczone", QStringLiteral("Zatwierdź zaznaczone"),
                      QStringLiteral("Zaznaczone wiersze stają się zatwierdzone.")),
            &QPushButton::clicked, this, &MarkersTab::confirmSelected);
    connect(addButton("b_ImportujZnaczniki", QStringLiteral("Importuj CSV…"),
                      QStringLiteral("Wczytuje znaczniki kont z pliku CSV; wiersze pliku zastępują wiersze tabeli.")),
            &QPushButton::clicked, this, &MarkersTab::importCsv);
    connect(addButton("b_EksportujZnaczniki", QStringLiteral("Eksportuj CSV…"),
                      QStringLiteral("Zapisuje tabelę znaczników kont do pliku CSV.")),
            &QPushButton::clicked, this, &MarkersTab::exportCsv);
    bar->addSpacing(12);
    bar->addWidget(m_counts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_grid, 1);

    // Keeps the counts right when a cell is edited in the grid. A reload does not send this
    // signal, so refresh() calls showCounts itself.
    connect(m_model, &MarkerModel::markersEdited, this, &MarkersTab::showCounts);
}

QPushButton* MarkersTab::addButton(const char* name, const QString& caption, const QString& tip)
{
    auto* b = new QPushButton(caption, m_bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    m_bar->layout()->addWidget(b);
    return b;
}

void MarkersTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Loaded anew each time, as the ledger or the header's variant may have changed while the page
    // was hidden.
    refresh();
}

void MarkersTab::refresh()
{
    // reload writes the text only on failure, so an old problem would otherwise stay on display.
    m_problem.clear();
    m_model->reload(&m_problem);
    showCounts();
}

void MarkersTab::showCounts()
{
    // A problem takes the place of the counts, which would all be 0 for the emptied table.
    if (!m_problem.isEmpty()) {
        m_counts->setText(m_problem);
        return;
    }
    const MarkerModel::Counts c = m_model->counts();
    m_counts->setText(QStringLiteral("Zatwierdzone: %1   Propozycje: %2   INNE: %3")
                          .arg(c.confirmed)
                          .arg(c.proposed)
                          .arg(c.other));
}

void MarkersTab::proposeAgain()
{
    m_problem.clear();
    // On failure the text appears both in a message and, through showCounts, in the count line.
    if (!m_model->proposeAgain(&m_problem))
        m_prompter.message(m_problem);
    showCounts();
}

void MarkersTab::confirmSelected()
{
    QList<int> rows;
    // The row numbers are collected before anything is stored, because storing changes the model
    // while it runs.
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        rows.append(i.row());
    m_model->confirmRows(rows);
    showCounts();
}

void MarkersTab::importCsv()
{
    FileRequest r;
    r.title = QStringLiteral("Wskaż plik CSV ze znacznikami kont");
    r.filter = kCsvFilter;
    const QString file = m_chooser(r);
    if (file.isEmpty())
        return;
    QString error;
    // No table means the file could not be read; the user gets the reason and the workspace's
    // markers stay untouched.
    const std::optional<MarkerTable> table = readMarkerFile(file, &error);
    if (!table) {
        m_prompter.error(QStringLiteral("Nie wczytano znaczników kont z pliku %1\r%2")
                             .arg(QDir::toNativeSeparators(file), error));
        return;
    }
    const markers::MarkersApplied applied = markers::applyMarkers(m_ws, *table);
    // The markers were applied to the workspace behind the model's back, so it has to be reloaded
    // before they can be seen.
    refresh();
    // Accounts of the file that ZOiS does not have are listed after the import; they do not stop
    // the other rows.
    if (!applied.unknown.isEmpty())
        m_prompter.message(QStringLiteral("Plik %1 podaje znaczniki kont, których nie ma w ZOiS: %2")
                               .arg(QDir::toNativeSeparators(file), applied.unknown.join(QStringLiteral(", "))));
}

void MarkersTab::exportCsv()
{
    FileRequest r;
    r.mode = FileRequest::Mode::Save;
    r.title = QStringLiteral("Zapisz znaczniki kont do pliku CSV");
    r.filter = kCsvFilter;
    r.defaultSuffix = QStringLiteral("csv");
    r.initial = QStringLiteral("znaczniki_kont.csv");
    const QString file = m_chooser(r);
    if (file.isEmpty())
        return;
    QString error;
    // The model's table is written as it was last loaded and edited. A failed write is reported
    // and has no effect on the page.
    if (!writeMarkerFile(file, m_model->table(), &error))
        m_prompter.error(QStringLiteral("Nie zapisano znaczników kont do pliku %1\r%2")
                             .arg(QDir::toNativeSeparators(file), error));
}

} // namespace tabulo::ui
