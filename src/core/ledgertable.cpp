/*
 * Stores a table in memory column by column: numbers and dates in vectors beside null flags, text
 * as references into a byte arena of each column. A row starts with append, is filled by the
 * setters, and is settled by post or dropped by cancel, which rewinds the arenas to marks taken by
 * append. The text setters share one pattern: raise MaxLen by the uncut length, cut, take arena
 * room, copy the bytes, store the reference. The cell getters and setters do not check row or
 * column, so callers must keep both in range.
 */
#include "ledgertable.h"

#include "codepage.h"
#include "error.h"
#include "platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tabulo {

namespace {
// Day 0 of DateValue; conversion is then one subtraction or addition, so 31 December 1899 is 1 and
// 1 January 1900 is 2.
const qint64 kJulianDay18991230 = QDate(1899, 12, 30).toJulianDay();
}

DateValue dateValueFromQDate(const QDate& date)
{
    return static_cast<DateValue>(date.toJulianDay() - kJulianDay18991230);
}

QDate qdateFromDateValue(DateValue value) { return QDate::fromJulianDay(kJulianDay18991230 + value); }

QString FieldDef::typeText() const
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("String[%1]").arg(size);
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Date:
        return QStringLiteral("Date");
    }
    // Reached only by a value outside the enum; each enumerator returns above.
    return QStringLiteral("unknown");
}

LedgerTable::LedgerTable(QString name, std::vector<FieldDef> fields, CellText text)
    : m_name(std::move(name)), m_fields(std::move(fields)), m_utf8(text == CellText::Utf8)
{
    m_columns.reserve(m_fields.size());
    for (const auto& f : m_fields)
        m_columns.push_back(Column{f.type, {}, {}, {}, {}, {}, 0});
    // One mark for each String column, in column order; append and cancel walk the columns the
    // same way, so the marks need no column number.
    m_arenaMarks.resize(static_cast<size_t>(
        std::count_if(m_fields.begin(), m_fields.end(), [](const FieldDef& f) { return f.type == FieldType::String; })));
}

// Searches the fields in order and compares letter case too; with duplicate names the first one
// wins.
int LedgerTable::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Pushes one null cell onto every column, so that all columns keep the same length and one row
// number fits them all. A row still being inserted is posted first, with its notification.
qsizetype LedgerTable::append()
{
    if (m_inserting)
        post();
    size_t mark = 0;
    for (auto& c : m_columns) {
        switch (c.type) {
        case FieldType::String:
            // Remembers where the column's text ended, so that cancel can give back what this row
            // stores.
            m_arenaMarks[mark++] = c.arena.end;
            c.strings.emplace_back();
            break;
        case FieldType::Float:
            c.amounts.push_back(0);
            c.nulls.push_back(1);
            break;
        case FieldType::Integer:
        case FieldType::Date:
            c.ints.push_back(0);
            c.nulls.push_back(1);
            break;
        }
    }
    m_inserting = true;
    return m_rows++;
}

void LedgerTable::post()
{
    if (!m_inserting)
        return;
    // Cleared before the callback runs, so that the callback finds the row settled and a new
    // append in it does not post again.
    m_inserting = false;
    notify();
}

// Undoes append by popping the last cell of every column. No notification is sent, and a MaxLen
// raised by the dropped row stays raised.
void LedgerTable::cancel()
{
    if (!m_inserting)
        return;
    size_t mark = 0;
    for (auto& c : m_columns) {
        switch (c.type) {
        case FieldType::String:
            c.strings.pop_back();
            // Text stored since append lies past the mark, so moving the end back lets the next
            // row overwrite it; chunks already mapped are kept for that.
            c.arena.end = m_arenaMarks[mark++];
            break;
        case FieldType::Float:
            c.amounts.pop_back();
            c.nulls.pop_back();
            break;
        case FieldType::Integer:
        case FieldType::Date:
            c.ints.pop_back();
            c.nulls.pop_back();
            break;
        }
    }
    --m_rows;
    // m_rows has just been lowered and is now the dropped row's own index. Looking at the newest
    // kept problem first spares a scan of the list for a row without problems.
    if (!m_problems.empty() && m_problems.back().row == m_rows) [[unlikely]]
        m_problemCount -= static_cast<qsizetype>(
            std::erase_if(m_problems, [&](const ValueProblem& p) { return p.row == m_rows; }));
    m_inserting = false;
}

