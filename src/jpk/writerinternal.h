#pragma once

// What the writers of the document types share: the escaping of table text, the thread that
// writes the buffers, the template and the questions before a file is replaced. Only the
// writers include it.

#include "writer.h"

#include "core/ledgertable.h"

#include "core/prompter.h"

#include <QSaveFile>
#include <QString>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo::jpk {

/// The JPK_KR_PD writer behind generateJpk, for a document laid out by its body order.
GenerateStatus generateJpkPd(Workspace& ws, Prompter& prompter, Progress& progress, const GenerateOptions& options);

namespace internal {

/// A pugixml writer appending to a string.
struct StringWriter : pugi::xml_writer
{
    std::string& out;
    explicit StringWriter(std::string& s) : out(s) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

/// Appends a table's text as escaped UTF-8 element text, as pugixml would print it.
void appendEscaped(CellText text, std::string_view bytes, std::string& out);

/// The explanation that follows an amount (fitsAmount false) that does not fit the file.
[[nodiscard]] QString amountFault(AmountSum cents);
/// A QString as UTF-8 bytes.
[[nodiscard]] std::string utf8(const QString& s);
/// A header value as the file holds it, control characters left out.
[[nodiscard]] std::string headerValue(const QString& s);
/// Why a file could not be opened for writing.
[[nodiscard]] QString openFailure(const QString& name, const QString& reason);
/// The system's reason for a failed write.
[[nodiscard]] QString writeFailure(const QSaveFile& file);
/// What stopped a step, in the user's words; called in a catch block.
[[nodiscard]] QString failureText();

/// A refused output path (a FIFO, a device), said.
bool refused(const QString& name, Prompter& prompter);
/// No file of the name, or a Yes to replacing it.
bool mayReplace(const QString& name, Prompter& prompter, const char* document = "JPK_KR (1)");
/// A file name, and a Yes before an existing file is replaced; nothing when the command goes on.
std::optional<GenerateStatus> confirmFileName(Workspace& ws, Prompter& prompter,
                                              const char* document = "JPK_KR (1)");
/// The template, declared as UTF-8; false when it does not parse (said).
bool loadTemplate(pugi::xml_document& doc, const QString& text, Prompter& prompter);

/// Writes head into the file with the rows of marker i streamed in by fill(i, buf, flush) in place
/// of the line markers[i] (markers in the order head holds them); fill calls flush when buf has
/// grown. The file replaces a previous one only when complete; a failure throws.
void streamFile(const std::string& head, const std::vector<std::string>& markers, const QString& fileName,
                const std::function<void(size_t, std::string&, const std::function<void()>&)>& fill);

/// Finishes the progress when it goes out of scope.
struct FinishProgress
{
    Progress& p;
    ~FinishProgress() { p.finish(); }
};

} // namespace internal
} // namespace tabulo::jpk
