#include "rowreader.h"

#include "xml/qzxml.h"
#include "reader.h"

#include "core/codepage.h"
#include "core/error.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tabulo::jpk {

using namespace tabulo::xml;

namespace {

bool parseInt32(std::string_view s, std::int32_t& value)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

AmountRead textToAmount(std::string_view text, Amount& out) { return readDecimal(text, '.', out); }

void RowReader::read(pugi::xml_node row, int joinCol, std::string_view join, std::vector<pugi::xml_node>* unread)
{
    const qsizetype r = m_table.append();
    size_t i = 0;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling(), ++i) {
        const std::string_view name = localNodeName(c);
        // A child without a field (a nested row among them) has no text to read.
        const int col = column(i, name);
        if (col < 0) {
            if (unread && c.type() == pugi::node_element)
                unread->push_back(c);
            continue;
        }
        std::string_view text = nodeTextIn(c, m_text);
        if (m_trim)
            text = cp1250::trimmed(text);
        readCell(r, col, name, text);
    }
    if (joinCol >= 0 && !join.empty())
        m_table.setStringBytes(r, joinCol, join);
    m_table.post();
}

QString RowReader::cutMessage(const std::pair<int, int>& cut) const
{
    const FieldDef& f = m_table.field(cut.first);
    return QStringLiteral("Do pola %1[%2] wczytywana wartość ma długość %3 !").arg(f.name).arg(f.size).arg(cut.second);
}

// Rows whose children differ from row to row (one side of a posting or the other) find each
// name among the few seen at its position.
int RowReader::column(size_t i, std::string_view name)
{
    if (i >= m_cache.size())
        m_cache.resize(i + 1);
    auto& seen = m_cache[i];
    for (const Slot& s : seen)
        if (s.name == name)
            return s.col;
    Slot slot{std::string(name), -1};
    const QUtf8StringView wanted(name.data(), static_cast<qsizetype>(name.size()));
    for (int f = 0; f < m_table.fieldCount(); ++f) {
        const QString& fn = m_table.field(f).name;
        if (fn.size() == static_cast<qsizetype>(name.size()) &&
            QAnyStringView::compare(fn, wanted, Qt::CaseInsensitive) == 0) {
            slot.col = f;
            break;
        }
    }
    // A file whose names keep changing keeps a few of them.
    constexpr size_t kNamesPerPosition = 8;
    if (seen.size() == kNamesPerPosition)
        seen.erase(seen.begin());
    seen.push_back(std::move(slot));
    return seen.back().col;
}

QString RowReader::shown(std::string_view text)
{
    // A message quotes at most a line's worth of a huge text.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<size_t>(text.size(), 1000)));
}

void RowReader::noteUnreadable(qsizetype row, int col, std::string_view text)
{
    m_table.noteValueProblem(ValueProblem{ValueProblem::Kind::Unreadable, col, row, shown(text), {}, 0});
}

void RowReader::readCell(qsizetype row, int col, std::string_view element, std::string_view text)
{
    if (col < 0)
        return;
    const FieldDef& f = m_table.field(col);
    if (text.empty()) {
        // An amount element without a value is no amount, unlike an absent one.
        if (f.type == FieldType::Float)
            noteUnreadable(row, col, text);
        return;
    }
    switch (f.type) {
    case FieldType::String: {
        if (m_utf8) {
            // Every character stays; bytes that are no UTF-8 at all become U+FFFD.
            if (!utf8::valid(text)) [[unlikely]] {
                utf8::repair(text, m_bytes);
                text = m_bytes;
            }
            if (text.size() > static_cast<size_t>(f.size)) {
                const auto len = static_cast<int>(std::min<size_t>(utf8::characters(text), INT32_MAX));
                if (len > f.size)
                    m_cuts.push_back({col, len});
            }
            m_table.setStringBytes(row, col, text);
            break;
        }
        m_replaced += cp1250::fromUtf8(text, m_bytes);
        const auto len = static_cast<int>(m_bytes.size());
        if (len > f.size)
            m_cuts.push_back({col, len});
        m_table.setStringBytes(row, col, m_bytes);
        break;
    }
    case FieldType::Integer: {
        // Numbers and dates collapse their whitespace, as the schema's types do.
        text = xmlTrimmed(text);
        std::int32_t v = 0;
        if (!parseInt32(text, v))
            throw TabuloError(QStringLiteral("Element <%1>: '%2' nie jest poprawną liczbą całkowitą")
                                  .arg(q(element), q(text)));
        m_table.setInteger(row, col, v);
        break;
    }
    case FieldType::Float: {
        // Said, never turned into 0: what is no amount stays empty, more decimal places are rounded.
        Amount a;
        const AmountRead read = textToAmount(xmlTrimmed(text), a);
        if (read != AmountRead::Exact) [[unlikely]] {
            if (read != AmountRead::Rounded) {
                noteUnreadable(row, col, text);
                break;
            }
            m_table.noteValueProblem(ValueProblem{ValueProblem::Kind::Rounded, col, row, shown(text), {}, 0});
        }
        if (!m_zeroNull || !a.isZero())
            m_table.setAmount(row, col, a);
        break;
    }
    case FieldType::Date: {
        // A text that is no date is said and the field stays empty; it never becomes day 0.
        const DateValue d = textToDate(xmlTrimmed(text));
        if (d == 0) [[unlikely]]
            noteUnreadable(row, col, text);
        else
            m_table.setDate(row, col, d);
        break;
    }
    }
}

void SectionReader::begin(bool zeroNull)
{
    staged = std::make_unique<LedgerTable>(target.name(), target.fields(), target.cellText());
    reader = std::make_unique<RowReader>(*staged, trim, zeroNull);
}

void SectionReader::read(pugi::xml_node node, int joinCol, std::string_view join, std::vector<pugi::xml_node>* unread)
{
    if (!error.isEmpty())
        return;
    try {
        reader->read(node, joinCol, join, unread);
        ++rows;
    } catch (const TabuloError& e) {
        reader->cancel();
        error = e.message();
    } catch (const std::bad_alloc&) {
        reader->cancel();
        error = kOutOfMemory;
    }
}

// Room for the rows still to come, judged from the bytes per row so far: untouched room costs
// no memory, while a column that regrows copies itself and holds both copies for a while.
// Called after each piece; room is made when what is left would not take two more pieces.
void SectionReader::makeRoom(std::uint64_t offset, std::uint64_t fileSize)
{
    const int lastPiece = rows - rowsBefore;
    rowsBefore = rows;
    if (!staged || rows == 0 || fileSize <= offset ||
        staged->capacity() - staged->rowCount() > 2 * static_cast<qsizetype>(lastPiece))
        return;
    const std::uint64_t perRow = std::max<std::uint64_t>(1, (offset - runStart) / static_cast<std::uint64_t>(rows));
    // Half as much again: rows further on may be shorter, and a column regrown near the end
    // would hold two copies of itself at once.
    const auto more =
        static_cast<qsizetype>(std::min<std::uint64_t>((fileSize - offset) / perRow * 3 / 2 + 1024, INT32_MAX));
    staged->reserve(staged->rowCount() + more);
}

} // namespace tabulo::jpk
