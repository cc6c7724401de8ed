// The account-marker table of a JPK_KR_PD configuration through the command line program: its
// place between a marker file and the books' own markers, the rule that only confirmed markers are
// written, the checks, and the znaczniki command that lists the table with proposals.

#include "clirun.h"
#include "jpktestutil.h"
#include "pdschemalint.h"

#include "core/markerfile.h"
#include "testfiles.h"
#include "utf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::jpktest;
using tabulo::testing::xmllint;

namespace {

// A stored marker table: "konto;S_12_1;S_12_2;S_12_3;S_3;stan" rows in the settings' table form.
QByteArray storedTable(const QStringList& rows)
{
    QString text = QStringLiteral("konto;S_12_1;S_12_2;S_12_3;S_3;stan");
    for (const QString& r : rows)
        text += u'\n' + r;
    text.replace(u';', u'\u0171').replace(u'\n', u'\u02D9');
    return (text + u'\u02D9').toUtf8();
}

// The PD settings of the test books with a marker table.
QString settingsWith(const QTemporaryDir& dir, const QStringList& rows)
{
    QByteArray s = readAll(kPdTestSettings);
    s.replace("Struktura=JPK_KR_PD\r\n", "Struktura=JPK_KR_PD\r\nZNK=" + storedTable(rows) + "\r\n");
    const QString path = dir.filePath("pd.ini");
    EXPECT_TRUE(writeAll(path, s));
    return path;
}

// The test books (130, 201-1, 700, each marked INNE) with account 700's marker left out.
QString booksWithout700(const QTemporaryDir& dir)
{
    QByteArray b = readAll(kPdTestBooks);
    const QByteArray row = "700;Przychody ze sprzedaży;700;0,00;0,00;0,00;1230,00;0,00;1230,00;0,00;1230,00;";
    EXPECT_TRUE(b.contains(row + "INNE;;"));
    b.replace(row + "INNE;;", row + ";;");
    const QString path = dir.filePath("ksiegi.txt");
    EXPECT_TRUE(writeAll(path, b));
    return path;
}

using Markers = std::pair<QByteArray, QByteArray>;

// The S_12_1 and S_12_3 an account has in a written PD file ("" for none).
Markers markersOf(const QByteArray& xml, const char* account)
{
    const qsizetype at = xml.indexOf(QByteArray("<S_1>") + account + "</S_1>");
    if (at < 0)
        return {"?", "?"};
    const qsizetype end = xml.indexOf("</ZOiS", at);
    const auto value = [&](const QByteArray& tag) -> QByteArray {
        const qsizetype open = xml.indexOf("<" + tag + ">", at);
        if (open < 0 || open > end)
            return {};
        const qsizetype from = open + tag.size() + 2;
        return xml.mid(from, xml.indexOf("</" + tag + ">", from) - from);
    };
    return {value("S_12_1"), value("S_12_3")};
}

CliRun generate(const QString& settings, const QString& books, const QString& out, const QStringList& more = {})
{
    return runTabuloCli(QStringList{"generate", "--settings", settings, books, "-o", out, "--yes"} + more);
}

// The JPK_KR(1) file of the example company, as the README makes it.
QString exampleKr1(const QTemporaryDir& dir)
{
    const QString out = dir.filePath("JPK_KR_2016.xml");
    const CliRun r = runTabuloCli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out, "--yes"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return out;
}

MarkerTable parsed(const QByteArray& csv)
{
    QString error;
    std::optional<MarkerTable> t = parseMarkerFile(csv, &error);
    EXPECT_TRUE(t) << error.toStdString();
    return t.value_or(MarkerTable{});
}

} // namespace

