#pragma once

#include "core/amount.h"
#include "core/markerfile.h"
#include "filedialogs.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <vector>

class QCompleter;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tabulo {
struct DocumentSpec;
class Prompter;
class Workspace;
} // namespace tabulo

namespace tabulo::ui {

/// The marker table as the accountant reviews it: one row per account of ZOiS (then the table's
/// rows ZOiS lacks) with its name, turnovers and balance, its markers, state and reason. Editing
/// a marker is the accountant's decision: the row becomes confirmed in the workspace's table.
class MarkerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        AccountColumn,
        NameColumn,
        DebitColumn,
        CreditColumn,
        BalanceColumn,
        S12_1Column,
        S12_2Column,
        S12_3Column,
        S3Column,
        StateColumn,
        ReasonColumn,
        ColumnCount
    };

    explicit MarkerModel(Workspace& ws, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Reads the rows anew from the workspace (ZOiS, the header's variant, the marker table).
    /// False and error set when the proposals cannot be made (no valid variant, no dictionaries).
    bool reload(QString* error);
    /// Puts fresh proposals into the workspace's table for every unconfirmed row; confirmed rows
    /// stay as they are.
    bool proposeAgain(QString* error);
    /// Confirms the rows given (as they are shown now).
    void confirmRows(const QList<int>& rows);

    /// The ZOiS variant the rows were read for (1…8), 0 when none is valid.
    [[nodiscard]] int variant() const { return m_variant; }
    /// The rows as shown, with names and reasons: what the export writes.
    [[nodiscard]] const MarkerTable& table() const { return m_table; }
    /// The account shown in a row.
    [[nodiscard]] QString account(int row) const;
    /// The marker element of a marker column ("S_12_1"), empty for other columns.
    [[nodiscard]] static QString markerElement(int column);
    /// Why a cell is marked (empty when it is not): a value outside the variant's dictionary or a
    /// required one missing (red), else a proposal nothing matched (for the accountant's attention).
    [[nodiscard]] QString cellProblem(int row, int column) const;
    /// The document the markers belong to.
    [[nodiscard]] const DocumentSpec& document() const;

    /// Counts of the rows shown.
    struct Counts
    {
        int confirmed = 0;
        int proposed = 0;
        int other = 0; ///< S_12_1 is INNE
    };
    [[nodiscard]] Counts counts() const;

signals:
    /// The workspace's marker table was changed from the grid.
    void markersEdited();

private:
    struct Figures
    {
        std::optional<Amount> debit, credit;
        std::optional<AmountSum> balance;
    };
    [[nodiscard]] const AccountMarkers& markersOf(int row) const;
    [[nodiscard]] QString valueProblem(int row, int column) const;
    [[nodiscard]] bool needsAttention(int row) const;
    void store(int row, const AccountMarkers& markers);

    Workspace& m_ws;
    int m_variant = 0;
    MarkerTable m_table;
    std::vector<Figures> m_figures; ///< by row; empty figures for accounts ZOiS lacks
};

/// Keeps the values of a marker list whose text holds every typed word, letter case and Polish
/// diacritics aside.
class MarkerChoiceFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    /// The role holding an item's text folded for the search.
    static constexpr int FoldedRole = Qt::UserRole + 1;

    explicit MarkerChoiceFilter(QObject* parent = nullptr);
    /// The words to look for, as typed.
    void setSearch(const QString& text);

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QStringList m_words;
};

/// The editor of a marker cell: a drop-down of the variant's values with their documented path,
/// narrowed by the words typed into it.
class MarkerPicker : public QComboBox
{
    Q_OBJECT
public:
    /// The role holding an item's marker value.
    static constexpr int ValueRole = Qt::UserRole;

    /// The values of element (S_12_1, S_12_2, S_12_3) for the variant; optional adds an item that
    /// empties the cell.
    MarkerPicker(const DocumentSpec& doc, int variant, const QString& element, bool optional,
                 QWidget* parent = nullptr);

    /// Selects the item of a value (none when it is outside the list).
    void setValue(const QString& value);
    /// The value chosen: the item selected, a value typed whole, the one item the typed words
    /// leave; nothing when the text names no value.
    [[nodiscard]] std::optional<QString> chosenValue() const;
    /// The search's list as it is filtered now.
    [[nodiscard]] QCompleter* search() const { return m_completer; }
    /// "RPBIII — WYNIKOWE | … | Usługi obce".
    [[nodiscard]] static QString valueText(const QString& value, const QString& documentation);

signals:
    /// A value was picked from a list: the edit is done.
    void picked();

private:
    QStandardItemModel* m_items;
    MarkerChoiceFilter* m_filter;
    QCompleter* m_completer;
    bool m_touched = false; ///< the user typed or picked: leaving the editor then decides
};

/// The grid's editors of the marker cells.
class MarkerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

/// The page "Znaczniki kont": the marker grid, the proposal and confirmation commands, the CSV
/// import and export, and the counts.
class MarkersTab : public QWidget
{
    Q_OBJECT
public:
    MarkersTab(Workspace& ws, Prompter& prompter, FileChooser chooser, QWidget* parent = nullptr);

    [[nodiscard]] MarkerModel* model() const { return m_model; }
    [[nodiscard]] QTableView* grid() const { return m_grid; }
    [[nodiscard]] QLabel* counts() const { return m_counts; }
    /// Reads the rows anew and shows them.
    void refresh();
    /// "Zaproponuj znaczniki".
    void proposeAgain();
    /// "Zatwierdź zaznaczone".
    void confirmSelected();
    /// "Importuj CSV…".
    void importCsv();
    /// "Eksportuj CSV…".
    void exportCsv();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCounts();
    [[nodiscard]] QPushButton* addButton(const char* name, const QString& caption, const QString& tip);

    Workspace& m_ws;
    Prompter& m_prompter;
    FileChooser m_chooser;
    MarkerModel* m_model;
    QTableView* m_grid;
    QLabel* m_counts;
    QWidget* m_bar;
    QString m_problem; ///< why there are no rows, when the proposals cannot be made
};

} // namespace tabulo::ui
