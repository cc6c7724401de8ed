#include "cli/options.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tabulo::cli::Options;

TEST(CliOptions, ParsesFlagsValuesAndPositionals)
{
    QString settings, output, common;
    bool yes = false, given = false;
    Options o;
    o.value({"--settings"}, &settings);
    o.value({"-o", "--output"}, &output, &given);
    o.flag({"--yes"}, &yes);
    o.positional(&common);
    EXPECT_FALSE(o.parse({"--settings", "a.ini", "dane.txt", "--output", "x.xml", "--yes"}));
    EXPECT_EQ(settings, "a.ini");
    EXPECT_EQ(common, "dane.txt");
    EXPECT_EQ(output, "x.xml");
    EXPECT_TRUE(given);
    EXPECT_TRUE(yes);

    // The first argument that does not fit is returned.
    const struct
    {
        QStringList args;
        QString bad;
    } refused[] = {{{"--nieznana"}, "--nieznana"}, {{"--settings"}, "--settings"}, {{"-o", ""}, "-o"},
                   {{"a.txt", "b.txt"}, "b.txt"}};
    for (const auto& r : refused) {
        Options p;
        QString s, out, pos;
        p.value({"--settings"}, &s);
        p.value({"-o"}, &out);
        p.positional(&pos);
        EXPECT_EQ(p.parse(r.args).value_or(QString()), r.bad) << r.args.join(u' ').toStdString();
    }
}

namespace {
int runCli(const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}
} // namespace

TEST(CliCommands, ValidateAndUsageExitCodes)
{
    const QString schemas = QStringLiteral(TABULO_SHARED_DIR "/schemas");
    const QString sample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml");
    QTemporaryDir dir;
    const QString broken = dir.filePath("zly.xml");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QFile in(sample);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray xml = in.readAll();
    xml.replace("<KodUrzedu>", "<KodUrzedu>X"); // not an office code any more
    f.write(xml);
    f.close();

    QString err;
    EXPECT_EQ(runCli({"validate", sample, "--schemas", schemas, "--offline"}, &err), 0) << err.toStdString();
    EXPECT_EQ(runCli({"validate", broken, "--schemas", schemas, "--offline"}, &err), 1);
    EXPECT_TRUE(err.contains(u"KodUrzedu")) << err.toStdString();
    EXPECT_EQ(runCli({"validate", sample, "--method", "dom"}), 2);
    EXPECT_EQ(runCli({"validate"}), 2);
    EXPECT_EQ(runCli({"nieznane"}, &err), 2);
    EXPECT_TRUE(err.contains(u"Nieznane polecenie: nieznane"));
    EXPECT_EQ(runCli({"--help"}), 0);
    EXPECT_EQ(runCli({"schema", "--schemas", schemas}), 0);
}
