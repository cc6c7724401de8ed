#pragma once

#include "core/workspace.h"
#include "filedialogs.h"
#include "import/rowfilling.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tabulo {
class Prompter;
}

namespace tabulo::ui {

/// The background of a cell whose value is wrong, and of one that asks for attention.
inline const QColor kProblemColor(255, 150, 150);
inline const QColor kWarningColor(255, 236, 160);

/// One mapping table of the workspace as a table model: the StringGrid's cells read and written in
/// place. Row 0 (titles) and the fixed columns are not editable; a position that is no number and
/// an expression the import would reject are marked red with the reason as tool tip.
class MappingModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    MappingModel(Workspace& ws, MappingTable table, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The table this model shows.
    [[nodiscard]] MappingTable table() const { return m_table; }
    /// Why a cell would not serve the import (empty when it is fine): a "#pozycji" that is no
    /// number, a default value or a condition with a syntax error.
    [[nodiscard]] QString cellProblem(int col, int row) const;
    /// Shows the grid anew after it was replaced as a whole (reset, load, settings restored).
    void refresh();

    /// The mapping tables (not the substitution table) show one more column, "wartość z pliku":
    /// what each row would produce from the preview's line. It is a view only, never in the grid.
    [[nodiscard]] bool hasValueColumn() const { return m_table != MappingTable::DEF; }
    /// The index of that column (the grid's column count), or -1 without one.
    [[nodiscard]] int valueColumn() const { return hasValueColumn() ? grid().colCount() : -1; }
    /// The values shown in that column; an empty list clears it.
    void setValues(std::vector<RowPreview> values);
    /// The value shown for a grid row, or nothing.
    [[nodiscard]] const RowPreview* valueOf(int row) const;

    /// The column title of the values.
    static inline const QString kValueTitle = QStringLiteral("wartość z pliku");

private:
    [[nodiscard]] const StringGrid& grid() const { return m_ws.mappingTable(m_table); }

    Workspace& m_ws;
    MappingTable m_table;
    std::vector<RowPreview> m_values;
};

/// The table view of a mapping grid: Tab and Shift+Tab go to the next and previous editable cell;
/// typing never searches (a key on a fixed cell would otherwise jump to another cell).
class MappingView : public QTableView
{
    Q_OBJECT
public:
    explicit MappingView(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};

/// A mapping table with its title and its buttons: "Domyślne"/"Nowy wzorzec", "Zachowaj" and
/// "Wczytaj" for the four mapping tables, "Wyczyść" for the substitution table.
class MappingGrid : public QWidget
{
    Q_OBJECT
public:
    MappingGrid(Workspace& ws, MappingTable table, Prompter& prompter, FileChooser chooser,
                QWidget* parent = nullptr);

    [[nodiscard]] MappingTable table() const { return m_table; }
    [[nodiscard]] MappingModel* model() const { return m_model; }
    [[nodiscard]] QTableView* view() const { return m_view; }
    /// Shows the workspace's table anew (after the settings were restored).
    void refresh();

    /// The preview under the grid (the mapping tables only): the block's first lines of a file,
    /// split into numbered columns; nullptr for the substitution table.
    [[nodiscard]] QTableWidget* preview() const { return m_preview; }
    /// The import file the preview reads (the last one imported, or one the user picked).
    void setPreviewFile(const QString& fileName);
    [[nodiscard]] const QString& previewFile() const { return m_previewFile; }
    /// Reads the preview's lines anew with the current settings and shows their values.
    void reloadPreview();
    /// Puts a preview column's number (from 1) into the selected mapping row's "#pozycji".
    void takePosition(int field);

    /// The grid's objectName: SG_NAG, tab_ZOiS, tab_DZ, tab_KZ, SG_DEFAULT.
    [[nodiscard]] static QString gridName(MappingTable table);

private:
    void resetTable();
    void saveTable();
    void loadTable();
    void applyWidths();
    void createPreview(QLayout* layout);
    void pickPreviewFile();
    void showValues();
    [[nodiscard]] QPushButton* addButton(const QString& name, const QString& caption, const QString& tip);

protected:
    void showEvent(QShowEvent* event) override;

private:

    Workspace& m_ws;
    MappingTable m_table;
    Prompter& m_prompter;
    FileChooser m_chooser;
    MappingModel* m_model = nullptr;
    MappingView* m_view = nullptr;
    QWidget* m_bar = nullptr;
    QTableWidget* m_preview = nullptr;
    QLabel* m_previewLabel = nullptr;
    QString m_previewFile;
    QStringList m_previewLines;
};

} // namespace tabulo::ui
