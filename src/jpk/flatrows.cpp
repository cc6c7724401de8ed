// The rows of a document of flat sections (JPK_KR(1)): each section's rows printed as copies of
// its template row, its control element after them.

#include "writer.h"
#include "writerinternal.h"

#include "xml/qzxml.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

namespace tabulo::jpk::internal {

using namespace tabulo::xml;

namespace {

// Writes the rows of one section as pugixml would print copies of the template row at depth 1.
class RowPrinter
{
public:
    RowPrinter(pugi::xml_node pattern, const LedgerTable& table, bool numbered)
        : m_table(table), m_escapes(escapes(table.cellText()))
    {
        // The row's own tags come from pugixml, so attributes are printed exactly as it does.
        pugi::xml_document scratch;
        pugi::xml_node e = scratch.append_child(pattern.name());
        for (pugi::xml_attribute a = pattern.first_attribute(); a; a = a.next_attribute())
            e.append_copy(a);
        StringWriter empty(m_emptyTag);
        e.print(empty, kIndent, outputFormat(), pugi::encoding_utf8, 1);
        e.append_child("x");
        std::string full;
        StringWriter w(full);
        e.print(w, kIndent, outputFormat(), pugi::encoding_utf8, 1);
        m_startTag = full.substr(0, full.find('\n') + 1);
        m_endTag = full.substr(full.rfind('\n', full.size() - 2) + 1);

        bool first = numbered;
        for (pugi::xml_node c = pattern.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            Child ch;
            ch.element = c.name();
            ch.open = std::string(kIndent) + kIndent + "<" + c.name() + ">";
            ch.close = std::string("</") + c.name() + ">\n";
            ch.running = first;
            ch.col = first ? -1 : fieldForElement(table, c.name());
            ch.type = ch.col >= 0 ? table.field(ch.col).type : FieldType::String;
            first = false;
            m_children.push_back(std::move(ch));
        }
    }

    // Every amount the rows would print must fit the amount type; the first that does not stops
    // the generation before anything is written.
    void checkAmounts(const char* section) const
    {
        for (const Child& c : m_children) {
            if (c.col < 0 || c.type != FieldType::Float)
                continue;
            for (qsizetype r = 0; r < m_table.rowCount(); ++r)
                if (const Amount a = m_table.amount(r, c.col); !fitsAmount(a.cents()))
                    throw TabuloError(QStringLiteral("Kwota <%1> w wierszu %2 sekcji %3 nie mieści się w pliku JPK ")
                                          .arg(QString::fromUtf8(c.element))
                                          .arg(r + 1)
                                          .arg(QLatin1String(section))
                                      + amountFault(a.cents()));
        }
    }

    void print(qsizetype row, qint64 k, std::string& out) const
    {
        const size_t start = out.size();
        out += m_startTag;
        bool any = false;
        char buf[336];
        for (const Child& c : m_children) {
            if (c.running) {
                const auto r = std::to_chars(buf, buf + sizeof buf, k);
                put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
                any = true;
                continue;
            }
            if (c.col < 0 || m_table.isNull(row, c.col))
                continue;
            switch (c.type) {
            case FieldType::String: {
                const std::string_view s = m_table.stringBytes(row, c.col);
                if (s.empty())
                    continue;
                const size_t before = out.size();
                out += c.open;
                const size_t text = out.size();
                m_escapes.append(s, out);
                // Only characters the file leaves out: no element, as for an empty text.
                if (out.size() == text) {
                    out.resize(before);
                    continue;
                }
                out += c.close;
                break;
            }
            case FieldType::Integer: {
                const auto r = std::to_chars(buf, buf + sizeof buf, m_table.integer(row, c.col));
                put(c, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), out);
                break;
            }
            case FieldType::Float:
                put(c, std::string_view(buf, writeAmount(m_table.amount(row, c.col).cents(), buf)), out);
                break;
            case FieldType::Date:
                formatDate(m_table.date(row, c.col), buf);
                put(c, std::string_view(buf, 10), out);
                break;
            }
            any = true;
        }
        if (any) {
            out += m_endTag;
        } else {
            out.resize(start);
            out += m_emptyTag;
        }
    }

private:
    struct Child
    {
        std::string element, open, close;
        int col = -1;
        FieldType type = FieldType::String;
        bool running = false;
    };

    static void put(const Child& c, std::string_view text, std::string& out)
    {
        out += c.open;
        out += text;
        out += c.close;
    }

    const LedgerTable& m_table;
    const EscapeTable& m_escapes;
    std::string m_startTag, m_endTag, m_emptyTag;
    std::vector<Child> m_children;
};

// One section of the file: its description, its table, its template row and control element,
// and the printer of its rows once it has rows.
struct Section
{
    const SectionSpec* spec;
    LedgerTable* table;
    pugi::xml_node rowNode{};
    pugi::xml_node ctrlNode{};
    std::optional<RowPrinter> printer{};

