#pragma once

#include "core/ledgertable.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>

namespace tabulo {
class Workspace;
class Prompter;
class Progress;
struct DocumentSpec;
} // namespace tabulo

namespace tabulo::jpk {

/// What the generate command needs besides the workspace.
struct GenerateOptions
{
    /// Validates the written file when the request asks for it; it reports its outcome itself and
    /// returns false for an invalid file. Without it the file is reported as created.
    std::function<bool(const QString& fileName)> verify;
    /// The clock of DataWytworzeniaJPK; the local time when empty.
    std::function<QDateTime()> now;
    /// Another template text instead of the built-in one (for checking the command's own errors).
    QString templateOverride;
};

/// How the generate command ended.
enum class GenerateStatus {
    NoFileName,     ///< the request names no file: nothing else happens
    NotReplaced,    ///< an existing file was not to be replaced
    TemplateError,  ///< "Błąd załadowania wzorca XML"
    MissingElement, ///< "Nie odnaleziono <...>" in the template
    FillError,      ///< "Błąd ustawienia danych w JPK"
    SaveError,      ///< "Błąd zapisu JPK do:"; a previous file of that name is untouched
    Written,        ///< written (and found valid when validated)
    Invalid,        ///< written, and the validation found it invalid
};

/// What the generate command is asked for: the file, and whether it is validated once written
/// (through GenerateOptions::verify). The name rule may correct the path: the request then holds
/// the name the file was written under, or would have been.
struct OutputRequest
{
    QString path;
    bool verify = false;
};
/// The request of the workspace's settings: its output file and its verify box.
[[nodiscard]] OutputRequest outputRequest(const Workspace& ws);

/// The generate command (act_Generuj_JPK): writes the header fields and the ledger tables of the
/// books, as their document description lays them out, into the file the request names. An
/// existing file is replaced after the prompter's Yes. The rows are streamed into the file, which
/// replaces a previous one only when complete.
GenerateStatus writeDocument(Workspace& books, OutputRequest& request, Prompter& prompter, Progress& progress,
                             const GenerateOptions& options = {});

/// Why an existing output path must not be replaced: it is (or a symbolic link leads to) a folder,
/// a FIFO, a device or another node that is no regular file. Empty when it may be written.
[[nodiscard]] QString outputFault(const QString& path);

/// The creation time stamp "yyyy-mm-ddThh:nn:ss" (local time, no zone).
[[nodiscard]] QString timeStamp(const QDateTime& when);
/// Writes the current time stamp into the stamped header values (DataWytworzeniaJPK).
void stampCreationTime(Workspace& ws, const QDateTime& when = QDateTime::currentDateTime());

/// The output file name brought into the schema's file-name pattern.
struct FileNameFix
{
    QString path;    ///< folder part + corrected name
    bool changed;    ///< the name (not only its extension) was corrected: the message is due
    QString message; ///< the correction message when changed
};
[[nodiscard]] FileNameFix fileNameRule(const QString& path);
/// Applies the file-name rule to a path, reporting a correction; the corrected path.
[[nodiscard]] QString applyFileNameRule(const QString& path, Prompter& prompter);
/// Applies the file-name rule to the workspace's output file, reporting a correction.
void applyFileNameRule(Workspace& ws, Prompter& prompter);

/// The element text of a table cell (col -1: no such field): empty for null, amounts with two
/// decimals, dates "yyyy-mm-dd", texts and integers as they are. UTF-8, not escaped.
[[nodiscard]] std::string cellXmlText(const LedgerTable& table, qsizetype row, int col);

/// The column of the field named like an element (letter case not significant), or -1.
[[nodiscard]] int fieldForElement(const LedgerTable& table, std::string_view element);

/// Indentation of the written file.
inline constexpr const char* kIndent = "  ";
/// The pugixml output flags of the written file.
[[nodiscard]] unsigned int outputFormat();


} // namespace tabulo::jpk
