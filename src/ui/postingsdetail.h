#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QTableView;

namespace tabulo {
class LedgerTable;
struct SectionSpec;
} // namespace tabulo

namespace tabulo::ui {

class LedgerModel;

/// Which rows of a nested table belong to each parent key ("D_1" -> its posting rows), in table
/// order. Built in one pass over the table when asked after a change, so that looking up a
/// parent's rows never walks the whole table.
class NestedRowIndex
{
public:
    /// Over the table's field col (the rows' parent key).
    NestedRowIndex(const LedgerTable& table, int col);

    /// The rows whose key is key (empty when none); builds the index first when it is stale.
    [[nodiscard]] const std::vector<qsizetype>& rowsOf(std::string_view key);
    /// The table changed: the next lookup builds the index anew.
    void invalidate() { m_stale = true; }
    /// Builds the index now.
    void rebuild();
    [[nodiscard]] bool stale() const { return m_stale; }

private:
    const LedgerTable& m_table;
    int m_col;
    bool m_stale = true;
    std::unordered_map<std::string, std::vector<qsizetype>> m_rows;
};

/// The nested rows of one parent row, read in place through the nested table's own model: same
/// columns, texts and editing rules as its grid.
class NestedRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit NestedRowsModel(LedgerModel& source, QObject* parent = nullptr);

    /// Shows these rows of the source table.
    void setRows(std::vector<qsizetype> rows);
    [[nodiscard]] const std::vector<qsizetype>& rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    [[nodiscard]] QModelIndex sourceIndex(const QModelIndex& index) const;

    LedgerModel& m_source;
    std::vector<qsizetype> m_rows;
};

/// Under a section's grid (Dziennik): the rows of the nested section (its postings) belonging to
/// the row in focus, with the sums of their Winien and Ma amounts beside them.
class NestedRowsView : public QWidget
{
    Q_OBJECT
public:
    /// parentGrid shows parentSection's table through parentModel; the nested rows come from
    /// childModel's table, section child (joined by its joinField to the parent's parentKey).
    NestedRowsView(QTableView* parentGrid, LedgerModel& parentModel, const SectionSpec& child,
                   LedgerModel& childModel, QWidget* parent = nullptr);

    /// Shows the nested rows of this parent row (-1: none).
    void showParentRow(int row);
    [[nodiscard]] QTableView* grid() const { return m_grid; }
    [[nodiscard]] NestedRowsModel* model() const { return m_model; }
    /// "Winien: …" and "Ma: …" of the rows shown.
    [[nodiscard]] QLabel* debitLabel() const { return m_debit; }
    [[nodiscard]] QLabel* creditLabel() const { return m_credit; }

private:
    void showCurrent();

    QTableView* m_parentGrid;
    LedgerModel& m_parentModel;
    LedgerModel& m_childModel;
    int m_parentKeyCol = -1;
    int m_debitCol = -1;
    int m_creditCol = -1;
    NestedRowIndex m_index;
    NestedRowsModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_debit = nullptr;
    QLabel* m_credit = nullptr;
};

} // namespace tabulo::ui