// A marker file given for the run wins over the configuration's table, which wins over the
// books' own markers; the source that has an account sets its markers.
TEST(MarkerTable, StandsBetweenTheMarkerFileAndTheBooks)
{
    QTemporaryDir dir;
    const QString settings = settingsWith(dir, {"130;BABIII1c1_SPKR;;;130;zatwierdzony",
                                                "201-1;BABII3a_D12;;PD1;201;zatwierdzony"});
    const QString out = dir.filePath("out.xml");
    const CliRun plain = generate(settings, kPdTestBooks, out);
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    QByteArray xml = readAll(out);
    EXPECT_EQ(markersOf(xml, "130"), Markers("BABIII1c1_SPKR", ""));
    EXPECT_EQ(markersOf(xml, "201-1"), Markers("BABII3a_D12", "PD1"));
    EXPECT_EQ(markersOf(xml, "700"), Markers("INNE", "")); // the books' own
    EXPECT_PD_SCHEMA_VALID(out);

    const QString file = dir.filePath("m.csv");
    ASSERT_TRUE(writeAll(file, "konto;S_12_1\n130;INNE\n"));
    const CliRun overridden = generate(settings, kPdTestBooks, out, {"--znaczniki", file});
    ASSERT_EQ(overridden.code, 0) << overridden.err.toStdString();
    xml = readAll(out);
    EXPECT_EQ(markersOf(xml, "130").first, "INNE");
    EXPECT_EQ(markersOf(xml, "201-1").first, "BABII3a_D12");
}

