/*
 * Builds the page for one ledger table: a bar with the record navigator, the count label and
 * command buttons above an editable grid on a LedgerModel. Navigator clicks go to navigate(),
 * which settles the open cell editor before it has the model post, add, drop or reset rows,
 * because the model knows nothing of text still being typed. Column order, width and visibility
 * live in the grid's horizontal header, which the layout, menu and selection code read and change.
 * The last current column is remembered for the times when no cell is current.
 */
#include "ledgertab.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace tabulo::ui {

/// The grid: a table view whose top-left corner opens the column chooser and whose open editor the
/// navigator can post or cancel.
class LedgerGrid : public QTableView
{
public:
    explicit LedgerGrid(QWidget* parent) : QTableView(parent)
    {
        setCornerButtonEnabled(false);
        m_corner = new QToolButton(this);
        m_corner->setObjectName(QStringLiteral("columnChooser"));
        m_corner->setAutoRaise(true);
        m_corner->setToolTip(QStringLiteral("Select columns"));
        m_corner->setText(QStringLiteral("…"));
    }

    [[nodiscard]] QToolButton* corner() const { return m_corner; }

    /// Writes the open editor's text into the model (which may refuse it with a message) and closes it.
    void commitEditor()
    {
        // Without an open editor there is nothing to write, so callers need not check first.
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

    /// Closes the open editor without storing its text.
    void revertEditor()
    {
        if (state() != EditingState)
            return;
        // The current index is the cell being edited, so its index widget is the open editor.
        if (QWidget* editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }

protected:
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        // The corner between the two headers, where the view's own select-all button would be.
        const int frame = frameWidth();
        // A hidden header counts as zero, so the button shrinks to nothing when either header is
        // not shown.
        m_corner->setGeometry(frame, frame, verticalHeader()->isVisible() ? verticalHeader()->width() : 0,
                              horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0);
        m_corner->raise();
    }

private:
    QToolButton* m_corner = nullptr;
};

namespace {
// One navigator button: its glyph, its tool tip and its object name. The entries of the table
// below must stay in the order of NavButton, because buildBar() casts the position in the table to
// that enum.
struct NavInfo
{
    const char* text;
    const char* toolTip;
    const char* name;
};

// Glyphs rather than images: the record navigator of a data grid, left to right.
constexpr NavInfo kNav[] = {
    {"|◀", "Pierwszy", "nav_First"},   {"◀", "Poprzedni", "nav_Prior"}, {"▶", "Następny", "nav_Next"},
    {"▶|", "Ostatni", "nav_Last"},     {"+", "Wstaw", "nav_Insert"},    {"−", "Usuń", "nav_Delete"},
    {"▲", "Edytuj", "nav_Edit"},       {"✔", "Zatwierdź", "nav_Post"},  {"✘", "Anuluj", "nav_Cancel"},
    {"↻", "Odśwież", "nav_Refresh"},
};

constexpr int kBarHeight = 41;

// setDefaultAction follows the action's text, icon and enabled state but not its visibility.
void followAction(QToolButton* button, QAction* action)
{
    button->setDefaultAction(action);
    // The signal reports only later changes, so the present state is copied once here. The button
    // is the connection's context, which ends the connection when the button is destroyed.
    button->setVisible(action->isVisible());
    QObject::connect(action, &QAction::visibleChanged, button,
                     [button, action] { button->setVisible(action->isVisible()); });
}
constexpr int kRowHeight = 17;
} // namespace

LedgerTab::LedgerTab(LedgerTable& table, const QString& gridName, Prompter& prompter, QAction* importAction,
                     QAction* eraseAction, QAction* sumAction, const QHash<QString, int>& widths, QWidget* parent)
    : QWidget(parent), m_table(table), m_prompter(prompter)
{
    m_model = new LedgerModel(table, prompter, this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    m_bar = new QHBoxLayout(bar);
    m_bar->setContentsMargins(4, 0, 4, 0);
    page->addWidget(bar);

    m_countLabel = new QLabel(this);
    // The label is named after the part of the grid's name behind its last underscore: "x_y_abc"
    // gives "Label_poz_abc". A name without an underscore is used whole.
    m_countLabel->setObjectName(QStringLiteral("Label_poz_") + gridName.section(u'_', -1));
    // The bar layout and the count label must exist by now, as buildBar() places the label between
    // the navigator and the command buttons.
    buildBar(importAction, eraseAction);

    m_grid = new LedgerGrid(this);
    m_grid->setObjectName(gridName);
    m_grid->setWordWrap(false);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    QHeaderView* rows = m_grid->verticalHeader();
    rows->setMinimumSectionSize(kRowHeight);
    rows->setDefaultSectionSize(kRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed); // uniform rows: no per-row measuring
    // The model comes after the row settings, which otherwise walk every row once more.
    m_grid->setModel(m_model);
    QHeaderView* columns = m_grid->horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setContextMenuPolicy(Qt::CustomContextMenu);
    // A width given for the field's name wins. Hidden columns get a width as well, so they have a
    // sensible one when the user shows them.
    for (int c = 0; c < table.fieldCount(); ++c) {
        const FieldDef& f = table.field(c);
        if (const auto w = widths.find(f.name); w != widths.end())
            m_grid->setColumnWidth(c, *w);
        else // a column of the default width is still wide enough for its title
            m_grid->setColumnWidth(c, std::max(columns->defaultSectionSize(), columns->sectionSizeHint(c)));
        m_grid->setColumnHidden(c, !f.visible);
    }
    page->addWidget(m_grid, 1);

    // With this policy the grid's context menu is made of the actions added to it, here just the
    // one.
    if (sumAction) {
        m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
        m_grid->addAction(sumAction);
    }
    connect(columns, &QHeaderView::customContextMenuRequested, this,
            [this, columns](const QPoint& pos) { columnMenu()->popup(columns->viewport()->mapToGlobal(pos)); });
    connect(m_grid->corner(), &QToolButton::clicked, this,
            [this] { columnMenu()->popup(m_grid->corner()->mapToGlobal(QPoint(0, m_grid->corner()->height()))); });
    // The selection model comes with setModel(), so this connection has to follow it.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index, as after a model reset, is ignored, so the last real column
                // stays remembered for moveToRow() and currentColumn().
                if (current.isValid())
                    m_currentColumn = current.column();
            });

