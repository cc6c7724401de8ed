#pragma once

#include "core/settings.h"

#include <QStringList>
#include <QTextStream>

namespace tabulo {
class Workspace;
}
namespace tabulo::schema {
struct SchemaUsed;
}

namespace tabulo::cli {

/// Exit codes of tabulo-cli.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

/// Standard output and error of the command line program.
QTextStream& out();
QTextStream& err();

/// The help: every command's synopsis and what it does.
void printHelp(QTextStream& s);
/// A wrong call of command: the reason, then the command's synopsis, on standard error; returns Usage.
int usage(const char* command, const QString& text);

/// A subcommand: the arguments after its name; returns the exit code.
using Command = int (*)(const QStringList& args);

/// The command of that name; null for none.
[[nodiscard]] Command findCommand(const QString& name);

int runImport(const QStringList& args);
int runGenerate(const QStringList& args);
int runLoad(const QStringList& args);
int runValidate(const QStringList& args);
int runSchema(const QStringList& args);
int runCheck(const QStringList& args);
int runInspect(const QStringList& args);
int runMarkers(const QStringList& args);

/// generate --check: runs the book checks and prints the findings; false when errors were found
/// and not accepted with --yes-errors, so nothing may be written.
bool checkBeforeWriting(const Workspace& ws, bool yesErrors);

/// The amounts rounded and the values not read on the way in, printed on standard error, then
/// `stopped` when they are not accepted; false when there are any and accept (--yes-errors) is not
/// given.
bool acceptValueProblems(const Workspace& ws, bool accept, const char* stopped);

/// Checks the output named by -o before anything is read: an existing folder, FIFO, device or
/// other node that is no regular file is refused (Usage, with a message); Ok otherwise.
int checkOutputOption(const QString& path);

/// Whether a read settings file holds the main section and readable mapping tables; prints why
/// not.
bool settingsUsable(const SettingsFile& settings, const QString& path);

/// --dump: writes the workspace's tables into dir when one was given; false (said) when it failed.
bool dumpIfAsked(const Workspace& ws, const QString& dir);

/// Prints which schema a validation's verdict came from (nothing when no verdict was due).
void nameSchema(const schema::SchemaUsed& used);

} // namespace tabulo::cli
