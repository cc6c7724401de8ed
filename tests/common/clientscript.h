#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Client applications for the import through a client application: small scripts started as
// programs, bash scripts with a "#!" line on Linux and batch files (run by cmd.exe) on Windows.
// Each records its arguments, one a line, in "args.txt" beside itself, then runs its body
// ($plik, or %plik% in a batch file, holds the exchange file named by "-plik:").

// A client's body in both languages.
struct ClientBody
{
    QByteArray sh;
    QByteArray cmd;
};

// Ends at once, writing nothing.
inline ClientBody clientExits() { return {"exit 0", "exit /b 0"}; }
// Writes "ok" into the exchange file.
inline ClientBody clientWritesOk() { return {"echo ok > \"$plik\"", "echo ok> \"%plik%\""}; }
// Puts an empty exchange file.
inline ClientBody clientWritesNothing() { return {": > \"$plik\"", "type nul > \"%plik%\""}; }
// Copies file to the exchange file, after a line on its standard output.
inline ClientBody clientCopies(const QString& file)
{
    return {"echo \"klient pracuje\"\ncp '" + file.toUtf8() + "' \"$plik\"",
            "echo klient pracuje\r\ncopy /y \"" + QDir::toNativeSeparators(file).toUtf8() + "\" \"%plik%\" > nul"};
}

// The name of a client script in dir: "<base>.sh", or "<base>.cmd" on Windows.
inline QString clientScriptPath(const QString& dir, const QString& base)
{
#ifdef Q_OS_WIN
    return QDir(dir).filePath(base + QStringLiteral(".cmd"));
#else
    return QDir(dir).filePath(base + QStringLiteral(".sh"));
#endif
}

inline bool writeClientScript(const QString& path, const ClientBody& body, bool runnable = true)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
#ifdef Q_OS_WIN
    Q_UNUSED(runnable)
    f.write("@echo off\r\n"
            "setlocal EnableExtensions DisableDelayedExpansion\r\n"
            "set \"here=%~dp0\"\r\n"
            "type nul > \"%here%args.txt\"\r\n"
            "set \"plik=\"\r\n"
            ":next\r\n"
            "if \"%~1\"==\"\" goto body\r\n"
            "set \"arg=%~1\"\r\n"
            ">> \"%here%args.txt\" echo %~1\r\n"
            "if \"%arg:~0,6%\"==\"-plik:\" set \"plik=%arg:~6%\"\r\n"
            "shift\r\n"
            "goto next\r\n"
            ":body\r\n");
    f.write(body.cmd);
    f.write("\r\n");
    return true;
#else
    f.write("#!/bin/bash\n"
            "here=\"$(dirname \"$0\")\"\n"
            ": > \"$here/args.txt\"\n"
            "plik=\n"
            "for a in \"$@\"; do\n"
            "  printf '%s\\n' \"$a\" >> \"$here/args.txt\"\n"
            "  case \"$a\" in -plik:*) plik=\"${a#-plik:}\";; esac\n"
            "done\n");
    f.write(body.sh);
    f.write("\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (runnable)
        p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return f.setPermissions(p);
#endif
}

// The arguments the last client run recorded beside its script.
inline QStringList clientArgumentsSeen(const QString& scriptDir)
{
    QFile f(scriptDir + QStringLiteral("/args.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no args.txt>")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}
