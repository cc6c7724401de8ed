/*
 * Runs the command-line program's check and generate commands on books in temporary directories
 * and compares exit codes, standard output and standard error. The books are either built in
 * memory and written with the program's own JPK writer, or are the example books, as they are or
 * with one amount altered. Findings are expected on standard output in the chosen format, while
 * the summary with the counts goes to standard error. Exit code 0 means no errors were found, 1
 * that the books have errors or cannot be read, and 2 that the call itself is wrong.
 */
#include "booksfixture.h"
#include "clirun.h"

#include "core/prompter.h"
#include "jpk/writer.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::checkstest;

namespace {

// Writes books to a JPK_KR file with the program's own writer.
QString writeJpk(Workspace& ws, const QString& path)
{
    // The path is handed over only through this setting, so it has to be set before the request is
    // made from the workspace.
    ws.setText(Setting::OutputFile, path);
    RecordingPrompter prompter;
    NullProgress progress;
    jpk::OutputRequest request = jpk::outputRequest(ws);
    EXPECT_EQ(jpk::writeDocument(ws, request, prompter, progress), jpk::GenerateStatus::Written);
    return path;
}

// Books with an unbalanced entry (and so one account's turnovers off its postings) and a bad NIP.
QString writeFaultyBooks(const QTemporaryDir& dir)
{
    Workspace ws;
    fillConsistentBooks(ws);
    // Row index 1 is the second posting of DZ/1/2016, 230.00 on account 222. With 229.99 the entry
    // has Wn 1230.00 against Ma 1229.99, and the trial balance still shows 230.00 for 222, so one
    // changed cell gives both an error and a warning.
    setF(ws.kontoZapis(), 1, "KwotaMa", 229.99);
    // The last digit of a NIP is a check digit. For 526104082 the weights 6, 5, 7, 2, 3, 4, 5, 6,
    // 7 give 162, which leaves 8 when divided by 11, so a final 7 is wrong.
    ws.setHeader(u"NIP", QStringLiteral("5261040827"));
    return writeJpk(ws, dir.filePath(QStringLiteral("JPK_bledy.xml")));
}

QString utf8Strict(const QByteArray& bytes, bool* ok)
{
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back and wait for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The result has to be stored as a QString before hasError() is asked: decode() returns a
    // proxy, and the conversion runs only when that becomes a string.
    const QString s = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return s;
}

} // namespace

