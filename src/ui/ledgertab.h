#pragma once

#include "core/ledgertable.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "ledgermodel.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

namespace tabulo::ui {

class LedgerGrid;

/// A ledger tab page: the bar with the record navigator, the count label and the command buttons,
/// above the grid of the table.
class LedgerTab : public QWidget
{
    Q_OBJECT
public:
    /// The navigator's buttons, left to right.
    enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    /// gridName is the grid's objectName ("grid_ZOiS", "dbg_DZ", "dbg_KZ"); the count label is named
    /// "Label_poz_" + the part after its last "_". widths maps field names to default column widths.
    /// Any of the actions may be null; an erase action without an icon is given one.
    /// The table and the prompter must outlive the tab.
    LedgerTab(LedgerTable& table, const QString& gridName, Prompter& prompter, QAction* importAction,
              QAction* eraseAction, QAction* sumAction, const QHash<QString, int>& widths, QWidget* parent = nullptr);

    [[nodiscard]] QTableView* grid() const;
    [[nodiscard]] LedgerModel* model() const { return m_model; }
    [[nodiscard]] LedgerTable& table() const { return m_table; }
    [[nodiscard]] QLabel* countLabel() const { return m_countLabel; }
    /// A navigator button.
    [[nodiscard]] QToolButton* navigatorButton(NavButton which) const;

    /// Adds a push button to the bar, after the import and erase buttons.
    QPushButton* addBarButton(const QString& objectName, const QString& text);

    /// Puts a widget under the grid (the rows of another table that belong to the row in focus).
    void addBelowGrid(QWidget* widget);

    /// Shows the table's count label text ("(*)" or "Pozycji : %d").
    void refreshCount();

    /// Per field in field order: its visual position and width, width -1 when hidden.
    [[nodiscard]] QList<GridColumnLayout> layout() const;
    /// Applies stored positions and widths; unknown fields are ignored, an empty list changes nothing.
    void applyLayout(const QList<GridColumnLayout>& columns);

    /// Focuses the grid and makes this field's column current, keeping the current row.
    void selectColumn(const QString& field);
    /// The field index of the grid's current column (kept even while the table has no rows), or -1.
    [[nodiscard]] int currentColumn() const;

    /// Shows or hides a field's column; hiding the last visible one is refused with a message.
    bool setColumnVisible(const QString& field, bool visible);
    /// The column chooser: a check item per field (rebuilt on each call; owned by the tab).
    [[nodiscard]] QMenu* columnMenu();

private:
    void buildBar(QAction* importAction, QAction* eraseAction);
    void navigate(NavButton which);
    void moveToRow(int row);

    LedgerTable& m_table;
    Prompter& m_prompter;
    LedgerModel* m_model = nullptr;
    LedgerGrid* m_grid = nullptr;
    QLabel* m_countLabel = nullptr;
    QHBoxLayout* m_bar = nullptr;
    QList<QToolButton*> m_navButtons;
    QMenu* m_columnMenu = nullptr;
    int m_currentColumn = -1;
};

} // namespace tabulo::ui
