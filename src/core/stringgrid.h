#pragma once

#include <QString>
#include <vector>

namespace tabulo {

/// A grid of text cells (the mapping tables and the substitution table).
/// Row 0 is the title row; the first fixedCols columns are not editable.
class StringGrid
{
public:
    StringGrid(int rows, int cols, int fixedCols) : m_cols(cols), m_fixedCols(fixedCols) { setRowCount(rows); }

    [[nodiscard]] int rowCount() const { return static_cast<int>(m_cells.size()); }
    [[nodiscard]] int colCount() const { return m_cols; }
    [[nodiscard]] int fixedCols() const { return m_fixedCols; }
    void setRowCount(int rows)
    {
        m_cells.resize(static_cast<size_t>(rows < 0 ? 0 : rows), std::vector<QString>(static_cast<size_t>(m_cols)));
    }
    void setColCount(int cols)
    {
        m_cols = cols;
        for (auto& r : m_cells)
            r.resize(static_cast<size_t>(cols));
        m_widths.resize(static_cast<size_t>(cols), 64);
    }
    /// The cell's text; empty outside the grid.
    [[nodiscard]] QString cell(int col, int row) const
    {
        if (row < 0 || row >= rowCount() || col < 0 || col >= m_cols)
            return {};
        return m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
    }
    /// Sets a cell, growing the grid when needed.
    void setCell(int col, int row, const QString& text)
    {
        if (col >= m_cols)
            setColCount(col + 1);
        if (row >= rowCount())
            setRowCount(row + 1);
        m_cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
    }
    /// Empties every cell; the size stays.
    void clearCells()
    {
        for (auto& r : m_cells)
            for (auto& c : r)
                c.clear();
    }
    [[nodiscard]] int colWidth(int col) const
    {
        return col < static_cast<int>(m_widths.size()) ? m_widths[static_cast<size_t>(col)] : 64;
    }
    void setColWidth(int col, int width)
    {
        if (col >= static_cast<int>(m_widths.size()))
            m_widths.resize(static_cast<size_t>(col + 1), 64);
        m_widths[static_cast<size_t>(col)] = width;
    }
    [[nodiscard]] bool isEditable(int col, int row) const { return row > 0 && col >= m_fixedCols; }

private:
    std::vector<std::vector<QString>> m_cells;
    std::vector<int> m_widths;
    int m_cols;
    int m_fixedCols;
};

} // namespace tabulo
