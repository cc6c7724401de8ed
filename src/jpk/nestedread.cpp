// The reader of documents laid out by their body order (JPK_KR_PD): a section's rows may stand
// in a wrapper element and take their element's name from a header variant (ZOiS7), and a
// section's rows may nest in the rows of another (the postings in their journal entry).

#include "readerinternal.h"

#include "xml/piecereader.h"
#include "xml/qzxml.h"
#include "rowreader.h"

#include "core/documentstructure.h"
#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tabulo::jpk::internal {

using namespace tabulo::xml;

namespace {

bool isElement(pugi::xml_node n) { return n.type() == pugi::node_element; }

// One section as the file lays it out, with the reader of its rows.
struct NestedSection
{
    const SectionSpec* spec;
    SectionReader* reader;
    std::string_view row;                 // the row element
    std::string_view wrapper;             // the element around the rows; empty for none
    std::vector<NestedSection*> children; // sections whose rows nest in its rows
    int keyCol = -1;                      // its field the children's join field takes
    int joinCol = -1;                     // the field holding the parent row's key
    std::vector<pugi::xml_node> unread;   // a row's children without a field
};

// The rows of the sections, taken from the children of the document element as the file
// streams by. A wrapped section's rows are the wrapper's children named after the row element
// and a variant number; the variant is that of the first row, and a row of another variant stops
// the section.
class NestedRows : public PieceHandler
{
public:
    NestedRows(const DocumentSpec& document, std::span<SectionReader> readers, bool zeroNull)
        : m_zeroNull(zeroNull)
    {
        m_sections.reserve(document.sections.size());
        for (size_t i = 0; i < document.sections.size(); ++i)
            m_sections.push_back({&document.sections[i], &readers[i], document.sections[i].rowElement,
                                  document.sections[i].wrapperElement, {}, -1, -1, {}});
        for (NestedSection& child : m_sections) {
            if (!*child.spec->parentSection)
                continue;
            for (NestedSection& parent : m_sections)
                if (std::strcmp(parent.spec->rowElement, child.spec->parentSection) == 0) {
                    parent.children.push_back(&child);
                    parent.keyCol = parent.reader->target.fieldIndex(q(child.spec->parentKey));
                    child.joinCol = child.reader->target.fieldIndex(q(child.spec->joinField));
                }
        }
    }

    bool child(pugi::xml_node c, std::uint64_t pieceStart) override
    {
        if (!isElement(c))
            return false;
        const std::string_view name = localNodeName(c);
        for (NestedSection& s : m_sections) {
            if (*s.spec->parentSection) {
                // A row outside the rows it belongs in (a posting outside any entry) is read
                // without its parent's key, and said, rather than left out.
                if (name != s.row)
                    continue;
                start(s, pieceStart);
                readRow(s, c);
                if (s.reader->error.isEmpty() && s.reader->staged) {
                    LedgerTable& t = *s.reader->staged;
                    t.noteValueProblem(ValueProblem{ValueProblem::Kind::Outside, s.joinCol, t.rowCount() - 1,
                                                    q(s.spec->parentSection), {}, 0});
                }
                return true;
            }
            if (!s.wrapper.empty()) {
                if (name != s.wrapper)
                    continue;
                start(s, pieceStart);
                for (pugi::xml_node r = c.first_child(); r; r = r.next_sibling())
                    if (isElement(r) && isRowOf(s, localNodeName(r)))
                        readRow(s, r);
                return true;
            }
            if (name == s.row) {
                start(s, pieceStart);
                readRow(s, c);
                return true;
            }
        }
        return false;
    }

    void pieceRead(std::uint64_t end, std::uint64_t size) override
    {
        for (NestedSection& s : m_sections)
            if (s.reader->staged)
                s.reader->makeRoom(end, size);
    }

    /// The variant the rows of a section named, if any.
    [[nodiscard]] std::optional<int> variant(const SectionSpec& s) const
    {
        for (const Variant& v : m_variants)
            if (v.section == &s)
                return v.number;
        return std::nullopt;
    }

private:
    struct Variant
    {
        const SectionSpec* section;
        int number;
        std::string row;
    };

    void start(NestedSection& s, std::uint64_t pieceStart)
    {
        if (s.reader->staged)
            return;
        s.reader->runStart = pieceStart;
        s.reader->begin(m_zeroNull);
        for (NestedSection* c : s.children)
            start(*c, pieceStart);
    }

