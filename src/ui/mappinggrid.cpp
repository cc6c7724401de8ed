#include "mappinggrid.h"

#include "core/error.h"
#include "core/prompter.h"
#include "import/expressions.h"
#include "import/mappingtables.h"
#include "import/sepparser2.h"

#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace tabulo::ui {

namespace {

const QColor kFixedColor(224, 224, 224);
const QColor kProblemColor(255, 150, 150);

bool isSection(MappingTable t) { return t == MappingTable::ZOiS || t == MappingTable::DZ || t == MappingTable::KZ; }

// The import reads a position as an integer with leading blanks allowed; anything else counts as 0.
bool isPosition(const QString& text)
{
    if (text.trimmed().isEmpty())
        return true;
    int v = 0;
    const auto view = sep::u16(text);
    return sep::datePart(view, 1, view.size(), v);
}

// Notes every character typed into a cell editor for the table's modified flag; the rest of the
// editor's keys (Tab, Enter, Escape) are left to the standard delegate.
class TypingDelegate : public QStyledItemDelegate
{
public:
    TypingDelegate(Workspace& ws, MappingTable table, QObject* parent)
        : QStyledItemDelegate(parent), m_ws(ws), m_table(table)
    {
    }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            for (const QChar c : key->text())
                noteTypedChar(m_ws, m_table, c);
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    Workspace& m_ws;
    MappingTable m_table;
};

} // namespace

// ---- MappingModel ----

MappingModel::MappingModel(Workspace& ws, MappingTable table, QObject* parent)
    : QAbstractTableModel(parent), m_ws(ws), m_table(table)
{
}

int MappingModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid().rowCount(); }

int MappingModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid().colCount(); }

QString MappingModel::cellProblem(int col, int row) const
{
    if (row < 1 || row >= grid().rowCount())
        return {};
    const QString text = grid().cell(col, row);
    const int positionCol = isSection(m_table) ? 3 : m_table == MappingTable::NAG ? 1 : -1;
    if (col == positionCol && !isPosition(text))
        return QStringLiteral("\"#pozycji\" nie jest liczbą: [%1]\nPole nie zostanie wypełnione z wiersza.").arg(text);
    if (!isSection(m_table))
        return {};
    if (col == 4 && DefaultExpr(text, m_ws.mappingTable(MappingTable::DEF)).syntaxError())
        return QStringLiteral("Błędna składnia warunku DEF:\n[") + text + u']';
    if (col == 5 && ConditionExpr(text).syntaxError())
        return QStringLiteral("Błędna składnia warunku IF:\n[") + text + u']';
    return {};
}

QVariant MappingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column(), row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return grid().cell(col, row);
    case Qt::BackgroundRole:
        if (!grid().isEditable(col, row))
            return QBrush(kFixedColor);
        if (!cellProblem(col, row).isEmpty())
            return QBrush(kProblemColor);
        return {};
    case Qt::ToolTipRole: {
        const QString problem = cellProblem(col, row);
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    }
    default:
        return {};
    }
}

bool MappingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !grid().isEditable(index.column(), index.row()))
        return false;
    m_ws.mappingTable(m_table).setCell(index.column(), index.row(), value.toString());
    emit dataChanged(index, index); // the cell's mark may change with its text
    return true;
}

Qt::ItemFlags MappingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid().isEditable(index.column(), index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant MappingModel::headerData(int /*section*/, Qt::Orientation /*orientation*/, int /*role*/) const
{
    return {}; // the titles are the grid's row 0
}

void MappingModel::refresh()
{
    beginResetModel();
    endResetModel();
}

// ---- MappingView ----

MappingView::MappingView(QWidget* parent) : QTableView(parent) {}

void MappingView::keyboardSearch(const QString& /*search*/) {}

QModelIndex MappingView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if ((cursorAction != MoveNext && cursorAction != MovePrevious) || !model())
        return QTableView::moveCursor(cursorAction, modifiers);
    const int rows = model()->rowCount(), cols = model()->columnCount();
    const QModelIndex current = currentIndex();
    int pos = current.isValid() ? current.row() * cols + current.column() : -1;
    const int step = cursorAction == MoveNext ? 1 : -1;
    if (!current.isValid() && step < 0)
        pos = rows * cols;
    for (pos += step; pos >= 0 && pos < rows * cols; pos += step) {
        const int r = pos / cols, c = pos % cols;
        if (isRowHidden(r) || isColumnHidden(c))
            continue;
        const QModelIndex i = model()->index(r, c);
        if (i.flags() & Qt::ItemIsEditable)
            return i;
    }
    return {}; // past the last editable cell the focus leaves the grid
}

// ---- MappingGrid ----

QString MappingGrid::gridName(MappingTable table)
{
    switch (table) {
    case MappingTable::NAG:
        return QStringLiteral("SG_NAG");
    case MappingTable::ZOiS:
        return QStringLiteral("tab_ZOiS");
    case MappingTable::DZ:
        return QStringLiteral("tab_DZ");
    case MappingTable::KZ:
        return QStringLiteral("tab_KZ");
    case MappingTable::DEF:
        return QStringLiteral("SG_DEFAULT");
    }
    return {};
}