TEST(CheckCli, FindingsAsTextCsvAndJsonWithExitCodes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = writeFaultyBooks(dir);

    const CliRun text = runTabuloCli({"check", file});
    EXPECT_EQ(text.code, 1) << text.err.toStdString();
    const QStringList lines = QString::fromUtf8(text.rawOut).split(u'\n', Qt::SkipEmptyParts);
    // One line for each finding, in the order header, trial balance, journal. An extra line, such
    // as the summary, would break this count, so it also shows that standard output holds nothing
    // but findings.
    ASSERT_EQ(lines.size(), 3) << text.rawOut.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"błąd | Naglowek | NIP_CYFRA_KONTROLNA | NIP „5261040827”")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("ostrzeżenie | ZOiS, wiersz 4 | 222 | ZOIS_OBROTY_ZAPISY | Obroty okresu konta "
                                       "„222” w zestawieniu (Wn 0,00, Ma 230,00) różnią się od sumy zapisów na tym "
                                       "koncie (Wn 0,00, Ma 229,99)."));
    EXPECT_TRUE(lines[2].startsWith(u"błąd | Dziennik, wiersz 1 | DZ/1/2016 | ZAPIS_NIEZBILANSOWANY | ")) << lines[2].toStdString();
    EXPECT_TRUE(text.err.contains(u"Błędy: 2, ostrzeżenia: 1")) << text.err.toStdString();

    const CliRun json = runTabuloCli({"check", file, "--format", "json"});
    EXPECT_EQ(json.code, 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.rawOut, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(doc.isArray());
    const QJsonArray array = doc.array();
    ASSERT_EQ(array.size(), 3);
    // keys() returns the names sorted, so this list is alphabetical and says nothing about the
    // order in which the program writes them.
    for (const QJsonValue& v : array)
        EXPECT_EQ(v.toObject().keys(), (QStringList{"code", "key", "message", "row", "severity", "table"}));
    const QJsonObject nip = array[0].toObject();
    EXPECT_EQ(nip["code"].toString(), u"NIP_CYFRA_KONTROLNA");
    EXPECT_EQ(nip["severity"].toString(), u"error");
    EXPECT_EQ(nip["table"].toString(), u"Naglowek");
    // A finding about the header belongs to no row and has no key: both are null in JSON, and the
    // same finding ends in two empty fields in the CSV below.
    EXPECT_TRUE(nip["row"].isNull());
    EXPECT_TRUE(nip["key"].isNull());
    const QJsonObject entry = array[2].toObject();
    EXPECT_EQ(entry["code"].toString(), u"ZAPIS_NIEZBILANSOWANY");
    EXPECT_EQ(entry["table"].toString(), u"Dziennik");
    EXPECT_EQ(entry["row"].toInt(), 1);
    EXPECT_EQ(entry["key"].toString(), u"DZ/1/2016");
    EXPECT_TRUE(entry["message"].toString().contains(u"suma Wn 1 230,00, suma Ma 1 229,99, różnica 0,01"));
    EXPECT_EQ(array[1].toObject()["severity"].toString(), u"warning");

    const CliRun csv = runTabuloCli({"check", file, "--format", "csv"});
    EXPECT_EQ(csv.code, 1);
    bool utf8 = false;
    const QStringList rows = utf8Strict(csv.rawOut, &utf8).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(utf8);
    // The column names and three findings. Splitting at CRLF also checks the line ends, since rows
    // ended by a bare LF would stay in one piece.
    ASSERT_EQ(rows.size(), 4) << csv.rawOut.toStdString();
    EXPECT_EQ(rows[0], u"code,severity,message,table,row,key");
    EXPECT_TRUE(rows[1].startsWith(u"NIP_CYFRA_KONTROLNA,error,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(u",Naglowek,,")) << rows[1].toStdString();
    // The message holds commas, as in "0,00", so the field must be quoted for the columns to stay
    // in place.
    EXPECT_TRUE(rows[2].startsWith(u"ZOIS_OBROTY_ZAPISY,warning,\"Obroty okresu konta „222” w zestawieniu (Wn 0,00, "))
        << rows[2].toStdString();
    EXPECT_TRUE(rows[2].endsWith(u"\",ZOiS,4,222")) << rows[2].toStdString();
}

TEST(CheckCli, ConsistentAndExampleBooksPass)
{
    QTemporaryDir dir;
    Workspace ws;
    fillConsistentBooks(ws);
    const QString file = writeJpk(ws, dir.filePath(QStringLiteral("JPK_dobre.xml")));
    const CliRun text = runTabuloCli({"check", file});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.rawOut.isEmpty());
    EXPECT_TRUE(text.err.contains(u"Błędy: 0, ostrzeżenia: 0"));
    const CliRun json = runTabuloCli({"check", file, "--format", "json"});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(QJsonDocument::fromJson(json.rawOut).array().size(), 0);
    const CliRun csv = runTabuloCli({"check", "--format", "csv", file});
    // With nothing to report, the CSV still has its header row, whereas the text format prints
    // nothing at all.
    EXPECT_EQ(csv.rawOut, "code,severity,message,table,row,key\r\n");

    // The example books, imported as generate imports them: warnings at most.
    const CliRun example = runTabuloCli({"check", "--settings", kKr1ExampleSettings, kKr1ExampleBooks});
    // Only the exit code and the error count are fixed here, so the example books may give
    // warnings without failing the test.
    EXPECT_EQ(example.code, 0) << example.err.toStdString() << example.rawOut.toStdString();
    EXPECT_TRUE(example.err.contains(u"Błędy: 0")) << example.err.toStdString();
}

// Imported books with an amount that is none: the import says it, the checks name it as an error
// beside what the arithmetic finds of the posting without it; it is never a number made of what
// was left.
TEST(CheckCli, UnreadableAmountsOfImportedBooksAreSaid)
{
    QTemporaryDir dir;
    QFile example(kKr1ExampleBooks);
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray books = example.readAll();
    // Line 111: a posting's amount written with a decimal point although the books use the comma.
    const QByteArray from = "\n2;DZ/001/2016;201;3 392,40;", to = "\n2;DZ/001/2016;201;3392.40;";
    // The pattern must occur exactly once, or replace() would change no posting or several.
    ASSERT_EQ(books.count(from), 1);
    ASSERT_EQ(books.left(books.indexOf(from)).count('\n'), 109);
    books.replace(from, to);
    const QString file = dir.filePath(QStringLiteral("ksiegi.txt"));
    {
        // The inner block closes the file, which flushes it, before the program is started to read
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(books), books.size());
    }

    const CliRun check = runTabuloCli({"check", "--settings", kKr1ExampleSettings, file});
    // The amount that could not be read stays empty, so the posting's Winien side is missing and
    // its entry no longer balances.
    EXPECT_EQ(check.code, 1) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(u"ZAPIS_NIEZBILANSOWANY")) << check.out.toStdString();
    const QString said = QStringLiteral("Zapisy na koncie, pole KwotaWinien, wiersz 2 (plik %1, wiersz 111): \"3392.40\" "
                                        "nie jest poprawną wartością pola - pole pozostało puste")
                             .arg(file);
    // The same problem must show up twice: on standard error as the import's message, and on
    // standard output as a finding of its own with the code WARTOSC_NIECZYTELNA.
    EXPECT_TRUE(check.err.contains(said)) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(
        QStringLiteral("KontoZapis, wiersz 2 | WARTOSC_NIECZYTELNA | pole KwotaWinien, wiersz 2 (plik %1, wiersz 111): "
                       "\"3392.40\" nie jest poprawną wartością pola - pole pozostało puste")
            .arg(file)))
        << check.out.toStdString();
}

