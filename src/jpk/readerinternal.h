#pragma once

// What the readers of the document types share. Only the readers include it.

#include "reader.h"

#include <QString>

namespace tabulo {
struct DocumentSpec;
} // namespace tabulo

namespace tabulo::jpk {
class ElementPaths;
} // namespace tabulo::jpk

namespace tabulo::jpk::internal {

/// False, said, when the form's system code in the file is not the document's.
bool systemCodeMatches(const DocumentSpec& document, ElementPaths& parents, Prompter& prompter);
/// The counts of JPK_KR's own sections under their names.
void nameCounts(LoadCounts& n, const DocumentSpec& document);
/// "Wczytano pozycji ..." with the rows per section and what the tables changed.
[[nodiscard]] QString loadedMessage(const DocumentSpec& document, const LoadCounts& n, size_t cut, size_t replaced);

/// The load of a document laid out by its body order (JPK_KR_PD): rows in a wrapper, rows nested
/// in their parent's rows. n has a zero per section.
LoadStatus loadNested(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts& n, Progress* progress);

} // namespace tabulo::jpk::internal