void LedgerTable::setNull(qsizetype row, int col)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    const auto r = static_cast<size_t>(row);
    // Only the reference is reset; the old bytes stay in the arena without an owner until the
    // table is cleared.
    if (c.type == FieldType::String)
        c.strings[r] = StrRef{};
    else
        c.nulls[r] = 1;
    if (c.type == FieldType::Float)
        c.amounts[r] = 0; // the column's total adds every cell
}

// Chunks are mapped directly so that an emptied table gives its memory back at once. A column
// that outgrows its first chunk is a big one: its further chunks are aligned for huge pages,
// which saves most of the page faults of filling millions of rows.
char* LedgerTable::Arena::mapChunk(bool huge) { return platform::mapPages(kChunk, huge); }

// Unmapping needs the mapped length, which a plain delete would not know; this works because every
// chunk is exactly kChunk long.
void LedgerTable::Arena::FreeChunk::operator()(char* p) const noexcept { platform::unmapPages(p, kChunk); }

std::size_t LedgerTable::Arena::allocate(std::size_t n)
{
    std::size_t offset = end;
    // A cell never crosses two chunks, since at() hands out one unbroken run of bytes. With chunks
    // of 2097152 bytes, an end of 2097150 and n = 5, the text goes to offset 2097152 and the two
    // bytes before it stay unused.
    if (offset % kChunk + n > kChunk)
        offset = (offset / kChunk + 1) * kChunk;
    // StrRef keeps offsets in 32 bits; this check is what makes the callers' narrowing casts
    // lossless. It throws before the arena has changed.
    if (offset + n > 0xFFFFFFFFu)
        throw std::length_error("ledger text column exceeds 4 GiB");
    // Maps nothing when earlier chunks already cover the range, as after a cancel, or when n is 0
    // in a new arena.
    while (chunks.size() * kChunk < offset + n)
        chunks.emplace_back(mapChunk(!chunks.empty()));
    end = offset + n;
    return offset;
}

// Overwriting a cell takes fresh arena room instead of reusing the old bytes, even for shorter
// text. An empty text is stored with length 0 and so stays distinct from null.
void LedgerTable::setString(qsizetype row, int col, QStringView text)
{
    if (m_utf8) {
        setUtf8(row, col, text);
        return;
    }
    auto& c = m_columns[static_cast<size_t>(col)];
    const int size = m_fields[static_cast<size_t>(col)].size;
    // Measured before the cut: a String[10] field given 14 characters stores 10 and raises MaxLen
    // to 14.
    if (text.size() > c.maxLen)
        c.maxLen = static_cast<int>(std::min<qsizetype>(text.size(), INT32_MAX));
    const QStringView cut = text.left(size);
    const auto n = static_cast<std::size_t>(cut.size());
    const std::size_t offset = c.arena.allocate(n);
    // An arena that has stored no bytes may have no chunk, and at() would then index past the end
    // of the list; the other text setters skip empty text for the same reason.
    if (n > 0)
        cp1250::encodeTo(cut, c.arena.at(offset));
    c.strings[static_cast<size_t>(row)] = StrRef{static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(n)};
}

// The bytes are already in the stored form, and one byte is one character, so the byte count
// serves both for MaxLen and for the cut.
inline void LedgerTable::setCp1250Bytes(qsizetype row, int col, std::string_view bytes)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    const auto size = static_cast<size_t>(m_fields[static_cast<size_t>(col)].size);
    if (bytes.size() > static_cast<size_t>(c.maxLen))
        c.maxLen = static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX));
    const std::string_view cut = bytes.substr(0, size);
    const std::size_t offset = c.arena.allocate(cut.size());
    if (!cut.empty())
        std::memcpy(c.arena.at(offset), cut.data(), cut.size());
    c.strings[static_cast<size_t>(row)] =
        StrRef{static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(cut.size())};
}

void LedgerTable::setStringBytes(qsizetype row, int col, std::string_view bytes)
{
    if (m_utf8)
        setUtf8(row, col, bytes);
    else
        setCp1250Bytes(row, col, bytes);
}

// Differs from setStringBytes only in a UTF-8 table, where the bytes must be converted before they
// are stored.
void LedgerTable::setStringCp1250(qsizetype row, int col, std::string_view bytes)
{
    if (m_utf8)
        setUtf8FromCp1250(row, col, bytes);
    else
        setCp1250Bytes(row, col, bytes);
}