    // A row element of a wrapped section: the row element itself, or with a variant, the row
    // element and a number. The first row sets the variant; a row of another stops the section.
    bool isRowOf(NestedSection& s, std::string_view name)
    {
        const std::string_view stem = s.row;
        if (!*s.spec->rowVariant)
            return name == stem;
        if (name.size() <= stem.size() || name.substr(0, stem.size()) != stem)
            return false;
        const std::string_view digits = name.substr(stem.size());
        int number = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            return false;
        for (const Variant& v : m_variants)
            if (v.section == s.spec) {
                if (v.row != name && s.reader->error.isEmpty())
                    s.reader->error = QStringLiteral("Wiersze <%1> i <%2> w jednym pliku: dokument ma jeden wariant %3")
                                          .arg(q(v.row), q(name), q(s.spec->rowElement));
                return true;
            }
        m_variants.push_back({s.spec, number, std::string(name)});
        return true;
    }

    void readRow(NestedSection& s, pugi::xml_node row, int joinCol = -1, std::string_view join = {})
    {
        SectionReader& r = *s.reader;
        if (!r.error.isEmpty())
            return;
        s.unread.clear();
        r.read(row, joinCol, join, s.children.empty() ? nullptr : &s.unread);
        if (s.unread.empty() || !r.error.isEmpty())
            return;
        // The nested rows take the key of the row just read: copied, as the parent's column may
        // grow while they are read.
        const LedgerTable& t = *r.staged;
        m_key.assign(s.keyCol < 0 ? std::string_view() : t.stringBytes(t.rowCount() - 1, s.keyCol));
        for (NestedSection* c : s.children)
            for (const pugi::xml_node n : s.unread)
                if (localNodeName(n) == c->row)
                    readRow(*c, n, c->joinCol, m_key);
    }

    std::vector<NestedSection> m_sections;
    std::vector<Variant> m_variants;
    std::string m_key;
    bool m_zeroNull;
};

// The form of a header choice present in the file: the choice parent's first element.
pugi::xml_node formIn(pugi::xml_node parent, const HeaderChoiceSpec& choice)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (isElement(c)) {
            const std::string_view name = localNodeName(c);
            for (const ChoiceFormSpec& f : choice.forms)
                if (name == f.element)
                    return c;
            return {};
        }
    return {};
}

const HeaderChoiceSpec* choiceOf(const DocumentSpec& document, const HeaderFieldSpec& h)
{
    for (const HeaderChoiceSpec& c : document.choices)
        if (std::strcmp(c.parent, h.parent) == 0)
            return &c;
    return nullptr;
}

// Whether the form lets the element out: a child not in the form is never there.
bool optionalIn(pugi::xml_node form, const HeaderChoiceSpec& choice, const char* element)
{
    for (const ChoiceFormSpec& f : choice.forms)
        if (form && localNodeName(form) == f.element)
            for (const ChoiceFormSpec::Child& c : f.children)
                if (std::strcmp(c.element, element) == 0)
                    return c.optional;
    return true;
}

// The header into the workspace's boxes: a field in a choice from the form the file holds, a
// check box checked by "1" or "true"; the variant fields are set by the rows. Each parent is
// sought, and said when missing, once; an element the document needs is said when missing.
bool readPdHeader(Workspace& ws, Prompter& prompter, pugi::xml_node root, int& values)
{
    const DocumentSpec& document = ws.document();
    ElementPaths parents(root, prompter);
    if (!systemCodeMatches(document, parents, prompter))
        return false;
    std::string scratch;
    for (const HeaderFieldSpec& h : document.header) {
        if (h.role == HeaderRole::Fixed || h.role == HeaderRole::Variant)
            continue;
        pugi::xml_node parent = parents.find(h.parent);
        bool optional = h.optional;
        if (const HeaderChoiceSpec* choice = choiceOf(document, h)) {
            parent = parent ? formIn(parent, *choice) : pugi::xml_node();
            optional = optionalIn(parent, *choice, h.element);
        } else if (!parent) {
            continue;
        }
        const pugi::xml_node e = parent ? findChildNode(parent, h.element) : pugi::xml_node();
        if (!e && parent && h.sayMissing && !optional)
            prompter.message(QStringLiteral("Nie odnaleziono <%1>").arg(q(h.element)));
        const std::string_view text = e ? nodeTextIn(e, scratch) : std::string_view();
        if (h.kind == ControlKind::Check) {
            const std::string_view v = xmlTrimmed(text);
            const bool on = v == "1" || v == "true";
            values += on;
            ws.setHeaderChecked(h, on);
        } else if (h.kind == ControlKind::Date) {
            const DateValue v = textToDate(xmlTrimmed(text));
            values += v != 0;
            ws.setHeaderDate(h, v == 0 ? std::nullopt : std::optional<QDate>(qdateFromDateValue(v)));
        } else {
            values += !text.empty();
            ws.setHeader(h, q(text));
        }
    }
    return true;
}

