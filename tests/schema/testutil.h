/*
 * Builds paths to the shared schemas and the test data from directories fixed at compile time, and
 * reads or writes whole files for the schema tests.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace tabulo::schema::test {

inline QString sharedSchemas() { return QStringLiteral(TABULO_SHARED_DIR "/schemas"); }
inline QString sharedSchemaFile() { return sharedSchemas() + QStringLiteral("/Schemat_JPK_KR(1)_v1-0.xsd"); }
inline QString testData(const QString& name) { return QStringLiteral(TABULO_TEST_DATA "/schema/") + name; }

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

} // namespace tabulo::schema::test
