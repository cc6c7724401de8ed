#pragma once

#include "amount.h"
#include "largealloc.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo {

/// Field types of the ledger tables; the same words appear in the mapping tables' "Typ pola".
enum class FieldType { String, Integer, Float, Date };

/// A date as days since 30 December 1899 (so 0 is that day, the "no date" of the JPK reader).
using DateValue = std::int32_t;
[[nodiscard]] DateValue dateValueFromQDate(const QDate& date);
[[nodiscard]] QDate qdateFromDateValue(DateValue value);

/// One field of a ledger table.
struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;       ///< n of String[n]; 0 for the other types
    QString label;      ///< display label; empty means the name is shown
    bool visible = true;

    /// The label, or the name when there is none.
    [[nodiscard]] QString displayLabel() const { return label.isEmpty() ? name : label; }
    /// "String[80]", "Integer", "Float" or "Date".
    [[nodiscard]] QString typeText() const;
};

/// A value the import or the reader could not store as it stood: an amount with more than two
/// decimal places (stored rounded), a value that is no value of its field (left empty), or a row
/// the file holds outside the row it belongs in (read without its key; text names that row).
struct ValueProblem
{
    enum class Kind { Rounded, Unreadable, Outside };
    Kind kind = Kind::Unreadable;
    int col = -1;
    qsizetype row = -1; ///< the row it went to
    QString text;       ///< the text as it stood
    QString file;       ///< the file it was read from; empty when not read from a file
    qsizetype line = 0; ///< its 1-based line in that file; 0 when unknown
};

/// How a ledger table keeps its text cells: Windows-1250 bytes (one byte per character, a
/// character the code page lacks becomes '?'), or UTF-8 (every character kept).
enum class CellText { Windows1250, Utf8 };

/// An in-memory table of typed, nullable cells, stored column by column.
/// Text cells hold bytes of the table's CellText in a per-column arena; a String field's size and
/// MaxLen count characters in both.
class LedgerTable
{
public:
    LedgerTable(QString name, std::vector<FieldDef> fields, CellText text = CellText::Windows1250);

    /// The table's system name (the key table's ledgerName).
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] int fieldCount() const { return static_cast<int>(m_fields.size()); }
    [[nodiscard]] const FieldDef& field(int col) const { return m_fields[static_cast<size_t>(col)]; }
    [[nodiscard]] const std::vector<FieldDef>& fields() const { return m_fields; }
    /// The index of the field with this exact name, or -1.
    [[nodiscard]] int fieldIndex(QStringView name) const;
    [[nodiscard]] qsizetype rowCount() const { return m_rows; }
    /// How the text cells are kept; fixed for the table's life.
    [[nodiscard]] CellText cellText() const { return m_utf8 ? CellText::Utf8 : CellText::Windows1250; }

    /// Appends an empty (all null) row at the end and makes it the row being inserted.
    qsizetype append();
    /// Keeps the row being inserted.
    void post();
    /// Drops the row being inserted; nothing else changes.
    void cancel();
    [[nodiscard]] bool inserting() const { return m_inserting; }

    void setNull(qsizetype row, int col);
    /// Stores text cut to the field's size; MaxLen is raised to the uncut length first (both in
    /// characters: a surrogate pair is one in a UTF-8 table, two in a Windows-1250 one).
    void setString(qsizetype row, int col, QStringView text);
    /// Same as setString for text already in the table's bytes: Windows-1250 bytes, or valid UTF-8
    /// (cut at a character boundary).
    void setStringBytes(qsizetype row, int col, std::string_view bytes);
    /// Same as setString for text in Windows-1250 bytes, whatever the table keeps.
    void setStringCp1250(qsizetype row, int col, std::string_view bytes);
    void setInteger(qsizetype row, int col, std::int32_t value);
    void setAmount(qsizetype row, int col, Amount value);
    void setDate(qsizetype row, int col, DateValue value);

    [[nodiscard]] bool isNull(qsizetype row, int col) const;
    /// Text of a String cell (empty for null).
    [[nodiscard]] QString string(qsizetype row, int col) const;
    /// The stored bytes of a String cell (empty for null): Windows-1250 bytes, or UTF-8 in a UTF-8
    /// table; valid until the column changes.
    [[nodiscard]] std::string_view stringBytes(qsizetype row, int col) const;
    [[nodiscard]] std::int32_t integer(qsizetype row, int col) const;
    [[nodiscard]] Amount amount(qsizetype row, int col) const;
    [[nodiscard]] DateValue date(qsizetype row, int col) const;
    /// The total of an amount column over all rows, empty cells counting 0.
    [[nodiscard]] AmountSum amountTotal(int col) const;

    /// Longest text ever given to a String field, before cutting; never reset by emptying.
    [[nodiscard]] int maxLen(int col) const { return m_columns[static_cast<size_t>(col)].maxLen; }

    /// The values the import or the reader rounded or could not read, in the order noted: the first
    /// kKeptProblems of them. They live as long as their rows; emptying the table clears them.
    [[nodiscard]] const std::vector<ValueProblem>& valueProblems() const { return m_problems; }
    /// How many there are, also those beyond the kept ones.
    [[nodiscard]] qsizetype valueProblemCount() const { return m_problemCount; }
    static constexpr qsizetype kKeptProblems = 1000;
    /// Notes one more.
    void noteValueProblem(ValueProblem problem);
    /// Forgets the problem of a cell that has been given a new value.
    void forgetValueProblem(qsizetype row, int col);

    /// Removes one row (no question asked here; see confirmDeleteRow).
    void removeRow(qsizetype row);
    /// Removes all rows at once and releases their memory.
    void clear();
    /// Reserves room for this many rows.
    void reserve(qsizetype rows);
    /// Rows there is room for without the columns growing.
    [[nodiscard]] qsizetype capacity() const;
    /// Moves the rows of a table with the same fields and CellText to the end of this one (without
    /// copying them when this one is empty) and leaves that one empty; MaxLen keeps the larger length.
    void appendRows(LedgerTable& other);

    /// "(*)" until a row was posted or deleted, then "Pozycji : %d".
    [[nodiscard]] QString countLabel() const;
    /// Called after a row is posted or deleted (the count label's refresh).
    std::function<void()> afterPostOrDelete;

    /// Bytes held by the table's cells (for the benchmarks' memory figures); room reserved for
    /// rows not yet there is not counted, as memory is not taken before it is written.
    [[nodiscard]] std::size_t memoryUsage() const;