MappingGrid::MappingGrid(Workspace& ws, MappingTable table, Prompter& prompter, FileChooser chooser,
                         QWidget* parent)
    : QWidget(parent), m_ws(ws), m_table(table), m_prompter(prompter), m_chooser(std::move(chooser))
{
    const QString key = mappingTableKey(table);
    setObjectName(QStringLiteral("pn_") + key);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_bar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(mappingTableTitle(table), m_bar);
    title->setObjectName(QStringLiteral("lb_") + key);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    bar->addWidget(title);
    bar->addStretch(1);
    layout->addWidget(m_bar);

    m_view = new MappingView(this);
    m_view->setObjectName(gridName(table));
    m_model = new MappingModel(ws, table, m_view);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TypingDelegate(ws, table, m_view));
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTabKeyNavigation(true);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    QHeaderView* rowsHeader = m_view->verticalHeader();
    rowsHeader->hide();
    rowsHeader->setMinimumSectionSize(mappingRowHeight(table));
    rowsHeader->setDefaultSectionSize(mappingRowHeight(table));
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* colsHeader = m_view->horizontalHeader();
    if (isSection(table)) {
        // A thin strip without text: the titles are row 0, the strip lets the user resize columns.
        colsHeader->setFixedHeight(7);
        colsHeader->setToolTip(QStringLiteral("Przeciągnij krawędź, aby zmienić szerokość kolumny"));
    } else {
        colsHeader->hide();
    }
    colsHeader->setMinimumSectionSize(8);
    connect(colsHeader, &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        m_ws.mappingTable(m_table).setColWidth(col, width);
    });
    layout->addWidget(m_view, 1);

    switch (table) {
    case MappingTable::NAG:
        connect(addButton(QStringLiteral("b_New_NAG"), QStringLiteral("Domyślne"),
                          QStringLiteral("Przywraca domyślną tabelę połączenia nagłówka")),
                &QPushButton::clicked, this, &MappingGrid::resetTable);
        connect(addButton(QStringLiteral("b_Save_NAG"), QStringLiteral("Zachowaj"),
                          QStringLiteral("Zapisuje tabelę połączenia do pliku .ccv")),
                &QPushButton::clicked, this, &MappingGrid::saveTable);
        connect(addButton(QStringLiteral("b_Load_NAG"), QStringLiteral("Wczytaj"),
                          QStringLiteral("Wczytuje tabelę połączenia z pliku .ccv")),
                &QPushButton::clicked, this, &MappingGrid::loadTable);
        break;
    case MappingTable::ZOiS:
    case MappingTable::DZ:
    case MappingTable::KZ:
        connect(addButton(QStringLiteral("b_New_") + key, QStringLiteral("Nowy wzorzec"),
                          QStringLiteral("Tworzy nowy wzorzec tabeli połączenia z pól tabeli")),
                &QPushButton::clicked, this, &MappingGrid::resetTable);
        // The ZOiS save button is spelled in lower case.
        connect(addButton((table == MappingTable::ZOiS ? QStringLiteral("b_save_") : QStringLiteral("b_Save_")) + key,
                          QStringLiteral("Zachowaj"), QStringLiteral("Zapisuje tabelę połączenia do pliku .ccv")),
                &QPushButton::clicked, this, &MappingGrid::saveTable);
        connect(addButton(QStringLiteral("b_Load_") + key, QStringLiteral("Wczytaj"),
                          QStringLiteral("Wczytuje tabelę połączenia z pliku .ccv")),
                &QPushButton::clicked, this, &MappingGrid::loadTable);
        break;
    case MappingTable::DEF:
        connect(addButton(QStringLiteral("b_New_DEF"), QStringLiteral("Wyczyść"),
                          QStringLiteral("Czyści wszystkie wartości podstawialne")),
                &QPushButton::clicked, this, &MappingGrid::resetTable);
        break;
    }
    applyWidths();
}

QPushButton* MappingGrid::addButton(const QString& name, const QString& caption, const QString& tip)
{
    auto* b = new QPushButton(caption, m_bar);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    m_bar->layout()->addWidget(b);
    return b;
}

void MappingGrid::applyWidths()
{
    // The designed widths, widened where this font would cut a title or a fixed cell: those
    // cannot be edited, so the user could not see their text otherwise.
    const StringGrid& grid = m_ws.mappingTable(m_table);
    const QFontMetrics metrics(m_view->font());
    const QSignalBlocker block(m_view->horizontalHeader());
    for (int c = 0; c < grid.colCount(); ++c) {
        int width = grid.colWidth(c);
        for (int r = 0; r < grid.rowCount(); ++r)
            if (!grid.isEditable(c, r))
                width = std::max(width, metrics.horizontalAdvance(grid.cell(c, r)) + 10);
        m_view->setColumnWidth(c, width);
    }
}

void MappingGrid::refresh()
{
    m_model->refresh();
    applyWidths();
}

void MappingGrid::resetTable()
{
    if (resetMappingTable(m_ws, m_table, m_prompter))
        refresh();
}

namespace {
// The question for a ".ccv" file; both dialogs start with an empty name.
FileRequest ccvRequest(FileRequest::Mode mode, const QString& title)
{
    FileRequest r;
    r.mode = mode;
    r.title = title;
    r.filter = kCcvFilter;
    r.defaultSuffix = kCcvDefaultExt;
    return r;
}
} // namespace

void MappingGrid::saveTable()
{
    const QString file = m_chooser(ccvRequest(FileRequest::Mode::Save, kCcvSaveTitle));
    if (file.isEmpty())
        return;
    try {
        saveCcv(m_ws.mappingTable(m_table), file);
    } catch (const TabuloError& e) {
        m_prompter.error(e.message());
    }
}

void MappingGrid::loadTable()
{
    const QString file = m_chooser(ccvRequest(FileRequest::Mode::Open, kCcvLoadTitle));
    if (file.isEmpty())
        return;
    try {
        loadCcv(m_ws, m_table, file);
    } catch (const TabuloError& e) {
        m_prompter.error(e.message());
    }
    refresh();
}

} // namespace tabulo::ui