    // The table's after-post/after-delete event refreshes the label; an earlier handler still runs.
    table.afterPostOrDelete = [previous = std::move(table.afterPostOrDelete), self = QPointer<LedgerTab>(this)] {
        // The former handler was moved into this one, so handlers form a chain and each tab on the
        // same table still gets its call.
        if (previous)
            previous();
        // The table may outlive the tab; the guarded pointer is null once the tab is gone, and
        // only the earlier handlers then run.
        if (self)
            self->refreshCount();
    };
    refreshCount();
}

void LedgerTab::addBelowGrid(QWidget* widget)
{
    // The grid and the widget share the height; the user moves the border between them.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("sp_") + m_grid->objectName());
    split->setChildrenCollapsible(false);
    // The call is qualified because this class has its own layout(), which returns the column
    // layout. The splitter must take the grid's place while the grid is still in the page; adding
    // the grid to the splitter first would remove it from there.
    QWidget::layout()->replaceWidget(m_grid, split);
    split->addWidget(m_grid);
    split->addWidget(widget);
    // Stretch of 3 to 2 in favour of the grid.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
}

// Fills the bar from left to right: navigator, count label, then the import and erase buttons for
// those actions that were given. The closing stretch must stay the last item, because
// addBarButton() inserts in front of it.
void LedgerTab::buildBar(QAction* importAction, QAction* eraseAction)
{
    QWidget* bar = m_bar->parentWidget();
    auto* navigator = new QWidget(bar);
    navigator->setObjectName(QStringLiteral("navigator"));
    auto* navLayout = new QHBoxLayout(navigator);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(0);
    for (int i = 0; i < static_cast<int>(std::size(kNav)); ++i) {
        auto* b = new QToolButton(navigator);
        b->setObjectName(QString::fromUtf8(kNav[i].name));
        b->setText(QString::fromUtf8(kNav[i].text));
        b->setToolTip(QString::fromUtf8(kNav[i].toolTip));
        b->setFixedSize(25, 25);
        // Table position and enum value are the same number; m_navButtons is filled in this order
        // too, so navigatorButton() can look a button up by its enum value.
        const auto which = static_cast<NavButton>(i);
        connect(b, &QToolButton::clicked, this, [this, which] { navigate(which); });
        navLayout->addWidget(b);
        m_navButtons.append(b);
    }
    m_bar->addWidget(navigator);
    m_bar->addSpacing(8);
    m_bar->addWidget(m_countLabel);
    m_bar->addSpacing(8);
    if (importAction) {
        auto* b = new QToolButton(bar);
        followAction(b, importAction);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_bar->addWidget(b);
    }
    if (eraseAction) {
        auto* b = new QToolButton(bar);
        // The icon is set on the action itself, so it also appears wherever else that action is
        // shown.
        if (eraseAction->icon().isNull()) // a small button shows the image only
            eraseAction->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        followAction(b, eraseAction);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setFixedSize(25, 25);
        m_bar->addWidget(b);
    }
    m_bar->addStretch(1);
}

