/*
 * Shows one mapping table of the workspace as an editable grid with buttons and, except for the
 * DEF table, a preview of an import file below it. The model keeps no copy of the cells: it reads
 * and writes the workspace's grid in place, and cell edits and column widths land there directly.
 * A selected preview line is run through the mapping, and the resulting values come back as one
 * extra model column; an edit of the mapping or another selected line computes them again. Reset
 * and load replace the table outside the model, so the whole view must be refreshed after them.
 */
#include "mappinggrid.h"

#include "core/error.h"
#include "core/prompter.h"
#include "import/expressions.h"
#include "import/importrecognition.h"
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
#include <QFileInfo>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tabulo::ui {

namespace {

const QColor kFixedColor(224, 224, 224);
constexpr int kPreviewLines = 20;
constexpr int kValueWidth = 160;

// The import reads a position as an integer with leading blanks allowed; anything else counts as 0.
bool isPosition(const QString& text)
{
    // An empty position is accepted: the row simply names no field.
    if (text.trimmed().isEmpty())
        return true;
    int v = 0;
    const auto view = sep::u16(text);
    // The parsed number is thrown away; only whether the text could be read as one matters here.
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
        // The view installs its delegate as event filter on the open editor, so each key press
        // passes here before the editor gets it. Keys without text, such as the arrows, give an
        // empty string and the loop does nothing. The event is only observed, never consumed: the
        // base class still decides what happens to it.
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

// A valid parent means a child level, which a flat table does not have, hence 0. Row 0 of the grid
// holds the titles and counts as an ordinary model row.
int MappingModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid().rowCount(); }

int MappingModel::columnCount(const QModelIndex& parent) const
{
    // The value column comes after the last grid column, so model and grid column numbers stay the
    // same for the real cells.
    return parent.isValid() ? 0 : grid().colCount() + (hasValueColumn() ? 1 : 0);
}

void MappingModel::setValues(std::vector<RowPreview> values)
{
    // The list replaces the earlier one as a whole. Only rows from 1 on are announced, as the
    // title in row 0 does not depend on the values; with just a title row there is no range to
    // announce.
    m_values = std::move(values);
    if (hasValueColumn() && rowCount() > 1)
        emit dataChanged(index(1, valueColumn()), index(rowCount() - 1, valueColumn()));
}

const RowPreview* MappingModel::valueOf(int row) const
{
    // The list is searched by the row number each entry carries, not by its place, so it may leave
    // rows out. The pointer goes into m_values and is good only until the next setValues.
    for (const RowPreview& v : m_values)
        if (v.gridRow == row)
            return &v;
    return nullptr;
}

QString MappingModel::cellProblem(int col, int row) const
{
    // The title row and the value column, whose number equals colCount(), are not input and so
    // have no problem to report.
    if (row < 1 || row >= grid().rowCount() || col >= grid().colCount())
        return {};
    const QString text = grid().cell(col, row);
    // Section tables keep the position in column 3, NAG in column 1. For another table -1 matches
    // no column, so the check is skipped.
    const int positionCol = m_ws.document().section(m_table) != nullptr ? 3 : m_table == MappingTable::NAG ? 1 : -1;
    if (col == positionCol && !isPosition(text))
        return QStringLiteral("\"#pozycji\" nie jest liczbą: [%1]\nPole nie zostanie wypełnione z wiersza.").arg(text);
    // The expressions in columns 4 and 5 exist only in section tables; NAG and DEF stop here.
    if (m_ws.document().section(m_table) == nullptr)
        return {};
    if (col == 4 && DefaultExpr(text, m_ws.mappingTable(MappingTable::DEF)).syntaxError())
        return QStringLiteral("Błędna składnia warunku DEF:\n[") + text + u']';
    if (col == 5 && ConditionExpr(text).syntaxError())
        return QStringLiteral("Błędna składnia warunku IF:\n[") + text + u']';
    return {};
}

// The value column is answered first because it lies outside the grid: asking the grid for that
// column would go past its last one. For DEF valueColumn() is -1, which a valid index never
// equals, so all its cells take the second half.
QVariant MappingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column(), row = index.row();
    if (col == valueColumn()) {
        // The value column: what the row would produce, red where the import would refuse it.
        const RowPreview* v = row > 0 ? valueOf(row) : nullptr;
        switch (role) {
        case Qt::DisplayRole:
            return row == 0 ? kValueTitle : v && v->hasValue ? v->value : QString();
        case Qt::BackgroundRole:
            if (row == 0)
                return QBrush(kFixedColor);
            // A refused row is red even when it also carries an error text; an error without
            // refusal is only yellow. The order of the two tests makes that ranking.
            if (v && v->refused)
                return QBrush(kProblemColor);
            if (v && !v->error.isEmpty())
                return QBrush(kWarningColor);
            return {};
        case Qt::ToolTipRole:
            // The error text may separate its lines with carriage returns, and a tool tip needs
            // line feeds to break them.
            return v && !v->error.isEmpty() ? QVariant(QString(v->error).replace(u'\r', u'\n')) : QVariant();
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return grid().cell(col, row);
    case Qt::BackgroundRole:
        // The grey of a fixed cell wins over the problem colour, while the tool tip below still
        // gives the reason.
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
    // The column test has to come before isEditable, so that the grid is not asked about the value
    // column.
    if (role != Qt::EditRole || !index.isValid() || index.column() >= grid().colCount()
        || !grid().isEditable(index.column(), index.row()))
        return false;
    // The text goes straight into the workspace's table. The modified flag is not touched in this
    // method: typing is noted by the delegate, and takePosition sets the flag itself.
    m_ws.mappingTable(m_table).setCell(index.column(), index.row(), value.toString());
    emit dataChanged(index, index); // the cell's mark may change with its text
    return true;
}

Qt::ItemFlags MappingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The same condition as in setData. MappingView also relies on this flag to find the cells Tab
    // may stop at, so the two must stay in agreement.
    if (index.column() < grid().colCount() && grid().isEditable(index.column(), index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant MappingModel::headerData(int /*section*/, Qt::Orientation /*orientation*/, int /*role*/) const
{
    return {}; // the titles are the grid's row 0
}

void MappingModel::refresh()
{
    // A full reset, because the replaced table may have another number of rows. It also drops the
    // view's current cell. The preview values are kept, so MappingGrid::refresh computes them
    // again afterwards.
    beginResetModel();
    endResetModel();
}

// ---- MappingView ----

MappingView::MappingView(QWidget* parent) : QTableView(parent) {}

// Deliberately empty: the base version would move the current cell to one whose text begins with
// the typed key.
void MappingView::keyboardSearch(const QString& /*search*/) {}

QModelIndex MappingView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Only the Tab moves are handled here; arrows, Home, Page Down and the like keep their usual
    // behaviour and can reach fixed cells.
    if ((cursorAction != MoveNext && cursorAction != MovePrevious) || !model())
        return QTableView::moveCursor(cursorAction, modifiers);
    const int rows = model()->rowCount(), cols = model()->columnCount();
    const QModelIndex current = currentIndex();
    // Cells are numbered row by row, so a step of one wraps at the row's end by itself. With 5
    // columns, row 2 column 4 is 14; one step forward gives 15, which is row 3 column 0.
    int pos = current.isValid() ? current.row() * cols + current.column() : -1;
    const int step = cursorAction == MoveNext ? 1 : -1;
    // Without a current cell a forward search starts at -1 and a backward one just past the end,
    // so the first step lands on the first or the last cell.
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
    // The tables JPK_KR(1) has are named alike in every document.
    const DocumentSpec& doc = jpkKr1().section(table) || table == MappingTable::NAG || table == MappingTable::DEF
        ? jpkKr1()
        : jpkKrPd();
    return QString::fromLatin1(doc.mappingTable(table).grid);
}

// Builds the widget from top to bottom: title bar, grid, preview, then the buttons into the bar.
// The order matters: createPreview needs the model because it computes values at once, addButton
// needs the bar with its layout, and applyWidths needs both view and model. The workspace and the
// prompter are kept as references and must outlive this widget.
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
    auto* title = new QLabel(mappingTableTitle(table, ws.document()), m_bar);
    title->setObjectName(QStringLiteral("lb_") + key);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    bar->addWidget(title);
    // The stretch pushes the buttons added later to the right edge of the bar.
    bar->addStretch(1);
    layout->addWidget(m_bar);

    m_view = new MappingView(this);
    m_view->setObjectName(gridName(table));
    m_model = new MappingModel(ws, table, m_view);
    m_view->setModel(m_model);
    // A view does not own its item delegate, so the parent given here is what deletes it.
    m_view->setItemDelegate(new TypingDelegate(ws, table, m_view));
    m_view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTabKeyNavigation(true);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    QHeaderView* rowsHeader = m_view->verticalHeader();
    rowsHeader->hide();
    rowsHeader->setMinimumSectionSize(mappingRowHeight(table, ws.document()));
    rowsHeader->setDefaultSectionSize(mappingRowHeight(table, ws.document()));
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* colsHeader = m_view->horizontalHeader();
    if (m_ws.document().section(table) != nullptr) {
        // A thin strip without text: the titles are row 0, the strip lets the user resize columns.
        colsHeader->setFixedHeight(7);
        colsHeader->setToolTip(QStringLiteral("Przeciągnij krawędź, aby zmienić szerokość kolumny"));
    } else {
        colsHeader->hide();
    }
    colsHeader->setMinimumSectionSize(8);
    // Stores a width the user drags in the workspace's table. The table is looked up again at each
    // call. Width changes made by applyWidths do not get here, since it blocks the header's
    // signals.
    connect(colsHeader, &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (col < m_ws.mappingTable(m_table).colCount()) // the value column is no part of the table
            m_ws.mappingTable(m_table).setColWidth(col, width);
    });
    layout->addWidget(m_view, 1);
    // For DEF nothing is created and m_preview stays null; the preview methods test for that.
    if (m_model->hasValueColumn())
        createPreview(layout);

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
    // The position of this label does not matter: DEF still goes to its own case below, and only
    // the remaining tables come here.
    default: // a section's table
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
    // Otherwise Enter inside a dialog could press one of these buttons.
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
    // Without the blocker each setColumnWidth would run the sectionResized handler, and the
    // widened width would replace the designed one in the table.
    const QSignalBlocker block(m_view->horizontalHeader());
    for (int c = 0; c < grid.colCount(); ++c) {
        int width = grid.colWidth(c);
        // Editable cells do not widen a column. With a designed width of 60 and a title 85 pixels
        // wide the column gets max(60, 95) = 95.
        for (int r = 0; r < grid.rowCount(); ++r)
            if (!grid.isEditable(c, r))
                width = std::max(width, metrics.horizontalAdvance(grid.cell(c, r)) + 10);
        m_view->setColumnWidth(c, width);
    }
    // The value column has no width in the grid, so it gets a constant one, and a width the user
    // dragged for it is lost at the next refresh.
    if (m_model->hasValueColumn())
        m_view->setColumnWidth(m_model->valueColumn(), kValueWidth);
}

void MappingGrid::refresh()
{
    // The model is reset first, so that the widths and values are set for the columns and rows of
    // the new table.
    m_model->refresh();
    applyWidths();
    showValues();
}

// Builds the file label, the pick button and the table of lines, then connects them. A selected
// line leads to showValues and a double click on a column to takePosition. It ends with a first
// reload, which without a file only puts the hint into the label.
void MappingGrid::createPreview(QLayout* layout)
{
    const QString key = mappingTableKey(m_table);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 0);
    auto* title = new QLabel(QStringLiteral("Podgląd pliku:"), bar);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_previewLabel = new QLabel(bar);
    m_previewLabel->setObjectName(QStringLiteral("lb_Podglad_") + key);
    m_previewLabel->setMinimumWidth(50);
    auto* pick = new QPushButton(QStringLiteral("Wybierz plik…"), bar);
    pick->setObjectName(QStringLiteral("b_Podglad_") + key);
    pick->setToolTip(QStringLiteral("Wybiera plik importu, którego pierwsze wiersze bloku pokazuje podgląd."));
    pick->setAutoDefault(false);
    row->addWidget(title);
    row->addWidget(m_previewLabel, 1);
    row->addWidget(pick);
    layout->addWidget(bar);

    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("tw_Podglad_") + key);
    m_preview->setToolTip(QStringLiteral("Pierwsze wiersze bloku z pliku, pola ponumerowane od 1. Zaznaczony wiersz "
                                         "daje kolumnę \"wartość z pliku\"; podwójne kliknięcie kolumny wpisuje jej "
                                         "numer w \"#pozycji\" zaznaczonego wiersza tabeli połączenia."));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_preview->setSelectionMode(QAbstractItemView::SingleSelection);
    m_preview->setWordWrap(false);
    m_preview->verticalHeader()->setDefaultSectionSize(mappingRowHeight(m_table, m_ws.document()));
    m_preview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_preview->horizontalHeader()->setDefaultSectionSize(90);
    // The height is fixed at the header, five rows and 20 pixels; further lines are reached by
    // scrolling. With a header of 24 and rows of 20 that is 24 + 100 + 20 = 144.
    m_preview->setFixedHeight(m_preview->horizontalHeader()->sizeHint().height()
                              + 5 * mappingRowHeight(m_table, m_ws.document()) + 20);
    layout->addWidget(m_preview);

    connect(pick, &QPushButton::clicked, this, &MappingGrid::pickPreviewFile);
    connect(m_preview, &QTableWidget::itemSelectionChanged, this, &MappingGrid::showValues);
    // Table columns count from 0 and import fields from 1, hence the added one.
    connect(m_preview, &QTableWidget::cellDoubleClicked, this, [this](int, int col) { takePosition(col + 1); });
    connect(m_preview->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int col) { takePosition(col + 1); });
    // An edited mapping row shows its new value at once (the value column itself changes nothing).
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex&) {
        // showValues ends in setValues, which emits dataChanged for the value column. Without this
        // test the two would call each other without end.
        if (from.column() != m_model->valueColumn())
            showValues();
    });
    reloadPreview();
}

