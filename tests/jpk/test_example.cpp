/*
 * Runs the command-line program on the example books and checks what a user would see: exit codes,
 * messages and the written file. The tests go through runTabuloCli and write into a temporary
 * folder of their own, so they share no state. The two tests for whole documents do their own
 * checks first and leave the schema check for last, because it is skipped where xmllint is
 * missing. The expected counts and sums belong to the example books, so a change in those books
 * has to be followed here.
 */
#include "clirun.h"
#include "jpktestutil.h"
#include "pdschemalint.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <pugixml.hpp>
#include <string_view>

using namespace tabulo::jpktest;

namespace {

// Turns an amount text into whole grosze, so that sums can be compared exactly. Rounding is
// needed: 19.99 * 100 comes out just under 1999 in a double, and cutting it off would give 1998.
// Empty text makes std::stod throw, so a caller must know that the element is there.
long long grosze(const char* text) { return std::llround(std::stod(text) * 100); }

} // namespace

TEST(Example, MainJobWritesAFileThatValidatesAndLoadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    const CliRun g = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out});
    ASSERT_EQ(g.code, 0) << g.err.toStdString();
    // The confirmation with the path is expected on the error channel; the load command below
    // gives its counts on standard output.
    EXPECT_TRUE(g.err.contains(QStringLiteral("Utworzono plik JPK_KR\n") + out)) << g.err.toStdString();

    const CliRun l = runTabuloCli({"load", out, "--settings", kKr1ExampleSettings});
    EXPECT_EQ(l.code, 0) << l.err.toStdString();
    EXPECT_EQ(l.out.trimmed(), QStringLiteral("Wczytano pozycji ZOiS:33, Dziennik:50, Zapisy:150"));
    const QByteArray xml = readAll(out);
    // The quotation marks are expected as they are, not as entities, since XML allows them in
    // element text.
    EXPECT_TRUE(xml.contains("<etd:PelnaNazwa>Meblarnia \"Dębowy Kąt\"; Spółka z ograniczoną odpowiedzialnością"
                             "</etd:PelnaNazwa>"));
    EXPECT_TRUE(xml.contains("<SumaWinien>587284.48</SumaWinien>"));

    // An existing file is kept without --yes; the question is printed and the exit code is 1.
    const CliRun again = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(u"istnieje, wymienić go na nowy (nadpisać) ? [Nie]")) << again.err.toStdString();
    // The refusal must leave the file byte for byte as it was.
    EXPECT_EQ(readAll(out), xml);

    // The same books through the reader: --jpk writes the same document but for the time stamp.
    const QString second = dir.filePath(QStringLiteral("second.xml"));
    const CliRun j = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, "--jpk", out, "-o", second});
    ASSERT_EQ(j.code, 0) << j.err.toStdString();
    // Cuts from the opening tag up to the closing one, so the tag and the time go and the closing
    // tag stays. Everything else in the two documents must then be equal.
    const auto stampless = [](QByteArray b) {
        const qsizetype a = b.indexOf("<DataWytworzeniaJPK>");
        return b.remove(a, b.indexOf("</DataWytworzeniaJPK>") - a);
    };
    EXPECT_EQ(stampless(readAll(second)), stampless(xml));

    // Stays at the end because GTEST_SKIP leaves the test: by now the checks above have run, with
    // or without xmllint.
    const Validation v = validate(out);
    if (!v.ran)
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    EXPECT_TRUE(v.valid) << v.output.toStdString();
}

TEST(Example, RefusedInputsGiveExitCodes)
{
    QTemporaryDir dir;
    // Code 2 stands for a command line that cannot be carried out as given; code 1, further down,
    // for a command that was understood but failed on its data.
    EXPECT_EQ(runTabuloCli({"generate", kKr1ExampleBooks}).code, 2);                                            // no settings
    EXPECT_EQ(runTabuloCli({"generate", "--settings", kKr1ExampleSettings}).code, 2);                           // no data
    EXPECT_EQ(runTabuloCli({"generate", "--settings", kKr1ExampleSettings, "--jpk", "x.xml", kKr1ExampleBooks}).code, 2); // both routes
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    // Well-formed XML with another root element, so the refusal comes from the missing JPK block
    // and not from a parsing error.
    ASSERT_TRUE(writeAll(bad, "<Faktura/>"));
    const CliRun l = runTabuloCli({"load", bad});
    EXPECT_EQ(l.code, 1);
    EXPECT_TRUE(l.err.contains(u"Plik XML nie zawiera bloku <JPK>"));
    const CliRun j = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, "--jpk", bad, "-o", dir.filePath("o.xml")});
    EXPECT_EQ(j.code, 1);
    // A failed run must not leave an output file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("o.xml")));
}