QTableView* LedgerTab::grid() const { return m_grid; }

QToolButton* LedgerTab::navigatorButton(NavButton which) const { return m_navButtons.value(static_cast<int>(which)); }

QPushButton* LedgerTab::addBarButton(const QString& objectName, const QString& text)
{
    auto* b = new QPushButton(text, m_bar->parentWidget());
    b->setObjectName(objectName);
    m_bar->insertWidget(m_bar->count() - 1, b); // before the closing stretch
    return b;
}

void LedgerTab::refreshCount() { m_countLabel->setText(m_table.countLabel()); }

// Makes a cell of the given row current. The row is clamped, so callers may pass one step too far:
// with 5 rows, Next on row 4 asks for 5 and stays on 4, and Prior on row 0 asks for -1 and stays
// on 0. An empty grid is left alone.
void LedgerTab::moveToRow(int row)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    row = std::clamp(row, 0, rows - 1);
    // Keeps the user's column while moving between rows, falling back on the remembered one when
    // no cell is current.
    int col = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : m_currentColumn;
    const QHeaderView* h = m_grid->horizontalHeader();
    // If that column is unknown or hidden, the first visible one is taken, in the order shown on
    // screen rather than the order of the fields.
    for (int v = 0; (col < 0 || h->isSectionHidden(col)) && v < h->count(); ++v)
        col = h->logicalIndex(v);
    m_grid->setCurrentIndex(m_model->index(row, col));
}

void LedgerTab::navigate(NavButton which)
{
    // Read before anything below can change the current cell; it is -1 when there is none. First,
    // Prior, Next and Last still work then, thanks to the clamping in moveToRow().
    const int row = m_grid->currentIndex().row();
    switch (which) {
    case NavButton::First:
        m_grid->commitEditor();
        m_model->post(); // leaving the inserted row keeps it
        moveToRow(0);
        break;
    case NavButton::Prior:
        m_grid->commitEditor();
        m_model->post(); // leaving the inserted row keeps it
        moveToRow(row - 1);
        break;
    case NavButton::Next:
        m_grid->commitEditor();
        m_model->post(); // leaving the inserted row keeps it
        moveToRow(row + 1);
        break;
    case NavButton::Last:
        m_grid->commitEditor();
        m_model->post(); // leaving the inserted row keeps it
        moveToRow(m_model->rowCount() - 1);
        break;
    case NavButton::Insert: {
        // The typed text must be stored first, since appendRow() posts a row that is still being
        // inserted.
        m_grid->commitEditor();
        const int r = m_model->appendRow();
        // The number is -1 while the model is in bulk work; nothing is opened for editing then.
        if (r >= 0) {
            moveToRow(r);
            m_grid->setFocus();
            m_grid->edit(m_grid->currentIndex());
        }
        break;
    }
    case NavButton::Delete:
        if (row >= 0) {
            // The text is dropped rather than committed, so that a bad value in a row about to go
            // does not raise a message.
            m_grid->revertEditor();
            // The same number now means the row that moved up. After the last of 5 rows is
            // deleted, row 4 is clamped to 3.
            if (m_model->removeRow(row))
                moveToRow(row);
        }
        break;
    case NavButton::Edit:
        if (m_grid->currentIndex().isValid()) {
            m_grid->setFocus();
            m_grid->edit(m_grid->currentIndex());
        }
        break;
    case NavButton::Post:
        // The editor comes first, so that its text is part of the row being posted.
        m_grid->commitEditor();
        m_model->post();
        break;
    case NavButton::Cancel:
        m_grid->revertEditor();
        // Only a row being inserted is dropped; values already stored in other rows stay.
        m_model->cancel();
        break;
    case NavButton::Refresh: {
        m_grid->commitEditor();
        // The reset clears the current cell, so its column is read before the refresh and the cell
        // is set again afterwards.
        const int col = m_grid->currentIndex().column();
        m_model->refresh();
        // The table may have become shorter, hence the limit to the last row. With no rows left
        // the index is invalid and no cell becomes current.
        if (row >= 0 && col >= 0)
            m_grid->setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), col));
        break;
    }
    }
}