void MappingGrid::setPreviewFile(const QString& fileName)
{
    // For a table without a preview the name is not even kept, so previewFile() stays empty.
    if (!m_preview)
        return;
    m_previewFile = fileName;
    if (isVisible()) // a hidden tab reads the file when it is shown
        reloadPreview();
}

void MappingGrid::pickPreviewFile()
{
    FileRequest r;
    r.title = QStringLiteral("Wskaż plik importu do podglądu");
    r.filter = QStringLiteral("Tekstowe pliki importu [TXT,CSV]|*.TXT;*.CSV|Wszystkie pliki [*.*]|*.*");
    r.initial = m_previewFile;
    const QString file = m_chooser(r);
    // An empty name means the user cancelled; the former file stays.
    if (!file.isEmpty())
        setPreviewFile(file);
}

// Rebuilds the preview from nothing: file lines, columns, line numbers, selection, then the
// values. The file is read again on every call, so changed settings or changed file contents show
// up.
void MappingGrid::reloadPreview()
{
    if (!m_preview)
        return;
    // Taken before the table is emptied, which would lose it.
    const int selected = m_preview->currentRow();
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    m_previewLines.clear();
    if (m_previewFile.isEmpty()) {
        m_previewLabel->setText(QStringLiteral("brak pliku - zaimportuj dane albo wybierz plik"));
        showValues();
        return;
    }
    const BlockLines block = readBlockLines(m_ws, m_table, m_previewFile, kPreviewLines);
    const QString name = QFileInfo(m_previewFile).fileName();
    m_previewLabel->setText(block.problem.isEmpty()
                                ? QStringLiteral("%1, blok od wiersza %2").arg(name).arg(block.firstLine + 1)
                                : QStringLiteral("%1 - %2").arg(name, block.problem));
    m_previewLabel->setToolTip(m_previewFile);
    m_previewLines = block.lines;
    const int lines = static_cast<int>(m_previewLines.size());
    m_preview->setRowCount(lines);
    int columns = 0;
    for (int r = 0; r < lines; ++r) {
        const tcsvParser parser(m_previewLines[r], SeparatorChar(m_ws), DecimalChar(m_ws), DateFormatType(m_ws), true);
        // Lines can have different numbers of fields, and a column must exist before an item is
        // put into it. Lines of 3, 5 and 4 fields end with 5 columns; the shorter lines leave
        // their last cells without an item.
        if (parser.FieldCount() > columns) {
            columns = parser.FieldCount();
            m_preview->setColumnCount(columns);
        }
        for (int f = 1; f <= parser.FieldCount(); ++f)
            m_preview->setItem(r, f - 1, new QTableWidgetItem(parser.AsString(f)));
        m_preview->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(block.firstLine + 1 + r)));
    }
    for (int c = 0; c < columns; ++c)
        m_preview->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::number(c + 1)));
    // Keeps the earlier line selected as far as possible: -1 (nothing selected) becomes the first
    // line, and row 12 of a block that now has 8 lines becomes row 7, the last.
    if (lines > 0)
        m_preview->selectRow(std::clamp(selected, 0, lines - 1));
    // Called directly as well, because an empty block selects nothing and the old values still
    // have to be cleared.
    showValues();
}

