#pragma once

// The rows of every document as the file holds them: a section's columns resolved once into a
// plan, and the one printer that writes a row (with its nested rows) from its table.

#include "core/documentstructure.h"
#include "core/ledgertable.h"
#include "core/prompter.h"

#include <QByteArray>
#include <QSet>
#include <functional>
#include <string>
#include <vector>

namespace tabulo::jpk::internal {

/// One child element of a row and the cell it comes from.
struct Column
{
    const FieldSpec* spec; ///< nullptr for the running number of a flat section
    int col;
    std::string open, close;
    int branch = -1;       ///< index of its branch, -1 outside the choice
    bool required = true;
    const QSet<QByteArray>* dictionary = nullptr;
    bool currency = false;
    int derivedFrom = -1;  ///< column of the code it is derived from
    bool running = false;  ///< the row's running number, whatever the cell holds
};

/// A section's columns in the row's order, resolved once; depth is the row's element depth.
struct SectionPlan
{
    const SectionSpec* spec = nullptr;
    const LedgerTable* table = nullptr;
    std::string rowName;
    std::string rowAttributes; ///< " typ=\"G\"": the row's attributes, a blank before each
    int depth = 1;
    std::vector<Column> columns;
    std::vector<int> branchAmount; ///< per branch, the index in columns of its first field
    const SectionPlan* child = nullptr;
    int joinCol = -1;  ///< nested: the column naming the parent row
    int keyCol = -1;   ///< parent: the column its children name
    std::vector<qsizetype> childStart, childRows; ///< parent: its children's rows, grouped
    bool childrenInOrder = false; ///< parent: the children's rows are grouped already (no childRows)
    /// A text of blanks is written as it is, and a row without children is one empty element
    /// ("<ZOiS typ="G" />"); otherwise a blank text is left out like an empty one.
    bool flat = false;
    mutable qint64 written = 0; ///< rows written so far: the running number

    [[nodiscard]] int chosenBranch(qsizetype row) const
    {
        for (size_t b = 0; b < branchAmount.size(); ++b) {
            const int col = columns[static_cast<size_t>(branchAmount[b])].col;
            if (!table->isNull(row, col) && !table->amount(row, col).isZero())
                return static_cast<int>(b);
        }
        return 0;
    }
};

/// The plan of a flat section (JPK_KR(1)) at depth 1: the running number first when it has one,
/// then each field with an element, in the description's order.
[[nodiscard]] SectionPlan flatPlan(const SectionSpec& s, const LedgerTable& t);

/// Writes rows into the file's buffer, stepping the progress and flushing the buffer as it grows.
class RowPrinter
{
public:
    explicit RowPrinter(Progress& progress) : m_progress(progress) {}
    void setFlush(const std::function<void()>* flush) { m_flush = flush; }
    /// Rows written so far, nested ones included.
    [[nodiscard]] qint64 position() const { return m_position; }

    /// A row of the plan's table, with its nested rows.
    void write(const SectionPlan& p, qsizetype row, std::string& out);

private:
    Progress& m_progress;
    const std::function<void()>* m_flush = nullptr;
    qint64 m_position = 0;
};

} // namespace tabulo::jpk::internal
