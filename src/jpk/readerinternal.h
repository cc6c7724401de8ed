#pragma once

// What the readers of the document types share. Only the readers include it.

#include "xml/piecereader.h"
#include "reader.h"
#include "rowreader.h"

#include <QString>
#include <optional>
#include <vector>

namespace tabulo {
struct DocumentSpec;
} // namespace tabulo

namespace tabulo::xml {
class ElementPaths;
} // namespace tabulo::xml

namespace tabulo::jpk::internal {

/// A file streamed through a handler of its rows; the progress is finished when this ends, with
/// the load.
class StreamedDocument
{
public:
    StreamedDocument(const QString& fileName, xml::PieceHandler& handler, Progress* progress)
        : m_pieces(fileName, handler, progress), m_progress(progress)
    {
    }
    ~StreamedDocument();
    StreamedDocument(const StreamedDocument&) = delete;
    StreamedDocument& operator=(const StreamedDocument&) = delete;

    /// Reads the whole file. The load's status, said, when it cannot be read or its document
    /// element is not the document's (with any prefix); nothing when it can be taken.
    [[nodiscard]] std::optional<LoadStatus> read(const DocumentSpec& document, Prompter& prompter);
    /// The document element, once read.
    [[nodiscard]] pugi::xml_node root() { return m_pieces.document().document_element(); }

private:
    xml::PieceReader m_pieces;
    Progress* m_progress;
};

/// A reader of each section's rows into its workspace table, counting into n (a zero per section).
[[nodiscard]] std::vector<SectionReader> sectionReaders(Workspace& ws, LoadCounts& n);

/// False, said, when the form's system code in the file is not the document's.
bool systemCodeMatches(const DocumentSpec& document, xml::ElementPaths& parents, Prompter& prompter);
/// The counts of JPK_KR's own sections under their names.
void nameCounts(LoadCounts& n, const DocumentSpec& document);
/// "Wczytano pozycji ...", with what the tables could not hold as the file had it.
[[nodiscard]] QString loadedMessage(const Workspace& ws, const LoadCounts& n, size_t cut, size_t replaced);

/// How the rows read went into the workspace's tables.
struct Taken
{
    bool all = true;   ///< false: a value that could not be read stopped it, the rows before it kept
    size_t cut = 0;    ///< texts the tables could not hold whole
    size_t replaced = 0; ///< characters the tables' code page has no place for
};

/// The rows of a file read into the workspace's tables (counted into n, a zero per section) by a
/// document's layout; a status when the file is not taken at all (it cannot be read, it is no
/// such document).
using Load = std::optional<LoadStatus> (*)(Workspace& ws, Prompter& prompter, const QString& fileName,
                                           LoadCounts& n, Progress* progress, Taken& taken);
/// The load of a document of flat sections (JPK_KR(1)).
std::optional<LoadStatus> loadFlat(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n,
                                   Progress* progress, Taken& taken);
/// The load of a document laid out by its body order (JPK_KR_PD): rows in a wrapper, rows nested
/// in their parent's rows.
std::optional<LoadStatus> loadNested(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n,
                                     Progress* progress, Taken& taken);

} // namespace tabulo::jpk::internal