void MappingGrid::showValues()
{
    if (!m_preview)
        return;
    const int row = m_preview->currentRow();
    // Without a selected line, or with a row for which no line was read, the empty list clears the
    // value column.
    if (row < 0 || row >= m_previewLines.size()) {
        m_model->setValues({});
        return;
    }
    m_model->setValues(previewMappingRows(m_ws, m_table, m_previewLines[row]));
}

void MappingGrid::takePosition(int field)
{
    const QModelIndex current = m_view->currentIndex();
    // Only the row of the current cell counts, so any of its columns may be selected. Row 0 holds
    // the titles and takes no position.
    if (!current.isValid() || current.row() < 1 || field < 1)
        return;
    // The same columns that cellProblem checks for a position; the two places must be changed
    // together.
    const int positionCol = m_table == MappingTable::NAG ? 1 : 3;
    // A change the user made on purpose: it goes to the settings like a typed number.
    if (m_model->setData(m_model->index(current.row(), positionCol), QString::number(field)))
        m_ws.setModified(m_table, true);
}

void MappingGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The format and block settings may have changed on another tab.
    reloadPreview();
}

void MappingGrid::resetTable()
{
    // On false the view is left alone, with its current cell and selection.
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

// Writes the workspace's table, which already holds every committed edit. A failure is reported
// and changes nothing in the grid; a cancelled dialog ends quietly.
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
    // Runs after a failed load too, so that the view shows the table in whatever state the load
    // left it.
    refresh();
}

} // namespace tabulo::ui
