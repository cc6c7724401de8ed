// The rows of a document of flat sections (JPK_KR(1)): each section's rows printed as copies of
// its template row, its control element after them.

#include "writer.h"
#include "rows.h"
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

// Every amount the rows would print must fit the amount type; the first that does not stops the
// generation before anything is written.
void checkAmounts(const SectionPlan& p)
{
    const LedgerTable& t = *p.table;
    for (const Column& c : p.columns) {
        if (c.running || c.col < 0 || c.spec->type != FieldType::Float)
            continue;
        for (qsizetype r = 0; r < t.rowCount(); ++r)
            if (const Amount a = t.amount(r, c.col); !fitsAmount(a.cents()))
                throw TabuloError(QStringLiteral("Kwota <%1> w wierszu %2 sekcji %3 nie mieści się w pliku JPK ")
                                      .arg(QString::fromUtf8(c.spec->element))
                                      .arg(r + 1)
                                      .arg(QLatin1String(p.spec->rowElement))
                                  + amountFault(a.cents()));
    }
}

// One section of the file: its description, its table, its template row and control element,
// and the plan of its rows once it has rows.
struct Section
{
    const SectionSpec* spec;
    LedgerTable* table;
    pugi::xml_node rowNode{};
    pugi::xml_node ctrlNode{};
    std::optional<SectionPlan> plan{};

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
        s.plan.emplace(flatPlan(*s.spec, *s.table));
        checkAmounts(*s.plan);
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
        if (!s.plan)
            throw TabuloError(
                QStringLiteral("Wewnętrzny błąd wzorca sekcji %1").arg(QLatin1String(s.spec->rowElement)));
        out.markers.push_back(std::string(kIndent) + "<!--" + utf8(placeholder(static_cast<int>(i))) + "-->\n");
        streamed.push_back(&s);
    }
    auto printer = std::make_shared<RowPrinter>(progress);
    out.fill = [sections, streamed, printer, &progress](size_t i, std::string& buf,
                                                         const std::function<void()>& flush) {
        const Section& s = *streamed[i];
        printer->setFlush(&flush);
        for (qsizetype r = 0; r < s.table->rowCount(); ++r)
            printer->write(*s.plan, r, buf);
        progress.step(printer->position());
    };
    return std::nullopt;
}

} // namespace tabulo::jpk::internal
