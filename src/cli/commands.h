#pragma once

#include <QStringList>
#include <QTextStream>

namespace tabulo::cli {

/// Exit codes of tabulo-cli.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

/// Standard output and error of the command line program.
QTextStream& out();
QTextStream& err();

/// A subcommand: the arguments after its name; returns the exit code.
using Command = int (*)(const QStringList& args);

int runImport(const QStringList& args);
int runGenerate(const QStringList& args);
int runLoad(const QStringList& args);
int runValidate(const QStringList& args);
int runSchema(const QStringList& args);

} // namespace tabulo::cli
