#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of the built tabulo-cli: its exit code (-1 when it did not end normally) and what it
// printed.
struct CliRun
{
    int code = -1;
    QByteArray rawOut; // standard output as bytes
    QString out;       // the same as UTF-8 text
    QString err;
};

inline CliRun runTabuloCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), args);
    CliRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.rawOut = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.rawOut);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
