#pragma once

#include <QFile>
#include <QString>

// Client applications for the import through a client application: small bash scripts with a
// "#!" line, started as programs. Each records its arguments, one a line, in "args.txt" beside
// itself, then runs its body ($plik holds the exchange file named by "-plik:").
inline bool writeClientScript(const QString& path, const QByteArray& body, bool runnable = true)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write("#!/bin/bash\n"
            "here=\"$(dirname \"$0\")\"\n"
            ": > \"$here/args.txt\"\n"
            "plik=\n"
            "for a in \"$@\"; do\n"
            "  printf '%s\\n' \"$a\" >> \"$here/args.txt\"\n"
            "  case \"$a\" in -plik:*) plik=\"${a#-plik:}\";; esac\n"
            "done\n");
    f.write(body);
    f.write("\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (runnable)
        p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return f.setPermissions(p);
}

// The arguments the last client run recorded beside its script.
inline QStringList clientArgumentsSeen(const QString& scriptDir)
{
    QFile f(scriptDir + QStringLiteral("/args.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no args.txt>")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}