void LedgerTable::setUtf8(qsizetype row, int col, std::string_view bytes)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    const auto size = static_cast<size_t>(m_fields[static_cast<size_t>(col)].size);
    size_t chars = 0;
    // One call yields both the bytes to keep and the character count for MaxLen. The kMaxBytes
    // limit keeps n below 0xFFFF, the length that means null.
    const size_t n = utf8::cut(bytes, size, kMaxBytes, chars);
    if (chars > static_cast<size_t>(c.maxLen))
        c.maxLen = static_cast<int>(std::min<size_t>(chars, INT32_MAX));
    const std::size_t offset = c.arena.allocate(n);
    if (n > 0)
        std::memcpy(c.arena.at(offset), bytes.data(), n);
    c.strings[static_cast<size_t>(row)] = StrRef{static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(n)};
}

// Counts in three units: MaxLen and the field size in characters, the cut in UTF-16 units, the
// arena room in UTF-8 bytes.
void LedgerTable::setUtf8(qsizetype row, int col, QStringView text)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    const int size = m_fields[static_cast<size_t>(col)].size;
    const qsizetype chars = utf8::characters(text);
    if (chars > c.maxLen)
        c.maxLen = static_cast<int>(std::min<qsizetype>(chars, INT32_MAX));
    const QStringView cut = text.left(utf8::unitsOf(text, size));
    const std::size_t n = utf8::length(cut);
    // A large field can pass the byte limit within its character limit: 30000 characters of three
    // bytes make 90000 bytes. The text is then encoded aside and cut by the byte overload; MaxLen
    // was raised above because that overload sees only the shortened text.
    if (n > kMaxBytes) [[unlikely]] {
        std::string bytes(n, '\0');
        utf8::encodeTo(cut, bytes.data());
        setUtf8(row, col, std::string_view(bytes));
        return;
    }
    const std::size_t offset = c.arena.allocate(n);
    if (n > 0)
        utf8::encodeTo(cut, c.arena.at(offset));
    c.strings[static_cast<size_t>(row)] = StrRef{static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(n)};
}

// MaxLen and the cut are settled on the source bytes, where one byte is one character; after
// conversion a letter such as "ą" takes two bytes.
void LedgerTable::setUtf8FromCp1250(qsizetype row, int col, std::string_view bytes)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    const auto size = static_cast<size_t>(m_fields[static_cast<size_t>(col)].size);
    if (bytes.size() > static_cast<size_t>(c.maxLen))
        c.maxLen = static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX));
    const std::string_view cut = bytes.substr(0, size);
    const std::size_t n = cp1250::utf8Length(cut);
    // 40000 letters of two bytes each would need 80000 bytes, more than a reference can hold, so
    // the byte overload cuts the converted text.
    if (n > kMaxBytes) [[unlikely]] {
        std::string utf(n, '\0');
        cp1250::toUtf8(cut, utf.data());
        setUtf8(row, col, std::string_view(utf));
        return;
    }
    const std::size_t offset = c.arena.allocate(n);
    if (n > 0)
        cp1250::toUtf8(cut, c.arena.at(offset));
    c.strings[static_cast<size_t>(row)] = StrRef{static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(n)};
}

void LedgerTable::setInteger(qsizetype row, int col, std::int32_t value)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    c.ints[static_cast<size_t>(row)] = value;
    // The flag alone tells a stored 0 from an empty cell, so each number setter must clear it.
    c.nulls[static_cast<size_t>(row)] = 0;
}

void LedgerTable::setAmount(qsizetype row, int col, Amount value)
{
    auto& c = m_columns[static_cast<size_t>(col)];
    c.amounts[static_cast<size_t>(row)] = value.cents();
    c.nulls[static_cast<size_t>(row)] = 0;
}

void LedgerTable::setDate(qsizetype row, int col, DateValue value)
{
    setInteger(row, col, value);
}

bool LedgerTable::isNull(qsizetype row, int col) const
{
    const auto& c = m_columns[static_cast<size_t>(col)];
    // String columns leave the nulls vector empty; their null is the reserved length in the
    // reference.
    if (c.type == FieldType::String)
        return c.strings[static_cast<size_t>(row)].length == kNull;
    return c.nulls[static_cast<size_t>(row)] != 0;
}

std::string_view LedgerTable::stringBytes(qsizetype row, int col) const
{
    const auto& c = m_columns[static_cast<size_t>(col)];
    const StrRef ref = c.strings[static_cast<size_t>(row)];
    // Null and empty text look alike here; isNull tells them apart.
    if (ref.length == kNull || ref.length == 0)
        return {};
    return std::string_view(c.arena.at(ref.offset), ref.length);
}

