/*
 * Turns table rows into the XML text of a document's sections. A plan is laid out once per
 * section, with its tags already indented and its table columns looked up, and the printer then
 * walks that plan for each row, appending to one string. Rows nested in a row are printed by the
 * same method through the child plan, before the parent's closing tag. The plan carries the
 * running row number from call to call, so rows must be printed in file order, and the string is
 * handed to the flush callback as it grows.
 */
#include "rows.h"

#include "writer.h"
#include "writerinternal.h"

#include "xml/qzxml.h"

#include "core/amount.h"

#include <charconv>
#include <cstring>

namespace tabulo::jpk::internal {

using namespace tabulo::xml;

namespace {

// Appends the text unescaped, so it is only for numbers, amounts and dates; strings go through
// appendEscaped.
void put(const Column& c, std::string_view text, std::string& out)
{
    out += c.open;
    out += text;
    out += c.close;
}

} // namespace

// The plan keeps pointers to the section and the table, so both must outlive it.
SectionPlan flatPlan(const SectionSpec& s, const LedgerTable& t)
{
    SectionPlan p;
    p.spec = &s;
    p.table = &t;
    p.rowName = s.rowElement;
    if (*s.rowAttributes)
        p.rowAttributes = std::string(" ") + s.rowAttributes;
    p.depth = 1;
    p.flat = true;
    const std::string indent(4, ' ');
    // For an element X this prepares "    <X>" and "</X>" with a line end. A column without a
    // field specification gets -1 as its table column.
    const auto column = [&](const FieldSpec* f, const char* element) {
        return Column{f, f ? fieldForElement(t, element) : -1, indent + "<" + element + ">",
                      std::string("</") + element + ">\n"};
    };
    // The running number comes first and has no field specification.
    if (*s.numberElement) {
        Column c = column(nullptr, s.numberElement);
        c.running = true;
        p.columns.push_back(std::move(c));
    }
    // A field with the number element's name is left out, or the element would be written twice.
    for (const FieldSpec& f : s.fields)
        if (*f.element && std::strcmp(f.element, s.numberElement) != 0)
            p.columns.push_back(column(&f, f.element));
    return p;
}

void RowPrinter::write(const SectionPlan& p, qsizetype row, std::string& out)
{
    const LedgerTable& t = *p.table;
    const std::string indent(static_cast<size_t>(p.depth) * 2, ' ');
    const size_t start = out.size();
    out += indent;
    out += '<';
    out += p.rowName;
    out += p.rowAttributes;
    out += ">\n";
    const size_t children = out.size();
    const int branch = p.branchAmount.empty() ? -1 : p.chosenBranch(row);
    char buf[336];
    // Running numbers count the rows of the section in the file's order.
    const qint64 number = ++p.written;
    for (size_t i = 0; i < p.columns.size(); ++i) {
        const Column& c = p.columns[i];
        // Handled before anything reads c.spec, which is null for flatPlan's running column.
        if (c.running) {
            const auto r = std::to_chars(buf, buf + sizeof buf, number);
            put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
            continue;
        }
        // A negative branch marks a column that belongs to every row; the others appear only when
        // the row chose their branch.
        if (c.branch >= 0 && c.branch != branch)
            continue;
        const bool null = c.col < 0 || t.isNull(row, c.col);
        switch (c.spec->type) {
        case FieldType::String: {
            std::string_view s = null ? std::string_view() : t.stringBytes(row, c.col);
            if (p.flat) {
                // Blanks are a value; characters the file leaves out are none.
                if (s.empty())
                    break;
                // Whether any text survives is known only after escaping, so the opening tag is
                // written first and taken back if nothing followed it.
                const size_t before = out.size();
                out += c.open;
                const size_t text = out.size();
                appendEscaped(t.cellText(), s, out);
                if (out.size() == text)
                    out.resize(before);
                else
                    out += c.close;
                break;
            }
            // In a nested layout a blank text leaves its element out, unless the row's number or a
            // code derived from another column stands in for it.
            if (blank(s)) {
                if (c.spec->numberedWhenEmpty) {
                    const auto r = std::to_chars(buf, buf + sizeof buf, number);
                    put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
                } else if (c.derivedFrom >= 0 && !t.isNull(row, c.derivedFrom)) {
                    s = derivedParentCode(xmlTrimmed(t.stringBytes(row, c.derivedFrom)));
                    out += c.open;
                    appendEscaped(t.cellText(), s, out);
                    out += c.close;
                }
                break;
            }
            out += c.open;
            appendEscaped(t.cellText(), s, out);
            out += c.close;
            break;
        }
        case FieldType::Integer:
            if (!null) {
                const auto r = std::to_chars(buf, buf + sizeof buf, t.integer(row, c.col));
                put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
            }
            break;
        // branchAmount gives, for each branch, the index in p.columns of its amount, hence the
        // comparison with i.
        case FieldType::Float:
            // The amount of the chosen branch is written even when empty: 0.00.
            if (!null || (c.branch >= 0 && p.branchAmount[static_cast<size_t>(c.branch)] == static_cast<int>(i)))
                put(c, std::string_view(buf, writeAmount(null ? 0 : t.amount(row, c.col).cents(), buf)), out);
            break;
        case FieldType::Date:
            if (!null) {
                formatDate(t.date(row, c.col), buf);
                put(c, std::string_view(buf, 10), out);
            }
            break;
        }
    }
    if (p.child) {
        // childStart needs one entry more than there are rows. With 0, 2, 2, 5, row 0 has children
        // 0 and 1, row 1 has none and row 2 has 2 to 4.
        const size_t from = static_cast<size_t>(p.childStart[static_cast<size_t>(row)]);
        const size_t to = static_cast<size_t>(p.childStart[static_cast<size_t>(row) + 1]);
        for (size_t k = from; k < to; ++k)
            write(*p.child, p.childrenInOrder ? static_cast<qsizetype>(k) : p.childRows[k], out);
    }
    // The offsets taken above hold only while nothing has flushed the string, which printing a
    // child row may do; flatPlan sets no child.
    if (p.flat && out.size() == children) {
        // A row with no value is one empty element.
        out.resize(start);
        out += indent;
        out += '<';
        out += p.rowName;
        out += p.rowAttributes;
        out += " />\n";
    } else {
        out += indent;
        out += "</";
        out += p.rowName;
        out += ">\n";
    }
    // Reports progress once per 1024 rows, nested rows included.
    if ((++m_position & 1023) == 0)
        m_progress.step(m_position);
    // Checked after a row is closed, from 1 MiB on; for a nested row the parent is still open
    // then.
    if (out.size() >= (1u << 20))
        (*m_flush)();
}

} // namespace tabulo::jpk::internal
