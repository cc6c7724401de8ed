#pragma once

// What the writers of the document types share: the escaping of table text, the thread that
// writes the buffers, the template and the questions before a file is replaced. Only the
// writers include it.

#include "writer.h"

#include "core/ledgertable.h"

#include "core/codepage.h"
#include "core/prompter.h"

#include <QSaveFile>
#include <algorithm>
#include <array>
#include <QString>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo::jpk {

namespace internal {

// The escaped UTF-8 form of each byte of a table's text, as pugixml prints element text with the
// output flags used here: markup characters as entities, control characters left out. Windows-1250
// bytes become UTF-8 on the way; UTF-8 bytes from 0x80 up go out as they are.
struct EscapeTable
{
    std::array<std::array<char, 7>, 256> bytes{}; // length in [6]
    std::array<bool, 256> plain{};

    explicit EscapeTable(CellText text)
    {
        for (int b = 0; b < 256; ++b) {
            std::string s;
            if (b == '&')
                s = "&amp;";
            else if (b == '<')
                s = "&lt;";
            else if (b == '>')
                s = "&gt;";
            else if (b < 32 && b != '\t' && b != '\n' && b != '\r')
                s.clear();
            else if (text == CellText::Utf8)
                s.push_back(static_cast<char>(b));
            else
                cp1250::appendUtf8(std::string_view(reinterpret_cast<const char*>(&b), 1), s);
            auto& slot = bytes[static_cast<size_t>(b)];
            std::copy(s.begin(), s.end(), slot.begin());
            slot[6] = static_cast<char>(s.size());
            plain[static_cast<size_t>(b)] = s.size() == 1 && s[0] == static_cast<char>(b);
        }
    }

    void append(std::string_view text, std::string& out) const
    {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* run = p;
            while (p < end && plain[static_cast<unsigned char>(*p)])
                ++p;
            out.append(run, static_cast<size_t>(p - run));
            if (p < end) {
                const auto& slot = bytes[static_cast<unsigned char>(*p)];
                out.append(slot.data(), static_cast<size_t>(slot[6]));
                ++p;
            }
        }
    }
};

/// The escape table of a table's text.
[[nodiscard]] const EscapeTable& escapes(CellText text);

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
std::optional<GenerateStatus> confirmFileName(const QString& fileName, Prompter& prompter, const char* document);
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

/// A document's rows laid out in its filled template: the marker lines that stand in the rows'
/// place, in the order the template holds them, and what streams the rows of marker i.
struct StreamedRows
{
    std::vector<std::string> markers;
    std::function<void(size_t, std::string&, const std::function<void()>&)> fill;
};

/// Fills the template's header, sets the control elements and puts a marker in place of each
/// section's rows, starting the progress (finish set) once the rows are counted. A status (said)
/// when a step stops the command; throws for values the file cannot take.
using LayOut = std::optional<GenerateStatus> (*)(Workspace& ws, Prompter& prompter, Progress& progress,
                                                 pugi::xml_node root, const GenerateOptions& options,
                                                 std::optional<FinishProgress>& finish, StreamedRows& out);
/// Flat sections, each row a copy of the template's (JPK_KR(1)).
std::optional<GenerateStatus> layOutFlat(Workspace& ws, Prompter& prompter, Progress& progress, pugi::xml_node root,
                                         const GenerateOptions& options, std::optional<FinishProgress>& finish,
                                         StreamedRows& out);
/// Sections by the body order, in wrappers, rows nested in their parent's (JPK_KR_PD).
std::optional<GenerateStatus> layOutNested(Workspace& ws, Prompter& prompter, Progress& progress,
                                           pugi::xml_node root, const GenerateOptions& options,
                                           std::optional<FinishProgress>& finish, StreamedRows& out);

} // namespace internal
} // namespace tabulo::jpk
