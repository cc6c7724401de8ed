// Helpers shared by the fuzz targets.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace tabulo::fuzz {

/// The fuzzer's bytes as a Qt array without a copy.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

/// Qt's own warnings would flood the fuzzer's output.
inline void quietQt()
{
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)done;
}

/// One scratch file per process (in memory when /dev/shm is there), rewritten for every input,
/// for the readers that take a file name; removed when the process ends normally.
inline QString scratchFile(const QByteArray& content)
{
    static const QString path = [] {
        const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return QStringLiteral("%1/tabulo-fuzz-%2").arg(dir).arg(getpid());
    }();
    static const bool cleanup = [] { return std::atexit([] { QFile::remove(path); }) == 0; }();
    (void)cleanup;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write the scratch file");
    return path;
}

} // namespace tabulo::fuzz