private:
    struct StrRef
    {
        std::uint32_t offset = 0;
        std::uint16_t length = kNull;
    };
    static constexpr std::uint16_t kNull = 0xFFFF;
    static constexpr std::size_t kMaxBytes = kNull - 1; // of one cell

    // Text bytes live in fixed-size chunks, so growing never copies what is stored.
    struct Arena
    {
        static constexpr std::size_t kChunk = 1u << 21;
        struct FreeChunk
        {
            void operator()(char* p) const noexcept;
        };
        std::vector<std::unique_ptr<char[], FreeChunk>> chunks;
        std::size_t end = 0; // offset just past the last stored byte
        static char* mapChunk(bool huge);
        /// Room for n bytes (n <= kChunk); returns the offset.
        std::size_t allocate(std::size_t n);
        [[nodiscard]] char* at(std::size_t offset) const { return chunks[offset / kChunk].get() + offset % kChunk; }
    };

    template <class T>
    using Cells = std::vector<T, LargeAllocator<T>>;
    struct Column
    {
        FieldType type;
        Cells<StrRef> strings;
        Arena arena;
        Cells<std::int64_t> amounts; // hundredths
        Cells<std::int32_t> ints; // Integer and Date
        Cells<std::uint8_t> nulls; // for the non-String types
        int maxLen = 0;
    };

    void notify();
    void setCp1250Bytes(qsizetype row, int col, std::string_view bytes);
    void setUtf8(qsizetype row, int col, std::string_view bytes);
    void setUtf8(qsizetype row, int col, QStringView text);
    void setUtf8FromCp1250(qsizetype row, int col, std::string_view bytes);

    QString m_name;
    std::vector<FieldDef> m_fields;
    std::vector<Column> m_columns;
    std::vector<ValueProblem> m_problems;
    qsizetype m_problemCount = 0;
    std::vector<std::size_t> m_arenaMarks; // arena sizes when the inserted row was appended
    qsizetype m_rows = 0;
    bool m_inserting = false;
    bool m_counted = false;
    bool m_utf8 = false;
};

/// The column of a field the table must have; throws TabuloError naming the field and the table.
[[nodiscard]] int requiredField(const LedgerTable& t, const char* name);

} // namespace tabulo
