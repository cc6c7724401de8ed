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

/// The load of a document of flat sections (JPK_KR(1)). n has a zero per section.
LoadStatus loadFlat(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n, Progress* progress);
/// The load of a document laid out by its body order (JPK_KR_PD): rows in a wrapper, rows nested
/// in their parent's rows. n has a zero per section.
LoadStatus loadNested(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n, Progress* progress);

} // namespace tabulo::jpk::internal