TEST(Example, ValidateAfterWritingUsesTheSchemaFolder)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    const CliRun ok = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out, "--validate", "--schemas",
                           QStringLiteral(TABULO_SHARED_DIR "/schemas"), "--offline"});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.err.contains(u"zgodna ze schemą XSD")) << ok.err.toStdString();

    // Without a schema file at hand and without the network the program's own copy answers.
    const CliRun builtIn = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out, "--yes", "--validate",
                                "--schemas", dir.path(), "--offline"});
    // This run writes over the file of the first one, hence --yes among its arguments. The folder
    // given as --schemas is the temporary one, which holds the output but no schema.
    EXPECT_EQ(builtIn.code, 0) << builtIn.err.toStdString();
    EXPECT_TRUE(builtIn.err.contains(u"; schemat wbudowany w program)")) << builtIn.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out));
}

// The JPK_KR_PD example: one command from the text books to a file the official schema accepts,
// with every kind of row the books hold and sums that agree with the rows.
TEST(Example, PdBooksGiveAValidJpkKrPd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("JPK_KR_PD_2025.xml"));
    const CliRun g = runTabuloCli({"generate", "--settings", kPdExampleSettings, kPdExampleBooks, "-o", out});
    ASSERT_EQ(g.code, 0) << g.err.toStdString();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(out.toStdString().c_str()));
    const pugi::xml_node root = doc.document_element();
    // Contractors and accounts are counted only when they carry T_1 or S_12_1, so a row written
    // without that element makes the count fall short.
    int contractors = 0, accounts = 0, entries = 0, lines = 0, foreign = 0;
    long long d11 = 0, wn = 0, ma = 0;
    for (pugi::xml_node k : root.children("Kontrahent"))
        contractors += !k.child("T_1").empty();
    for (pugi::xml_node a : root.child("ZOiS").children("ZOiS7"))
        accounts += !a.child("S_12_1").empty();
    for (pugi::xml_node e : root.children("Dziennik")) {
        ++entries;
        d11 += grosze(e.child_value("D_11"));
        for (pugi::xml_node l : e.children("KontoZapis")) {
            ++lines;
            // A posting line may have just one of the two sides. The test for the element comes
            // first because a missing one reads as empty text, which grosze cannot convert.
            wn += l.child("Z_4") ? grosze(l.child_value("Z_4")) : 0;
            ma += l.child("Z_7") ? grosze(l.child_value("Z_7")) : 0;
            // Adds 1 for a line with EUR on either side, and still 1 if both sides had it.
            foreign += std::string_view(l.child_value("Z_6")) == "EUR" || std::string_view(l.child_value("Z_9")) == "EUR";
        }
    }
    EXPECT_EQ(contractors, 4);
    EXPECT_EQ(accounts, 21);
    EXPECT_EQ(entries, 9);
    EXPECT_EQ(lines, 20);
    EXPECT_EQ(foreign, 3);
    EXPECT_EQ(wn, ma);
    // The control sums in the file are compared with the sums made from its rows, not with fixed
    // numbers, so they must agree even if the books change.
    const pugi::xml_node ctrl = root.child("Ctrl");
    EXPECT_EQ(std::stoi(ctrl.child_value("C_1")), entries);
    EXPECT_EQ(grosze(ctrl.child_value("C_2")), d11);
    EXPECT_EQ(std::stoi(ctrl.child_value("C_3")), lines);
    EXPECT_EQ(grosze(ctrl.child_value("C_4")), wn);
    EXPECT_EQ(grosze(ctrl.child_value("C_5")), ma);
    // 45000 grosze are 450.00.
    EXPECT_EQ(grosze(root.child("RPD").child_value("K_4")), 45000);
    // pugixml does not resolve namespaces, so the prefix is part of the element's name and has to
    // be written out.
    EXPECT_STREQ(root.child("Podmiot1").child("Adres").child("AdresPol").child_value("etd:Ulica"), "Świętokrzyska");

    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    EXPECT_PD_SCHEMA_VALID(out);
}