// Lists the columns in field order, each with its position on screen and its width, -1 standing
// for hidden. applyLayout() reads the same form back.
QList<GridColumnLayout> LedgerTab::layout() const
{
    QList<GridColumnLayout> out;
    const QHeaderView* h = m_grid->horizontalHeader();
    for (int c = 0; c < m_table.fieldCount(); ++c)
        out.append({m_table.field(c).name, h->visualIndex(c), h->isSectionHidden(c) ? -1 : h->sectionSize(c)});
    return out;
}

// Restores visibility, width and order from a saved layout. Fields the table does not have are
// skipped, and columns missing from the list keep their visibility and width.
void LedgerTab::applyLayout(const QList<GridColumnLayout>& columns)
{
    QHeaderView* h = m_grid->horizontalHeader();
    QList<std::pair<int, int>> moves; // (position, logical index)
    for (const auto& col : columns) {
        const int c = m_table.fieldIndex(col.field);
        if (c < 0)
            continue;
        // A negative width hides the column; zero shows it with the width it already has.
        if (col.width < 0) {
            h->hideSection(c);
        } else {
            h->showSection(c);
            if (col.width > 0)
                h->resizeSection(c, col.width);
        }
        moves.append({col.position, c});
    }
    // Placing the columns from the leftmost position onwards keeps the earlier ones where they are.
    std::sort(moves.begin(), moves.end());
    // Example: with A, B, C on screen and saved positions A 2, B 0, C 1, moving B to 0 gives B, A,
    // C, then moving C to 1 gives B, C, A, and A already stands at 2. Positions outside the header
    // are skipped.
    for (const auto& [position, c] : moves)
        if (position >= 0 && position < h->count())
            h->moveSection(h->visualIndex(c), position);
    // A layout that hides everything still leaves the leftmost column visible, the same rule
    // setColumnVisible() keeps.
    if (h->hiddenSectionCount() == h->count() && h->count() > 0)
        h->showSection(h->logicalIndex(0));
}

void LedgerTab::selectColumn(const QString& field)
{
    const int col = m_table.fieldIndex(field);
    if (col < 0)
        return;
    m_grid->setFocus();
    // Set directly because an empty grid has no cell to make current; the next moveToRow() then
    // still lands in this column.
    m_currentColumn = col;
    const QModelIndex current = m_grid->currentIndex();
    const int row = current.isValid() ? current.row() : (m_model->rowCount() > 0 ? 0 : -1);
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, col));
}

int LedgerTab::currentColumn() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.column() : m_currentColumn;
}

// Shows or hides a column by field name. The result is false when the field is unknown or when the
// last visible column would be hidden; only the second case brings a message.
bool LedgerTab::setColumnVisible(const QString& field, bool visible)
{
    const int col = m_table.fieldIndex(field);
    if (col < 0)
        return false;
    QHeaderView* h = m_grid->horizontalHeader();
    if (visible) {
        h->showSection(col);
        return true;
    }
    // With 5 columns and 4 hidden, 5 - 4 = 1 is left and hiding it is refused. Hiding a column
    // that is already hidden changes nothing and succeeds.
    if (!h->isSectionHidden(col) && h->count() - h->hiddenSectionCount() <= 1) {
        m_prompter.message(QStringLiteral("At least one column must be visible!"));
        return false;
    }
    h->hideSection(col);
    return true;
}

QMenu* LedgerTab::columnMenu()
{
    if (!m_columnMenu)
        m_columnMenu = new QMenu(this);
    // One menu is reused and refilled on each call, so its ticks match the header even after
    // applyLayout() has changed it.
    m_columnMenu->clear();
    const QHeaderView* h = m_grid->horizontalHeader();
    for (int c = 0; c < m_table.fieldCount(); ++c) {
        const FieldDef& f = m_table.field(c);
        QAction* a = m_columnMenu->addAction(f.displayLabel());
        a->setCheckable(true);
        a->setChecked(!h->isSectionHidden(c));
        a->setData(f.name);
        // Connected after the first setChecked(), so that filling the menu does not itself show or
        // hide columns.
        connect(a, &QAction::toggled, this, [this, a](bool on) {
            if (!setColumnVisible(a->data().toString(), on)) {
                // Puts the tick back after a refusal. Without the blocker this change would emit
                // toggled again and call setColumnVisible() a second time.
                const QSignalBlocker block(a);
                a->setChecked(!on);
            }
        });
    }
    return m_columnMenu;
}

} // namespace tabulo::ui
