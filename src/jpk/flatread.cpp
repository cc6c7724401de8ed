// The load of a document of flat sections (JPK_KR(1)): the header through its paths, each
// section's rows a run of the document element's children.

#include "reader.h"

#include "xml/piecereader.h"
#include "xml/qzxml.h"
#include "readerinternal.h"
#include "rowreader.h"

#include "core/error.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QStringList>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tabulo::jpk::internal {

using namespace tabulo::xml;

namespace {

// The rows of the sections, taken from the children of the document element as the file
// streams by: each section's run starts at its first row and ends at the first other element.
class SectionRuns : public PieceHandler
{
public:
    SectionRuns(std::span<SectionReader> sections, bool zeroNull) : m_sections(sections), m_zeroNull(zeroNull) {}

    bool child(pugi::xml_node c, std::uint64_t pieceStart) override
    {
        bool isRow = false;
        for (SectionReader& s : m_sections) {
            if (s.run == SectionReader::Run::NotFound && nameMatches(nodeName(c), s.row)) {
                s.run = SectionReader::Run::Open;
                s.runName = nodeName(c);
                s.runStart = pieceStart;
                s.begin(m_zeroNull);
                s.read(c);
                isRow = true;
            } else if (s.run == SectionReader::Run::Open) {
                // Comments and processing instructions between rows belong to no row.
                if (c.type() == pugi::node_comment || c.type() == pugi::node_pi)
                    continue;
                if (nodeName(c) == s.runName) {
                    s.read(c);
                    isRow = true;
                } else {
                    s.run = SectionReader::Run::Ended;
                }
            }
        }
        return isRow;
    }

    void pieceRead(std::uint64_t end, std::uint64_t size) override
    {
        for (SectionReader& s : m_sections)
            if (s.run == SectionReader::Run::Open)
                s.makeRoom(end, size);
    }

private:
    std::span<SectionReader> m_sections;
    bool m_zeroNull;
};

// The header, unless its form is not the document's; the edit boxes given a value are counted.
// Each field's parent is sought, and said when missing, once.
bool readHeader(Workspace& ws, Prompter& prompter, pugi::xml_node root, int& values)
{
    const DocumentSpec& document = ws.document();
    ElementPaths parents(root, prompter);
    if (!internal::systemCodeMatches(document, parents, prompter))
        return false;
    for (const HeaderFieldSpec& h : document.header) {
        if (h.role == HeaderRole::Fixed)
            continue;
        const pugi::xml_node parent = parents.find(h.parent);
        if (!parent)
            continue;
        if (h.kind == ControlKind::Date) {
            const DateValue v = dateAtPath(parent, h.element);
            values += v != 0;
            ws.setHeaderDate(h, v == 0 ? std::nullopt : std::optional<QDate>(qdateFromDateValue(v)));
        } else {
            const QString value = h.sayMissing ? textAtPath(parent, h.element, {}, false, &prompter)
                                               : textAtPath(parent, h.element);
            values += !value.isEmpty();
            ws.setHeader(h, value);
        }
    }
    return true;
}

// The sections' rows into the workspace's tables, in their order; a value that cannot be read
// stops the load there, keeping the rows before it. Rows not among the document element's
// children are sought in the whole document. Returns false when stopped.
bool takeSections(Prompter& prompter, pugi::xml_node root, std::span<SectionReader> sections,
                  bool zeroNull, size_t& cut, size_t& replaced)
{
    const auto nextRow = [](pugi::xml_node r) {
        pugi::xml_node k = r.next_sibling();
        while (k && (k.type() == pugi::node_comment || k.type() == pugi::node_pi))
            k = k.next_sibling();
        return k;
    };
    for (SectionReader& s : sections) {
        s.count = 0;
        if (!s.append)
            s.target.clear();
        if (s.run == SectionReader::Run::NotFound) {
            // No child of the document element is a row: the first one deeper down starts the run.
            if (const pugi::xml_node first = findNode(root, s.row, false)) {
                s.begin(zeroNull);
                for (pugi::xml_node row = first; row && nodeName(row) == nodeName(first) && s.error.isEmpty();
                     row = nextRow(row))
                    s.read(row);
            }
        }
        if (!s.staged)
            continue;
        try {
            s.target.appendRows(*s.staged);
        } catch (const std::bad_alloc&) {
            prompter.error(kOutOfMemory);
            return false;
        }
        s.count = s.rows;
        for (const auto& c : s.reader->cuts())
            prompter.message(s.reader->cutMessage(c));
        if (!s.error.isEmpty()) {
            prompter.error(s.error);
            return false;
        }
        cut += s.reader->cuts().size();
        replaced += s.reader->replaced();
    }
    return true;
}

} // namespace

std::optional<LoadStatus> loadFlat(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n,
                                   Progress* progress, Taken& taken)
{
    const DocumentSpec& document = ws.document();
    const bool zeroNull = ws.checked(Setting::ZeroAmountIsEmpty);
    std::vector<SectionReader> sections = sectionReaders(ws, n);

    // The rows go into tables of their own while the file streams by: nothing of the workspace
    // changes until the whole file has been read and parsed.
    SectionRuns runs(sections, zeroNull);
    StreamedDocument file(fileName, runs, progress);
    if (const std::optional<LoadStatus> failed = file.read(document, prompter))
        return *failed;
    const pugi::xml_node root = file.root();
    if (!readHeader(ws, prompter, root, n.naglowek))
        return LoadStatus::WrongSystem;
    taken.all = takeSections(prompter, root, sections, zeroNull, taken.cut, taken.replaced);
    return std::nullopt;
}

} // namespace tabulo::jpk::internal