QString LedgerTable::string(qsizetype row, int col) const
{
    const std::string_view bytes = stringBytes(row, col);
    if (m_utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return cp1250::decode(bytes);
}

// Does not look at the null flag: a cell never set gives 0, but one emptied by setNull keeps its
// former number, so ask isNull first.
std::int32_t LedgerTable::integer(qsizetype row, int col) const
{
    return m_columns[static_cast<size_t>(col)].ints[static_cast<size_t>(row)];
}

Amount LedgerTable::amount(qsizetype row, int col) const
{
    return Amount::fromCents(m_columns[static_cast<size_t>(col)].amounts[static_cast<size_t>(row)]);
}

DateValue LedgerTable::date(qsizetype row, int col) const { return integer(row, col); }

// Adds the whole column, so a row still being inserted counts too.
AmountSum LedgerTable::amountTotal(int col) const
{
    const auto& c = m_columns[static_cast<size_t>(col)];
    AmountSum total = 0;
    // An empty cell holds 0, so the nulls need not be looked at.
    for (const std::int64_t v : c.amounts)
        total += v;
    return total;
}

void LedgerTable::noteValueProblem(ValueProblem problem)
{
    // Counts past the limit as well: after 1200 problems the list holds the first 1000 and the
    // count says 1200.
    ++m_problemCount;
    if (static_cast<qsizetype>(m_problems.size()) < kKeptProblems)
        m_problems.push_back(std::move(problem));
}

// Searches the kept problems only, and lowers the count by as many as it erased.
void LedgerTable::forgetValueProblem(qsizetype row, int col)
{
    m_problemCount -= static_cast<qsizetype>(
        std::erase_if(m_problems, [&](const ValueProblem& p) { return p.row == row && p.col == col; }));
}

void LedgerTable::removeRow(qsizetype row)
{
    if (row < 0 || row >= m_rows)
        return;
    // Deleting the row being inserted is a cancel: its text room is given back and no notification
    // is sent.
    if (m_inserting && row == m_rows - 1) {
        cancel();
        return;
    }
    const auto r = static_cast<std::ptrdiff_t>(row);
    // Each column closes the gap by shifting its later cells, so the cost grows with the rows
    // behind the deleted one. The row's text bytes remain in the arena.
    for (auto& c : m_columns) {
        switch (c.type) {
        case FieldType::String:
            c.strings.erase(c.strings.begin() + r);
            break;
        case FieldType::Float:
            c.amounts.erase(c.amounts.begin() + r);
            c.nulls.erase(c.nulls.begin() + r);
            break;
        case FieldType::Integer:
        case FieldType::Date:
            c.ints.erase(c.ints.begin() + r);
            c.nulls.erase(c.nulls.begin() + r);
            break;
        }
    }
    // A deleted row takes its problems with it.
    m_problemCount -= static_cast<qsizetype>(std::erase_if(m_problems, [&](const ValueProblem& p) { return p.row == row; }));
    // Later rows have moved up by one: after row 4 is removed, a problem noted for row 7 belongs
    // to row 6.
    for (ValueProblem& p : m_problems)
        if (p.row > row)
            --p.row;
    --m_rows;
    notify();
}

// MaxLen and the counted state survive, and afterPostOrDelete is not called; a caller that shows
// the count must refresh it itself.
void LedgerTable::clear()
{
    for (auto& c : m_columns) {
        // Swapping with a temporary gives the memory back at once, where vector's own clear would
        // keep the capacity.
        Cells<StrRef>().swap(c.strings);
        c.arena = Arena{};
        Cells<std::int64_t>().swap(c.amounts);
        Cells<std::int32_t>().swap(c.ints);
        Cells<std::uint8_t>().swap(c.nulls);
    }
    m_problems.clear();
    m_problemCount = 0;
    m_rows = 0;
    m_inserting = false;
}

// Covers the cells only; arenas still grow chunk by chunk, as the length of the text is not known
// here.
void LedgerTable::reserve(qsizetype rows)
{
    const auto n = static_cast<size_t>(rows);
    for (auto& c : m_columns) {
        switch (c.type) {
        case FieldType::String:
            c.strings.reserve(n);
            break;
        case FieldType::Float:
            c.amounts.reserve(n);
            c.nulls.reserve(n);
            break;
        case FieldType::Integer:
        case FieldType::Date:
            c.ints.reserve(n);
            c.nulls.reserve(n);
            break;
        }
    }
}

qsizetype LedgerTable::capacity() const
{
    if (m_columns.empty())
        return 0;
    // The first column stands for all, since they gain and lose rows together.
    const Column& c = m_columns.front();
    return static_cast<qsizetype>(c.type == FieldType::String ? c.strings.capacity()
                                  : c.type == FieldType::Float ? c.amounts.capacity()
                                                                : c.ints.capacity());
}

// Both tables must have the same field types in the same order, as columns are paired by position.
// Rows still being inserted on either side are posted first, which may notify even when the other
// table proves empty.
void LedgerTable::appendRows(LedgerTable& other)
{
    Q_ASSERT(other.m_utf8 == m_utf8);
    if (m_inserting)
        post();
    other.post();
    if (other.m_rows == 0)
        return;
    if (m_rows == 0) {
        for (size_t k = 0; k < m_columns.size(); ++k) {
            Column& c = m_columns[k];
            Column& o = other.m_columns[k];
            // Taken before the swap, which exchanges the two lengths along with the cells.
            const int maxLen = std::max(c.maxLen, o.maxLen);
            // Text references stay right because each arena moves together with the offsets that
            // point into it.
            std::swap(c, o);
            c.maxLen = maxLen;
        }
    } else {
        reserve(m_rows + other.m_rows);
        for (size_t k = 0; k < m_columns.size(); ++k) {
            Column& c = m_columns[k];
            const Column& o = other.m_columns[k];
            c.maxLen = std::max(c.maxLen, o.maxLen);
            switch (c.type) {
            case FieldType::String:
                for (const StrRef ref : o.strings) {
                    if (ref.length == kNull || ref.length == 0) {
                        // Neither kind has bytes to copy, but null and empty must stay distinct.
                        c.strings.push_back(ref.length == kNull ? StrRef{} : StrRef{0, 0});
                        continue;
                    }
                    // Offsets belong to the other table's arena, so each text gets new room here
                    // and a new offset.
                    const std::size_t offset = c.arena.allocate(ref.length);
                    std::memcpy(c.arena.at(offset), o.arena.at(ref.offset), ref.length);
                    c.strings.push_back(StrRef{static_cast<std::uint32_t>(offset), ref.length});
                }
                break;
            case FieldType::Float:
                c.amounts.insert(c.amounts.end(), o.amounts.begin(), o.amounts.end());
                c.nulls.insert(c.nulls.end(), o.nulls.begin(), o.nulls.end());
                break;
            case FieldType::Integer:
            case FieldType::Date:
                c.ints.insert(c.ints.end(), o.ints.begin(), o.ints.end());
                c.nulls.insert(c.nulls.end(), o.nulls.begin(), o.nulls.end());
                break;
            }
        }
    }
    for (const ValueProblem& p : other.m_problems) {
        ValueProblem shifted = p;
        // Needs the row count from before the move: with 100 rows here, a problem in the other
        // table's row 3 now belongs to row 103.
        shifted.row += m_rows;
        noteValueProblem(std::move(shifted));
    }
    // The loop has counted the kept problems; this adds those beyond them. For a count of 1200
    // with 1000 kept, it adds 200.
    m_problemCount += other.m_problemCount - static_cast<qsizetype>(other.m_problems.size());
    m_rows += other.m_rows;
    other.clear();
    notify();
}

QString LedgerTable::countLabel() const
{
    // Clearing does not bring "(*)" back: a table that was counted before shows 0 after it is
    // emptied.
    if (!m_counted)
        return QStringLiteral("(*)");
    return QStringLiteral("Pozycji : %1").arg(m_rows);
}

void LedgerTable::notify()
{
    // Set before the callback, so that a label refreshed there already shows the number.
    m_counted = true;
    if (afterPostOrDelete)
        afterPostOrDelete();
}

std::size_t LedgerTable::memoryUsage() const
{
    std::size_t total = 0;
    // Arena chunks count in full, even a last one that is hardly filled, so one short text adds 2
    // MiB.
    for (const auto& c : m_columns)
        total += c.strings.size() * sizeof(StrRef) + c.arena.chunks.size() * Arena::kChunk + c.amounts.size() * sizeof(std::int64_t)
                 + c.ints.size() * sizeof(std::int32_t) + c.nulls.size();
    return total;
}

// Turns the -1 of fieldIndex into an exception, so that callers can use the result as a column
// without testing it.
int requiredField(const LedgerTable& t, const char* name)
{
    const int col = t.fieldIndex(QString::fromLatin1(name));
    if (col < 0)
        throw TabuloError(QStringLiteral("Brak pola %1 w tabeli %2").arg(QString::fromLatin1(name), t.name()));
    return col;
}

} // namespace tabulo