// A control value of the file against the rows read; a difference is said, the rows kept as read.
void compareControls(const DocumentSpec& document, pugi::xml_node root, std::span<SectionReader> readers,
                     Prompter& prompter)
{
    const pugi::xml_node ctrl = *document.controlElement ? findChildNode(root, document.controlElement) : pugi::xml_node();
    if (!ctrl)
        return;
    for (const DocumentControlSpec& c : document.controls) {
        const pugi::xml_node e = findChildNode(ctrl, c.element);
        size_t i = 0;
        while (i < document.sections.size() && document.sections[i].mapping != c.section)
            ++i;
        if (!e || i == document.sections.size())
            continue;
        const std::string_view text = xmlTrimmed(nodeText(e));
        const LedgerTable* t = readers[i].staged.get();
        const qsizetype rows = t ? t->rowCount() : 0;
        std::string computed;
        bool differs = false;
        if (c.kind == ControlSum::RowCount) {
            computed = std::to_string(rows);
            differs = text != computed;
        } else {
            const int col = t ? t->fieldIndex(q(c.field)) : -1;
            const AmountSum sum = col >= 0 ? t->amountTotal(col) : 0;
            computed = amountText(sum);
            Amount inFile;
            const AmountRead read = textToAmount(text, inFile);
            differs = (read != AmountRead::Exact && read != AmountRead::Rounded) || AmountSum{inFile.cents()} != sum;
        }
        if (differs)
            prompter.message(QStringLiteral("Suma kontrolna <%1> w pliku (%2) nie zgadza się z wczytanymi wierszami (%3)")
                                 .arg(q(c.element), q(text), q(computed)));
    }
}

} // namespace

std::optional<LoadStatus> loadNested(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n,
                                     Progress* progress, Taken& taken)
{
    const DocumentSpec& document = ws.document();
    const bool zeroNull = ws.checked(Setting::ZeroAmountIsEmpty);
    std::vector<SectionReader> readers = sectionReaders(ws, n);

    // The rows go into tables of their own while the file streams by: nothing of the workspace
    // changes until the whole file has been read and parsed.
    NestedRows rows(document, readers, zeroNull);
    StreamedDocument file(fileName, rows, progress);
    if (const std::optional<LoadStatus> failed = file.read(document, prompter))
        return *failed;
    const pugi::xml_node root = file.root();
    if (!readPdHeader(ws, prompter, root, n.naglowek))
        return LoadStatus::WrongSystem;
    for (const SectionSpec& s : document.sections)
        if (const std::optional<int> v = rows.variant(s))
            if (const HeaderFieldSpec* h = document.headerByElement(q(s.rowVariant)))
                ws.setHeader(*h, QString::number(*v));
    compareControls(document, root, readers, prompter);

    // The sections in their order; a value that could not be read stops the load there, the rows
    // before it kept.
    for (SectionReader& s : readers) {
        s.count = 0;
        if (!s.append)
            s.target.clear();
        if (!s.staged)
            continue;
        try {
            s.target.appendRows(*s.staged);
        } catch (const std::bad_alloc&) {
            prompter.error(kOutOfMemory);
            taken.all = false;
            break;
        }
        s.count = s.rows;
        for (const auto& c : s.reader->cuts())
            prompter.message(s.reader->cutMessage(c));
        taken.cut += s.reader->cuts().size();
        taken.replaced += s.reader->replaced();
        if (!s.error.isEmpty()) {
            prompter.error(s.error);
            taken.all = false;
            break;
        }
    }
    return std::nullopt;
}

} // namespace tabulo::jpk::internal
