#pragma once

// Checks a file against the official JPK_KR_PD(1) schema set with xmllint, offline, through the
// set's catalog: the tests' independent judge of what the program writes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace tabulo::testing {

/// The official JPK_KR_PD(1) schema set beside the work tree.
inline QString pdSchemaDir() { return QStringLiteral(TABULO_SHARED_DIR "/schemas/jpk_kr_pd"); }

struct Lint
{
    bool valid = false;
    bool available = true; ///< false where xmllint cannot be run (a Windows build under Wine)
    QString output;        ///< xmllint's own words
};

/// xmllint --nonet --schema over the file.
inline Lint xmllint(const QString& file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XML_CATALOG_FILES"), pdSchemaDir() + QStringLiteral("/catalog.xml"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"),
            {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
             pdSchemaDir() + QStringLiteral("/Schemat_JPK_KR_PD(1)_v1-1.xsd"), file});
    Lint l;
    if (!p.waitForStarted(120000)) {
        l.available = false;
        return l;
    }
    if (!p.waitForFinished(120000))
        return l;
    l.output = QString::fromUtf8(p.readAll());
    l.valid = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return l;
}

} // namespace tabulo::testing

// The file is valid by the official JPK_KR_PD(1) schema, where xmllint can judge it. The Windows
// build's files are compared with the Linux build's byte for byte instead.
#define EXPECT_PD_SCHEMA_VALID(file)                                                                   \
    do {                                                                                               \
        const tabulo::testing::Lint lint_ = tabulo::testing::xmllint(file);                            \
        if (lint_.available) {                                                                         \
            EXPECT_TRUE(lint_.valid) << lint_.output.toStdString();                                    \
        }                                                                                              \
    } while (false)
