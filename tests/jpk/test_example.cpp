#include "clirun.h"
#include "jpktestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo::jpktest;

namespace {

CliRun cli(const QStringList& args) { return runTabuloCli(args); }

const QString kSettings = QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini");
const QString kBooks = QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt");

} // namespace

TEST(Example, MainJobWritesAFileThatValidatesAndLoadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    const CliRun g = cli({"generate", "--settings", kSettings, kBooks, "-o", out});
    ASSERT_EQ(g.code, 0) << g.err.toStdString();
    EXPECT_TRUE(g.err.contains(QStringLiteral("Utworzono plik JPK_KR\n") + out)) << g.err.toStdString();

    const CliRun l = cli({"load", out, "--settings", kSettings});
    EXPECT_EQ(l.code, 0) << l.err.toStdString();
    EXPECT_EQ(l.out.trimmed(), QStringLiteral("Wczytano pozycji ZOiS:33, Dziennik:50, Zapisy:150"));
    const QByteArray xml = readAll(out);
    EXPECT_TRUE(xml.contains("<etd:PelnaNazwa>Meblarnia \"Dębowy Kąt\"; Spółka z ograniczoną odpowiedzialnością"
                             "</etd:PelnaNazwa>"));
    EXPECT_TRUE(xml.contains("<SumaWinien>587284.48</SumaWinien>"));

    // An existing file is kept without --yes; the question is printed and the exit code is 1.
    const CliRun again = cli({"generate", "--settings", kSettings, kBooks, "-o", out});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(u"istnieje, wymienić go na nowy (nadpisać) ? [Nie]")) << again.err.toStdString();
    EXPECT_EQ(readAll(out), xml);

    // The same books through the reader: --jpk writes the same document but for the time stamp.
    const QString second = dir.filePath(QStringLiteral("second.xml"));
    const CliRun j = cli({"generate", "--settings", kSettings, "--jpk", out, "-o", second});
    ASSERT_EQ(j.code, 0) << j.err.toStdString();
    const auto stampless = [](QByteArray b) {
        const qsizetype a = b.indexOf("<DataWytworzeniaJPK>");
        return b.remove(a, b.indexOf("</DataWytworzeniaJPK>") - a);
    };
    EXPECT_EQ(stampless(readAll(second)), stampless(xml));

    const Validation v = validate(out);
    if (!v.ran)
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    EXPECT_TRUE(v.valid) << v.output.toStdString();
}

TEST(Example, RefusedInputsGiveExitCodes)
{
    QTemporaryDir dir;
    EXPECT_EQ(cli({"generate", kBooks}).code, 2);                                            // no settings
    EXPECT_EQ(cli({"generate", "--settings", kSettings}).code, 2);                           // no data
    EXPECT_EQ(cli({"generate", "--settings", kSettings, "--jpk", "x.xml", kBooks}).code, 2); // both routes
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    ASSERT_TRUE(writeAll(bad, "<Faktura/>"));
    const CliRun l = cli({"load", bad});
    EXPECT_EQ(l.code, 1);
    EXPECT_TRUE(l.err.contains(u"Plik XML nie zawiera bloku <JPK>"));
    const CliRun j = cli({"generate", "--settings", kSettings, "--jpk", bad, "-o", dir.filePath("o.xml")});
    EXPECT_EQ(j.code, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("o.xml")));
}

TEST(Example, ValidateAfterWritingUsesTheSchemaFolder)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    const CliRun ok = cli({"generate", "--settings", kSettings, kBooks, "-o", out, "--validate", "--schemas",
                           QStringLiteral(TABULO_SHARED_DIR "/schemas"), "--offline"});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.err.contains(u"zgodna ze schemą XSD")) << ok.err.toStdString();

    // Without a schema file at hand and without the network the program's own copy answers.
    const CliRun builtIn = cli({"generate", "--settings", kSettings, kBooks, "-o", out, "--yes", "--validate",
                                "--schemas", dir.path(), "--offline"});
    EXPECT_EQ(builtIn.code, 0) << builtIn.err.toStdString();
    EXPECT_TRUE(builtIn.err.contains(u"; schemat wbudowany w program)")) << builtIn.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out));
}