TEST(CheckCli, WrongCallsAndUnreadableBooks)
{
    QTemporaryDir dir;
    const QString notJpk = dir.filePath(QStringLiteral("faktura.xml"));
    {
        QFile f(notJpk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Faktura/>");
    }
    EXPECT_EQ(runTabuloCli({"check"}).code, 2);
    // The file exists, and a correct call on it ends with 1, as the end of this test shows. A 2
    // here therefore comes from the unknown format, and in the next call from the unknown option.
    EXPECT_EQ(runTabuloCli({"check", notJpk, "--format", "xml"}).code, 2);
    EXPECT_EQ(runTabuloCli({"check", notJpk, "--strict"}).code, 2);
    EXPECT_EQ(runTabuloCli({"check", "--zois", notJpk}).code, 2);                              // a block file needs settings
    EXPECT_EQ(runTabuloCli({"check", "--settings", kKr1ExampleSettings}).code, 2);                        // no data
    const CliRun noClient = runTabuloCli({"check", "--settings", kKr1ExampleSettings, "--from-app"});      // the client's inputs checked
    EXPECT_EQ(noClient.code, 2);
    EXPECT_TRUE(noClient.err.contains(QStringLiteral("Uzupełnij ścieżkę dostępu do wywoływanej aplikacji")));
    EXPECT_EQ(runTabuloCli({"check", "--settings", dir.filePath("brak.ini"), kKr1ExampleBooks}).code, 2); // no such settings
    // The call is correct and only the content is not a JPK document, hence 1 and not 2. The
    // reason goes to standard error, so that a reader of standard output gets no half result.
    const CliRun bad = runTabuloCli({"check", notJpk});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains(u"Plik XML nie zawiera bloku <JPK>")) << bad.err.toStdString();
    EXPECT_TRUE(bad.rawOut.isEmpty());
}

TEST(CheckCli, GenerateWritesNothingWhenTheChecksFindErrors)
{
    QTemporaryDir dir;
    const QString faulty = writeFaultyBooks(dir);
    const QString out = dir.filePath(QStringLiteral("JPK_wynik.xml"));

    // This run must come first: both runs use the same output path, and the file's absence proves
    // something only before the second run has made it.
    const CliRun refused = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, "--jpk", faulty, "--check", "-o", out});
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(refused.err.contains(u"ZAPIS_NIEZBILANSOWANY")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(u"plik JPK nie został utworzony")) << refused.err.toStdString();

    // With --yes-errors the file is written and the exit code is 0, yet the checks still run and
    // report the same 2 errors and 1 warning.
    const CliRun accepted = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, "--jpk", faulty, "--check", "--yes-errors", "-o", out});
    EXPECT_EQ(accepted.code, 0) << accepted.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out));
    EXPECT_TRUE(accepted.err.contains(u"Błędy: 2, ostrzeżenia: 1")) << accepted.err.toStdString();

    // Warnings alone do not stop the file.
    const QString example = dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    const CliRun fine = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "--check", "-o", example});
    EXPECT_EQ(fine.code, 0) << fine.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(example));
}