// On the road from JPK_KR(1) the table comes with the PD settings of --ustawienia-pd: the example
// company's markers kept there make its JPK_KR(1) file a valid JPK_KR_PD file without a marker file.
TEST(MarkerTable, ComesWithThePdSettingsOnTheRoadFromJpkKr1)
{
    QTemporaryDir dir;
    const MarkerTable accountant = parsed(readAll(kKr1ExampleMarkers));
    QStringList rows;
    for (const QString& account : accountant.order)
        rows << QStringLiteral("%1;%2;;;;zatwierdzony").arg(account, accountant.find(account)->s12_1);
    const QString settings = settingsWith(dir, rows);
    const QString out = dir.filePath("pd.xml");
    const QString file = dir.filePath("m.csv");
    ASSERT_TRUE(writeAll(file, "konto;S_12_1\n100;INNE\n"));
    const CliRun r = runTabuloCli({"generate", "--struktura", "JPK_KR_PD", "--jpk", exampleKr1(dir), "--ustawienia-pd",
                                   settings, "--znaczniki", file, "-o", out, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray xml = readAll(out);
    for (const QString& account : accountant.order) {
        const QByteArray expected = account == u"100" ? QByteArray("INNE") : accountant.find(account)->s12_1.toUtf8();
        EXPECT_EQ(markersOf(xml, account.toUtf8().constData()).first, expected) << account.toStdString();
    }
    EXPECT_PD_SCHEMA_VALID(out);
}

// Only confirmed markers are written: a proposal of the table, or one the program makes for an
// account nothing gives a marker, stops the file and is named, unless --yes-errors writes it with
// a warning. A value outside the dictionary stops it even then. The books' own markers count as
// confirmed.
TEST(MarkerTable, UnconfirmedMarkersStopTheFileUnlessAccepted)
{
    QTemporaryDir dir;
    const QString plainBooks = kPdTestBooks;
    const QString without700 = booksWithout700(dir);
    const struct
    {
        const char* what;
        const char* table; // the marker table's one row; nullptr: the settings as they are
        const QString* books;
        QStringList options;
        int code;
        QStringList said;
        const char* marker130; // in the written file; nullptr: nothing written
    } cases[] = {
        {"the books' own markers, no table", nullptr, &plainBooks, {}, 0, {}, "INNE"},
        {"a proposal of the table", "130;BABIII1c1_SPKR;;;;propozycja", &plainBooks, {}, 1,
         {q("Znaczniki kont nie są zatwierdzone (kont: 1, wariant 7 (ZOiS7)) - plik JPK_KR_PD nie został utworzony"),
          q("- konto \"130\" (wiersz 1 ZOiS): S_12_1 \"BABIII1c1_SPKR\"")},
         nullptr},
        {"a proposal of the table, accepted", "130;BABIII1c1_SPKR;;;;propozycja", &plainBooks, {"--yes-errors"}, 0,
         {q("Uwaga: konto \"130\" (wiersz 1 ZOiS) ma niezatwierdzone znaczniki: S_12_1 \"BABIII1c1_SPKR\" - zapisano "
            "propozycję")},
         "BABIII1c1_SPKR"},
        {"an account nothing gives a marker", "130;BABIII1c1_SPKR;;;;zatwierdzony", &without700, {}, 1,
         {q("(kont: 1, wariant 7 (ZOiS7))"), q("- konto \"700\" (wiersz 3 ZOiS): S_12_1 \"")}, nullptr},
        {"outside the dictionary, even with --yes-errors", "130;BAAI9_W;;;;zatwierdzony", &plainBooks,
         {"--yes-errors"}, 1,
         {q("Znacznik <S_12_1> \"BAAI9_W\" konta 130 (wiersz 1 sekcji ZOiS) nie należy do słownika wariantu ZOiS7")},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir run;
        const QString settings = c.table ? settingsWith(run, {q(c.table)}) : kPdTestSettings;
        const QString out = run.filePath("out.xml");
        const CliRun r = generate(settings, *c.books, out, c.options);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        for (const QString& s : c.said)
            EXPECT_TRUE(r.err.contains(s)) << s.toStdString() << "\n" << r.err.toStdString();
        ASSERT_EQ(QFileInfo::exists(out), c.marker130 != nullptr);
        if (c.marker130) {
            EXPECT_EQ(markersOf(readAll(out), "130").first, QByteArray(c.marker130));
        }
    }

    // What --yes-errors writes for an account without a marker is the proposal it names.
    const QString settings = settingsWith(dir, {"130;BABIII1c1_SPKR;;;;zatwierdzony"});
    const QString out = dir.filePath("accepted.xml");
    const CliRun accepted = generate(settings, without700, out, {"--yes-errors"});
    ASSERT_EQ(accepted.code, 0) << accepted.err.toStdString();
    const QByteArray written = markersOf(readAll(out), "700").first;
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(accepted.err.contains(QStringLiteral("Uwaga: konto \"700\" (wiersz 3 ZOiS) ma niezatwierdzone znaczniki: "
                                                     "S_12_1 \"%1\"")
                                          .arg(QString::fromUtf8(written))))
        << accepted.err.toStdString();
    EXPECT_PD_SCHEMA_VALID(out);
}

// check lists each account whose marker is only proposed, the table's and the program's.
TEST(MarkerTable, CheckListsTheUnconfirmedAccounts)
{
    QTemporaryDir dir;
    const QString settings = settingsWith(dir, {"130;BABIII1c1_SPKR;;;;propozycja", "201-1;BABII3a_D12;;;;zatwierdzony"});
    const CliRun r =
        runTabuloCli({"check", "--settings", settings, booksWithout700(dir), "--format", "json"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    QStringList unconfirmed;
    for (const QJsonValue v : QJsonDocument::fromJson(r.rawOut).array()) {
        const QJsonObject f = v.toObject();
        if (f.value(u"code").toString() == u"ZNACZNIK_NIEZATWIERDZONY")
            unconfirmed << f.value(u"key").toString();
    }
    EXPECT_EQ(unconfirmed, (QStringList{"130", "700"})) << r.out.toStdString();
}

// A stored table the program cannot read would let the books' markers through unnoticed: such
// settings are refused.
TEST(MarkerTable, AStoredTableThatCannotBeReadRefusesTheSettings)
{
    QTemporaryDir dir;
    const QString settings = settingsWith(dir, {"130;INNE;;;;zatwierdzony", "130;INNE;;;;propozycja"});
    const CliRun r = generate(settings, kPdTestBooks, dir.filePath("out.xml"));
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(q("nie nadaje się do użycia: tabela ZNK: konto \"130\" występuje dwa razy (wiersze 2 i 3)")))
        << r.err.toStdString();
}

// znaczniki on the example company's JPK_KR(1) file: every account once, in the file's order,
// proposed with a reason; CSV with the byte-order mark, JSON of the same rows.
TEST(MarkersCommand, ListsTheExampleCompanysAccountsWithProposals)
{
    QTemporaryDir dir;
    const QString kr1 = exampleKr1(dir);
    const MarkerTable accountant = parsed(readAll(kKr1ExampleMarkers));
    ASSERT_EQ(accountant.order.size(), 33);

    const CliRun csv = runTabuloCli({"znaczniki", "--jpk", kr1});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    ASSERT_TRUE(csv.rawOut.startsWith("\xEF\xBB\xBF" "konto;nazwa;S_12_1;S_12_2;S_12_3;S_3;stan;powod\r\n"));
    const MarkerTable proposed = parsed(csv.rawOut);
    EXPECT_EQ(proposed.order, accountant.order);
    int agreed = 0;
    for (const QString& account : proposed.order) {
        const AccountMarkers& p = *proposed.find(account);
        EXPECT_FALSE(p.confirmed) << account.toStdString();
        EXPECT_FALSE(p.s12_1.isEmpty()) << account.toStdString();
        EXPECT_FALSE(p.reason.isEmpty()) << account.toStdString();
        EXPECT_EQ(p.name, accountant.find(account)->name) << account.toStdString();
        agreed += p.s12_1 == accountant.find(account)->s12_1 ? 1 : 0;
    }
    // At least four proposals in five are the accountant's own choice.
    EXPECT_GE(agreed * 5, proposed.order.size() * 4) << agreed;
    EXPECT_TRUE(csv.err.contains(q("Znaczniki kont (wariant 7): 33, zatwierdzonych: 0, propozycji: 33")))
        << csv.err.toStdString();

    const CliRun json = runTabuloCli({"znaczniki", "--jpk", kr1, "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(json.rawOut).array();
    ASSERT_EQ(rows.size(), 33);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject o = rows.at(i).toObject();
        const AccountMarkers& p = *proposed.find(proposed.order.at(i));
        EXPECT_EQ(o.keys().size(), 8);
        EXPECT_EQ(o.value(u"konto").toString(), proposed.order.at(i));
        EXPECT_EQ(o.value(u"S_12_1").toString(), p.s12_1);
        EXPECT_EQ(o.value(u"stan").toString(), u"propozycja");
        EXPECT_EQ(o.value(u"S_12_2").isNull(), p.s12_2.isEmpty());
        EXPECT_EQ(o.value(u"S_12_3").isNull(), p.s12_3.isEmpty());
    }
}

// A PD settings file given with the books brings its confirmed rows, which stay as they are, even
// where a proposal would differ; its proposals are proposed afresh; its rows for accounts the
// books lack follow the books' accounts. A JPK_KR_PD file's own markers count as confirmed.
TEST(MarkersCommand, KeepsTheConfirmedRowsOfTheSettings)
{
    QTemporaryDir dir;
    const QString kr1 = exampleKr1(dir);
    const QString settings =
        settingsWith(dir, {"100;INNE;;PD1;;zatwierdzony", "402;INNE;;;;propozycja", "999;BAAI3_W;;;;propozycja"});
    const CliRun r = runTabuloCli({"znaczniki", "--jpk", kr1, "--settings", settings});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const MarkerTable t = parsed(r.rawOut);
    ASSERT_EQ(t.order.size(), 34);
    EXPECT_EQ(t.order.last(), "999");
    const AccountMarkers& kept = *t.find("100");
    EXPECT_EQ(kept.s12_1, "INNE");
    EXPECT_EQ(kept.s12_3, "PD1");
    EXPECT_TRUE(kept.confirmed);
    const AccountMarkers& fresh = *t.find("402");
    EXPECT_EQ(fresh.s12_1, "RPBIII");
    EXPECT_FALSE(fresh.confirmed);
    EXPECT_EQ(t.find("999")->s12_1, "BAAI3_W");

    // A JPK_KR_PD file written from books with their markers.
    const QString pd = dir.filePath("pd.xml");
    const CliRun written = generate(kPdTestSettings, kPdTestBooks, pd);
    ASSERT_EQ(written.code, 0) << written.err.toStdString();
    const CliRun fromPd = runTabuloCli({"znaczniki", "--jpk", pd, "--format", "json"});
    ASSERT_EQ(fromPd.code, 0) << fromPd.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(fromPd.rawOut).array();
    ASSERT_EQ(rows.size(), 3);
    for (const QJsonValue v : rows) {
        EXPECT_EQ(v.toObject().value(u"S_12_1").toString(), u"INNE");
        EXPECT_EQ(v.toObject().value(u"stan").toString(), u"zatwierdzony");
    }
}

// Text books through PD settings: the books' own markers are confirmed, the table's proposal and an
// account without a marker are proposed afresh, with the reason.
TEST(MarkersCommand, ReadsTextBooksThroughPdSettings)
{
    QTemporaryDir dir;
    const QString settings = settingsWith(dir, {"130;INNE;;;;propozycja"});
    const CliRun r = runTabuloCli({"znaczniki", "--settings", settings, booksWithout700(dir)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const MarkerTable t = parsed(r.rawOut);
    ASSERT_EQ(t.order, (QStringList{"130", "201-1", "700"}));
    const AccountMarkers& cash = *t.find("130");
    EXPECT_EQ(cash.s12_1, "BABIII1c1_SPKR");
    EXPECT_FALSE(cash.confirmed);
    EXPECT_TRUE(cash.reason.contains(q("Rachunek walutowy EUR"))) << cash.reason.toStdString();
    EXPECT_TRUE(t.find("201-1")->confirmed);
    EXPECT_EQ(t.find("201-1")->reason, q("znaczniki z ksiąg"));
    EXPECT_FALSE(t.find("700")->confirmed);
    EXPECT_EQ(t.find("700")->name, q("Przychody ze sprzedaży"));
    EXPECT_FALSE(t.find("700")->s12_1.isEmpty());
}

TEST(MarkersCommand, WrongCallsAndUnreadableInput)
{
    QTemporaryDir dir;
    const QString notXml = dir.filePath("ksiegi.xml");
    ASSERT_TRUE(writeAll(notXml, "to nie jest plik XML\n"));
    const struct
    {
        QStringList args;
        int code;
        const char* said;
    } cases[] = {
        {{}, 2, "Podaj --settings PD.ini (z księgami) albo --jpk PLIK.xml"},
        {{"--jpk", notXml, "--format", "xml"}, 2, "Nieznany format wyniku: xml"},
        {{"--jpk", notXml, "--wariant", "9"}, 2, "--wariant: niepoprawna wartość \"9\""},
        {{"--jpk", notXml, "--settings", kKr1ExampleSettings}, 2, "nie jest plikiem ustawień JPK_KR_PD"},
        {{"--jpk", notXml, "--settings", kPdTestSettings, kPdTestBooks}, 2, "Opcji --jpk nie łączy się z plikami importu"},
        {{"--settings", dir.filePath("brak.ini")}, 2, "Brak pliku ustawień"},
        {{"--jpk", dir.filePath("brak.xml")}, 1, "nie jest plikiem JPK_KR(1) ani JPK_KR_PD"},
        {{"--jpk", notXml}, 1, "nie jest plikiem JPK_KR(1) ani JPK_KR_PD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = runTabuloCli(QStringList{"znaczniki"} + c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(q(c.said))) << r.err.toStdString();
        EXPECT_TRUE(r.rawOut.isEmpty());
    }
}
