/*
 * Runs the tabulo command line on the PD test books and compares its exit code, output and error
 * text with what the books deserve. Findings are read from the standard output of check, while the
 * totals and the messages of generate are read from the error output. One test uses the books as
 * they are; the other seeds three faults into a copy and also confirms that generate --check then
 * writes no file.
 */
#include "clirun.h"
#include "testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The codes of the text output, one per finding line.
QStringList codes(const QString& out)
{
    // The code is counted from the end of the line, second to last before the message, because a
    // finding without a key has one part fewer. Lines with fewer than four parts are skipped.
    QStringList c;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QStringLiteral(" | "));
        if (parts.size() >= 4)
            c << parts[parts.size() - 2];
    }
    return c;
}

// A copy of the PD test books with a line's text replaced.
QString seededCopy(const QTemporaryDir& dir, const std::vector<std::pair<QByteArray, QByteArray>>& changes)
{
    // Each text to replace must occur exactly once, so a change in the test books that would make
    // a seed miss or hit twice shows up as a failure here. Expectations are used because ASSERT
    // cannot stand in a function that returns a value.
    QFile source(kPdTestBooks);
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray books = source.readAll();
    for (const auto& [from, to] : changes) {
        EXPECT_EQ(books.count(from), 1) << from.toStdString();
        books.replace(from, to);
    }
    const QString path = dir.filePath(QStringLiteral("ksiegi_bledy.txt"));
    // Closed when the function returns, which puts the content on disk before the command is run
    // on it.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_EQ(f.write(books), books.size());
    return path;
}

} // namespace

// The test books lack the synthetic account 201 of their 201-1 and give INNE to every account:
// two warnings, no error, and generate --check writes the file.
TEST(PdCheckCli, TestBooksGiveOnlyTheWarningsTheyDeserve)
{
    const CliRun check = runTabuloCli({"check", "--settings", kPdTestSettings, kPdTestBooks});
    // Warnings alone leave the exit code at 0.
    EXPECT_EQ(check.code, 0) << check.err.toStdString();
    EXPECT_EQ(codes(check.out), (QStringList{"ZNACZNIK_INNE", "KONTO_NADRZEDNE_SPOZA_ZOIS"})) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(u"ZOiS, wiersz 2 | 201-1 | KONTO_NADRZEDNE_SPOZA_ZOIS | Konto nadrzędne „201”"))
        << check.out.toStdString();
    EXPECT_TRUE(check.err.contains(u"Błędy: 0, ostrzeżenia: 2")) << check.err.toStdString();

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("JPK_KR_PD.xml"));
    const CliRun generate = runTabuloCli({"generate", "--settings", kPdTestSettings, kPdTestBooks, "--check", "-o", out});
    EXPECT_EQ(generate.code, 0) << generate.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out));
    EXPECT_TRUE(generate.err.contains(u"ZNACZNIK_INNE")) << generate.err.toStdString();
}

TEST(PdCheckCli, SeededFaultsOfTheBooksAreFoundAndStopGenerate)
{
    QTemporaryDir dir;
    // Three edits: the last digit of a counterparty's NIP, one grosz off the Ma line of DZ/1, and
    // a counterparty code with a letter outside Windows-1250.
    const QString books = seededCopy(dir, {{"K001;PL;5260250274", "K001;PL;5260250275"},
                                           {"DZ/1;2;Przychód ze sprzedaży;700;;;;1230,00;;",
                                            "DZ/1;2;Przychód ze sprzedaży;700;;;;1229,99;;"},
                                           {"DZ/2;Bank;K002;", "DZ/2;Bank;KØ02;"}});

    const CliRun check = runTabuloCli({"check", "--settings", kPdTestSettings, books});
    EXPECT_EQ(check.code, 1) << check.err.toStdString();
    // Six codes from three edits: the amount alone breaks both the entry and the turnover of
    // account 700, and the two warnings come from the untouched books.
    EXPECT_EQ(codes(check.out), (QStringList{"KONTRAHENT_NIP_CYFRA_KONTROLNA", "ZNACZNIK_INNE",
                                             "KONTO_NADRZEDNE_SPOZA_ZOIS", "ZOIS_OBROTY_ZAPISY",
                                             "ZAPIS_NIEZBILANSOWANY", "KONTRAHENT_SPOZA_LISTY"}))
        << check.out.toStdString();
    // The books' characters come through the UTF-8 tables into the findings.
    EXPECT_TRUE(check.out.contains(u"Dziennik, wiersz 2 | DZ/2 | KONTRAHENT_SPOZA_LISTY | Zapis „DZ/2” wskazuje "
                                   u"kontrahenta „KØ02” (D_3)"))
        << check.out.toStdString();
    EXPECT_TRUE(check.err.contains(u"Błędy: 4, ostrzeżenia: 2")) << check.err.toStdString();

    const CliRun json = runTabuloCli({"check", "--settings", kPdTestSettings, books, "--format", "json"});
    EXPECT_EQ(json.code, 1);
    // Parsed from the raw bytes, as JSON is UTF-8. The array keeps the order of the text output,
    // so the NIP finding comes first.
    const QJsonArray array = QJsonDocument::fromJson(json.rawOut).array();
    ASSERT_EQ(array.size(), 6) << json.rawOut.toStdString();
    const QJsonObject nip = array[0].toObject();
    EXPECT_EQ(nip["table"].toString(), u"Kontrahent");
    EXPECT_EQ(nip["row"].toInt(), 1);
    EXPECT_EQ(nip["key"].toString(), u"K001");

    const QString out = dir.filePath(QStringLiteral("JPK_KR_PD.xml"));
    const CliRun refused = runTabuloCli({"generate", "--settings", kPdTestSettings, books, "--check", "-o", out});
    EXPECT_EQ(refused.code, 1);
    // With errors found, generate must stop before creating the output, not leave a partial file
    // behind.
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(refused.err.contains(u"ZAPIS_NIEZBILANSOWANY")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(u"plik JPK nie został utworzony")) << refused.err.toStdString();
}