    [[nodiscard]] bool numbered() const { return *spec->numberElement != '\0'; }
};

AmountSum columnSum(const LedgerTable& t, const char* field)
{
    const int col = fieldForElement(t, field);
    return col < 0 ? 0 : t.amountTotal(col);
}

QString placeholder(int i) { return QStringLiteral("tabulo-rows-%1").arg(i); }

void setControlSum(pugi::xml_node ctrl, const char* element, AmountSum sum)
{
    if (!fitsAmount(sum))
        throw TabuloError(QStringLiteral("Suma kontrolna <%1> nie mieści się w pliku JPK ").arg(QLatin1String(element))
                          + amountFault(sum));
    setAmountAt(ctrl, element, sum);
}

// The header's values into the template, each below its parent path; false when a parent is
// missing (said). The creation time is stamped just before its element is set; fixed elements
// keep the template's text.
bool fillHeader(Workspace& ws, Prompter& prompter, pugi::xml_node root, const GenerateOptions& options)
{
    ElementPaths parents(root, prompter);
    bool stamped = false;
    for (const HeaderFieldSpec& h : ws.document().header) {
        if (h.role == HeaderRole::Fixed)
            continue;
        const pugi::xml_node parent = parents.find(h.parent);
        if (!parent)
            return false;
        if (h.role == HeaderRole::Stamp && !stamped) {
            stampCreationTime(ws, options.now ? options.now() : QDateTime::currentDateTime());
            stamped = true;
        }
        if (h.kind == ControlKind::Date) {
            const auto date = ws.headerDate(h);
            setDateAt(parent, h.element, date && date->isValid() ? dateValueFromQDate(*date) : 0, &prompter);
        } else {
            setTextAt(parent, h.element, headerValue(ws.header(h)), true, &prompter);
        }
    }
    return true;
}

// The sections' template rows, then their control elements; false when any is missing (each
// one said).
bool findSections(pugi::xml_node root, std::vector<Section>& sections, Prompter& prompter)
{
    bool missing = false;
    for (Section& s : sections) {
        s.rowNode = findNodeOrSay(root, s.spec->rowElement, false, prompter);
        missing |= !s.rowNode;
    }
    for (Section& s : sections)
        if (*s.spec->controlElement) {
            s.ctrlNode = findNodeOrSay(root, s.spec->controlElement, false, prompter);
            missing |= !s.ctrlNode;
        }
    return !missing;
}

// A section's control values: its row count and the sums of the stored values.
void setControls(const Section& s, Prompter& prompter)
{
    const std::string count = std::to_string(s.table->rowCount());
    for (const ControlSpec& c : s.spec->controls) {
        switch (c.kind) {
        case ControlSum::RowCount:
            setTextAt(s.ctrlNode, c.element, count, false, &prompter);
            break;
        case ControlSum::Sum:
            setControlSum(s.ctrlNode, c.element, columnSum(*s.table, c.field));
            break;
        }
    }
}

// Each section's template row gives way to a marker where its rows will be streamed, and its
// control values are set; a section without rows leaves neither its row nor its control element.
void prepareSections(pugi::xml_node root, std::vector<Section>& sections, Prompter& prompter)
{
    for (size_t i = 0; i < sections.size(); ++i) {
        Section& s = sections[i];
        if (s.table->rowCount() == 0) {
            root.remove_child(s.spec->rowElement);
            if (*s.spec->controlElement)
                root.remove_child(s.spec->controlElement);
            continue;
        }
        s.printer.emplace(s.rowNode, *s.table, s.numbered());
        s.printer->checkAmounts(s.spec->rowElement);
        root.insert_child_before(pugi::node_comment, s.rowNode)
            .set_value(utf8(placeholder(static_cast<int>(i))).c_str());
        root.remove_child(s.rowNode);
        setControls(s, prompter);
    }
}

} // namespace

std::optional<GenerateStatus> layOutFlat(Workspace& ws, Prompter& prompter, Progress& progress, pugi::xml_node root,
                                         const GenerateOptions& options, std::optional<FinishProgress>& finish,
                                         StreamedRows& out)
{
    auto sections = std::make_shared<std::vector<Section>>();
    sections->reserve(ws.document().sections.size());
    qint64 rows = 0;
    for (const SectionSpec& s : ws.document().sections) {
        sections->push_back(Section{&s, &ws.ledger(s.mapping)});
        rows += sections->back().table->rowCount();
    }
    if (!fillHeader(ws, prompter, root, options) || !findSections(root, *sections, prompter))
        return GenerateStatus::MissingElement;
    progress.start(rows);
    finish.emplace(FinishProgress{progress});
    prepareSections(root, *sections, prompter);

    std::vector<const Section*> streamed;
    for (size_t i = 0; i < sections->size(); ++i) {
        const Section& s = (*sections)[i];
        if (s.table->rowCount() == 0)
            continue;
        if (!s.printer)
            throw TabuloError(
                QStringLiteral("Wewnętrzny błąd wzorca sekcji %1").arg(QLatin1String(s.spec->rowElement)));
        out.markers.push_back(std::string(kIndent) + "<!--" + utf8(placeholder(static_cast<int>(i))) + "-->\n");
        streamed.push_back(&s);
    }
    auto position = std::make_shared<qint64>(0);
    out.fill = [sections, streamed, position, &progress](size_t i, std::string& buf,
                                                          const std::function<void()>& flush) {
        const Section& s = *streamed[i];
        const RowPrinter& printer = *s.printer;
        const qsizetype n = s.table->rowCount();
        for (qsizetype r = 0; r < n; ++r) {
            printer.print(r, r + 1, buf);
            if ((++*position & 1023) == 0)
                progress.step(*position);
            if (buf.size() >= (1u << 20))
                flush();
        }
        progress.step(*position);
    };
    return std::nullopt;
}

} // namespace tabulo::jpk::internal
