// From JPK_KR(1) to JPK_KR_PD through the command line program, both roads: a JPK_KR(1) file read
// straight into the PD tables, and text books through their JPK_KR(1) settings.

#include "clirun.h"
#include "jpktestutil.h"
#include "pdschemalint.h"

#include "core/session.h"
#include "core/settings.h"
#include "import/mappingsession.h"
#include "jpk/pdconvert.h"
#include "testfiles.h"
#include "utf8.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

using namespace tabulo::jpktest;
using tabulo::testing::xmllint;

namespace {

// Runs the program's generate command with the given options. Tests of another command, such as
// import, call runTabuloCli directly, because the word put in front here would come before theirs.
CliRun cli(QStringList args)
{
    args.prepend(QStringLiteral("generate"));
    return runTabuloCli(args);
}

// Cuts the creation time's text so that two files written at different moments can be compared
// byte for byte. The cut starts at the opening tag and stops before the closing one, so a bare
// closing tag stays behind, the same in both files. Bytes without the element come back unchanged.
QByteArray stampless(QByteArray b)
{
    const qsizetype a = b.indexOf("<DataWytworzeniaJPK>");
    return a < 0 ? b : b.remove(a, b.indexOf("</DataWytworzeniaJPK>") - a);
}

// Turns a decimal amount into whole hundredths, so that sums and comparisons are done on integers.
// Rounding is needed because the product may land just under the whole number: 0.29 * 100 gives
// 28.999999999999996, which a plain cast would make 28. std::stod throws on empty text, so the
// element read must be present and filled.
long long centsOf(const char* text) { return std::llround(std::stod(text) * 100); }

// The element's name without its namespace prefix: "etd:NIP" gives "NIP", and a name without a
// colon is returned whole. The tests can then look elements up whatever prefix the file binds.
std::string local(pugi::xml_node n)
{
    const std::string name = n.name();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The first direct child with that local name; deeper levels are not searched. Without a match it
// returns a null node, which tests as false and whose child_value() is an empty string. text() and
// the side test in readPd rely on that.
pugi::xml_node childNamed(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node c : parent.children())
        if (local(c) == name)
            return c;
    return {};
}

// An absent element and an empty one both give "", so a caller that must tell them apart has to
// ask childNamed.
std::string text(pugi::xml_node parent, const char* name) { return childNamed(parent, name).child_value(); }

// The sample with its postings moved to its one entry and the second copy of that entry dropped;
// its first posting made one-sided (Ma only).
QByteArray mendedSample()
{
    // The edits work on the raw bytes, so each pattern has to match the sample's text exactly,
    // indentation included. The first replace changes every posting that names the missing entry.
    QByteArray s = readAll(kKr1Sample);
    s.replace("<NrZapisu>235/23572</NrZapisu>", "<NrZapisu>45/4252</NrZapisu>");
    // Only the first posting with this amount is changed, through its position; a replace by
    // pattern would also blank later equal amounts. The sizeof of a literal counts its closing
    // NUL, hence the - 1.
    const qsizetype wn = s.indexOf("<KwotaWinien>52354.63</KwotaWinien>");
    s.replace(wn, qsizetype(sizeof "<KwotaWinien>52354.63</KwotaWinien>") - 1, "<KwotaWinien>0.00</KwotaWinien>");
    // The search for the second entry starts one byte past the first, so it cannot find the same
    // one again. The cut runs from the second entry's indentation up to that of DziennikCtrl,
    // which leaves the control element in place with its own two spaces.
    const qsizetype first = s.indexOf("<Dziennik typ=\"G\">");
    const qsizetype second = s.indexOf("  <Dziennik typ=\"G\">", first + 1);
    s.remove(second, s.indexOf("  <DziennikCtrl>") - second);
    return s;
}

// One posting line: its entry, description, account, side, amount, foreign amount and currency.
struct Line
{
    // Both expectedLines and readPd fill this type, one from the JPK_KR(1) file and one from the
    // PD file, so the whole conversion of postings can be checked with a single comparison.
    std::string entry, description, account;
    // 'W' for Winien, 'M' for Ma.
    char side;
    // In hundredths, as centsOf gives it: 3456.74 is held as 345674. The foreign amount below
    // stays text and is compared as written.
    long long amount;
    std::string foreign, currency;
    bool operator==(const Line&) const = default;
};

// GoogleTest prints a Line through this operator when a comparison fails; without it the message
// would show the object's raw bytes.
std::ostream& operator<<(std::ostream& o, const Line& l)
{
    return o << l.entry << " | " << l.description << " | " << l.account << " | " << l.side << " " << l.amount << " "
             << l.foreign << " " << l.currency;
}

// The lines a JPK_KR(1) file's postings become, worked out from that file alone, grouped by entry
// in the order the entries come: each side whose amount is not zero (the Winien side when both are).
std::vector<Line> expectedLines(const QString& kr1File)
{
    // Built with pugixml alone, without the program's own reader or converter, so a mistake in
    // those cannot repeat itself in the expected values.
    pugi::xml_document doc;
    const QByteArray bytes = readAll(kr1File);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
    // functions returning void.
    EXPECT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Holds the journal's order. The two maps below sort by entry number as text, which would put
    // "10" before "9", so they serve for lookup only.
    std::vector<std::string> entries;
    std::map<std::string, std::string> operation;
    std::map<std::string, std::vector<Line>> byEntry;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (local(n) == "Dziennik") {
            // The operation's description is stored while the journal is read, and postings fall
            // back on it in the same pass. This needs the Dziennik elements to come before the
            // KontoZapis ones in the file; otherwise the fallback would be empty.
            entries.push_back(text(n, "NrZapisuDziennika"));
            operation[entries.back()] = text(n, "OpisOperacji");
        } else if (local(n) == "KontoZapis") {
            // In JPK_KR(1) a posting stands beside the journal entries under the root and names
            // its entry by number, so it has to be collected under that number first.
            const std::string entry = text(n, "NrZapisu");
            const long long wn = centsOf(text(n, "KwotaWinien").c_str());
            const long long ma = centsOf(text(n, "KwotaMa").c_str());
            // Adds one side of the posting as a line of its own. A side without its own
            // description takes the one of the entry's operation. The lambda reads the element
            // names it is given, so the same code serves Winien and Ma.
            const auto side = [&](char s, const char* account, long long amount, const char* foreign,
                                  const char* currency, const char* description) {
                std::string d = text(n, description);
                byEntry[entry].push_back({entry, d.empty() ? operation[entry] : d, text(n, account), s, amount,
                                          text(n, foreign), text(n, currency)});
            };
            // Amounts 100 and 0 give one W line, 0 and 100 one M line, 100 and 100 a W line
            // followed by an M line, and 0 and 0 a single W line of zero. A posting thus gives one
            // or two lines and is not dropped.
            if (wn != 0 || ma == 0)
                side('W', "KodKontaWinien", wn, "KwotaWinienWaluta", "KodWalutyWinien", "OpisZapisuWinien");
            if (ma != 0)
                side('M', "KodKontaMa", ma, "KwotaMaWaluta", "KodWalutyMa", "OpisZapisuMa");
        }
    }
    // Joins the groups in journal order. Postings whose entry is not in the journal are left out,
    // and an entry listed twice would bring its lines twice, so the result is meaningful only for
    // a file with neither.
    std::vector<Line> out;
    for (const std::string& e : entries)
        for (const Line& l : byEntry[e])
            out.push_back(l);
    return out;
}

// What a PD file holds, read back on its own: its lines, Z_1 numbers, accounts' markers and
// control values, with the controls recomputed from the rows.
struct PdFile
{
    // Filled together with numbers, so the same index in both means the same posting line.
    std::vector<Line> lines;
    std::vector<std::string> numbers;
    std::map<std::string, std::string> marker; // S_1 -> S_12_1
    // Counted and summed by readPd from the rows themselves, amounts in hundredths. They are kept
    // apart from ctrl, which holds what the file claims, so that the two can be compared.
    long long entries = 0, operations = 0, linesCounted = 0, wn = 0, ma = 0;
    // Keyed by element name, C_1 and so on, with the text as written in the file.
    std::map<std::string, std::string> ctrl;
};

// Reads a PD file into plain values without judging them; the tests do the comparing. A file that
// cannot be parsed fails the test and gives an empty result.
PdFile readPd(const QString& file)
{
    PdFile f;
    pugi::xml_document doc;
    const QByteArray bytes = readAll(file);
    EXPECT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node n : root.children()) {
        if (local(n) == "ZOiS") {
            // Each child is one account's row. A row without S_12_1 still gets a key with an empty
            // marker, so the map's size counts the distinct accounts.
            for (pugi::xml_node z : n.children())
                f.marker[text(z, "S_1")] = text(z, "S_12_1");
        } else if (local(n) == "Dziennik") {
            ++f.entries;
            f.operations += centsOf(text(n, "D_11").c_str());
            // Posting lines are nested in their entry here, unlike in JPK_KR(1), so the entry
            // number comes from the parent's D_1. The entry's other fields are children too and
            // are skipped.
            for (pugi::xml_node k : n.children()) {
                if (local(k) != "KontoZapis")
                    continue;
                ++f.linesCounted;
                // The side is told by which amount element is present, not by its value: a Z_4 of
                // 0.00 still makes a Winien line. The same choice then picks Z_4, Z_5 and Z_6, or
                // Z_7, Z_8 and Z_9.
                const bool wn = childNamed(k, "Z_4");
                const long long amount = centsOf(text(k, wn ? "Z_4" : "Z_7").c_str());
                (wn ? f.wn : f.ma) += amount;
                f.numbers.push_back(text(k, "Z_1"));
                f.lines.push_back({text(n, "D_1"), text(k, "Z_2"), text(k, "Z_3"), wn ? 'W' : 'M', amount,
                                   text(k, wn ? "Z_5" : "Z_8"), text(k, wn ? "Z_6" : "Z_9")});
            }
        } else if (local(n) == "Ctrl") {
            for (pugi::xml_node c : n.children())
                f.ctrl[local(c)] = c.child_value();
        }
    }
    return f;
}

} // namespace

// The JPK_KR(1) example becomes a valid PD file whose lines and control sums follow from the
// JPK_KR(1) file alone, the same from its text books and from its JPK_KR(1) file.
TEST(PdConvert, ExampleGivesTheSameValidFileByBothRoads)
{
    // The three runs depend on each other: the first writes the JPK_KR(1) file, which the third
    // takes as input and from which expectedLines later works out the result.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kr1 = dir.filePath("JPK_KR_2016.xml");
    const CliRun k = cli({"--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", kr1});
    ASSERT_EQ(k.code, 0) << k.err.toStdString();

    const QString fromText = dir.filePath("JPK_KR_PD_2016.xml");
    // The PD book checks find the converted books in order: the balances follow from the lines.
    const CliRun t = cli({"--struktura", "JPK_KR_PD", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "--znaczniki", kKr1ExampleMarkers, "-o",
                          fromText, "--check"});
    ASSERT_EQ(t.code, 0) << t.err.toStdString();
    // The exit code alone would not show that the book checks ran and found nothing, so their
    // summary is looked for as well.
    EXPECT_TRUE(t.err.contains(q("Błędy: 0,"))) << t.err.toStdString();
    // A posting gives one or two lines, so 150 postings and 294 lines mean that 144 were split in
    // two and 6 gave one: 2 * 144 + 6 = 294.
    EXPECT_TRUE(t.err.contains(q("Przeniesiono z tabel JPK_KR(1) pozycji ZOiS: 33, Dziennik: 50, Zapisy: 150 "
                                 "(linii zapisów JPK_KR_PD: 294)")))
        << t.err.toStdString();
    const QString fromFile = dir.filePath("JPK_KR_PD_2016_z_pliku.xml");
    const CliRun j = cli({"--struktura", "JPK_KR_PD", "--jpk", kr1, "--znaczniki", kKr1ExampleMarkers, "-o", fromFile});
    ASSERT_EQ(j.code, 0) << j.err.toStdString();
    // Byte equality lets the schema check and the comparisons below look at one of the two files
    // and hold for both.
    EXPECT_EQ(stampless(readAll(fromFile)), stampless(readAll(fromText)));

    EXPECT_PD_SCHEMA_VALID(fromText);

    const PdFile pd = readPd(fromText);
    const std::vector<Line> expected = expectedLines(kr1);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(pd.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pd.lines[i], expected[i]) << "line " << i + 1;
        // Z_1 runs on through the whole file from 1 and does not start again with each entry.
        EXPECT_EQ(pd.numbers[i], std::to_string(i + 1));
    }
    // Counts are compared as text, so "050" would not pass for 50; amounts go through centsOf to
    // meet the recomputed sums. A missing control element makes at() throw, which fails the test.
    EXPECT_EQ(pd.ctrl.at("C_1"), std::to_string(pd.entries));
    EXPECT_EQ(centsOf(pd.ctrl.at("C_2").c_str()), pd.operations);
    EXPECT_EQ(pd.ctrl.at("C_3"), std::to_string(pd.linesCounted));
    EXPECT_EQ(centsOf(pd.ctrl.at("C_4").c_str()), pd.wn);
    EXPECT_EQ(centsOf(pd.ctrl.at("C_5").c_str()), pd.ma);
    EXPECT_EQ(pd.entries, 50);

    // Every account has the marker file's marker.
    QFile csv(kKr1ExampleMarkers);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Skips the heading row.
    csv.readLine();
    int accounts = 0;
    while (!csv.atEnd()) {
        // readLine keeps the line's end, which would otherwise stick to the last cell, the marker.
        // The account is the first cell and the marker the last, whatever lies between them.
        const QString row = QString::fromUtf8(csv.readLine()).trimmed();
        const std::string account = row.section(u';', 0, 0).toStdString();
        // Stops the test on a missing account, since at() on the next line would throw without
        // naming it.
        ASSERT_TRUE(pd.marker.count(account)) << account;
        EXPECT_EQ(pd.marker.at(account), row.section(u';', -1).toStdString()) << account;
        ++accounts;
    }
    EXPECT_EQ(accounts, 33);
    // The loop shows that the marker file's accounts are in the PD file; the equal count shows
    // that the PD file has no others.
    EXPECT_EQ(pd.marker.size(), 33u);
}

// The third-party sample's postings name an entry its journal lacks, and its one entry (given
// twice) has no postings: nothing is written, and each fault is named. Mended, it converts.
TEST(PdConvert, ThirdPartySampleStopsAndItsMendedCopyConverts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("JPK_KR_PD.xml");
    // Run with --yes-errors to show that these faults are not among those the option lets through.
    const CliRun r = cli({"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "-o", out, "--yes-errors"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(q("- linie zapisów (8) należą do zapisu \"235/23572\", którego nie ma w Dzienniku\n"
                                 "- zapis Dziennika \"45/4252\" występuje 2 razy (wiersze 1, 2)\n"
                                 "- zapis Dziennika \"45/4252\" (wiersz 1) nie ma zapisów na kontach")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
    // The whole folder is looked at, so a temporary or partly written file left behind under
    // another name would be noticed too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    const QString mended = dir.filePath("mended.xml");
    ASSERT_TRUE(writeAll(mended, mendedSample()));
    const QString markers = dir.filePath("znaczniki.csv");
    // This file is separated by commas, those in other tests by semicolons, and both are read. It
    // has no stan column, and the run below succeeds without --yes-errors, so a marker without a
    // state counts as approved.
    ASSERT_TRUE(writeAll(markers, "konto,S_12_1\n34/24222,BABIII1c1_SPKR\n"));
    const CliRun m = cli({"--struktura", "JPK_KR_PD", "--jpk", mended, "--znaczniki", markers, "-o", out});
    ASSERT_EQ(m.code, 0) << m.err.toStdString();
    EXPECT_PD_SCHEMA_VALID(out);
    const PdFile pd = readPd(out);
    // The expectation comes from the mended input, whose first posting has a Winien of zero and so
    // must give an M line only.
    EXPECT_EQ(pd.lines, expectedLines(mended));
    EXPECT_EQ(pd.lines.size(), 7u); // eight sides, one of them zero
    // The address has no Poczta in PD; the period and the entity come from the JPK_KR(1) file.
    const QByteArray xml = readAll(out);
    EXPECT_FALSE(xml.contains("Poczta"));
    EXPECT_TRUE(xml.contains("<etd:PelnaNazwa>Zwyczajna Firma s.c.</etd:PelnaNazwa>"));
    EXPECT_TRUE(xml.contains("<DataOd>2020-01-01</DataOd>\n    <DataDo>2020-01-31</DataDo>\n"
                             "    <RokDataOd>2020-01-01</RokDataOd>"));
    // The sample's own creation time must not be carried over.
    EXPECT_FALSE(xml.contains("2020-01-31T00:00:00")); // stamped anew
}

// An amount with more decimal places stops the conversion with its row, field and text, unless
// --yes-errors rounds it, which is listed; an empty amount element always stops it, as its side of
// the posting would be lost.
TEST(PdConvert, AmountsTheFileCannotHoldStopOrAreRounded)
{
    QTemporaryDir dir;
    const QString markers = dir.filePath("znaczniki.csv");
    ASSERT_TRUE(writeAll(markers, "konto,S_12_1\n34/24222,BABIII1c1_SPKR\n"));
    const QString in = dir.filePath("in.xml"), out = dir.filePath("out.xml");
    // Builds the sample with one Ma amount swapped for the given text. Only the first match is
    // replaced, so the messages can be expected to name row 1 and the other postings stay valid.
    const auto withFirstKwotaMa = [](const QByteArray& text) {
        QByteArray kr1 = mendedSample();
        const QByteArray from = "<KwotaMa>3456.74</KwotaMa>";
        kr1.replace(kr1.indexOf(from), from.size(), "<KwotaMa>" + text + "</KwotaMa>");
        return kr1;
    };
    // The three runs share these options and paths; what changes between them is the content of
    // the input file, rewritten before the first and the last.
    const QStringList args{"--struktura", "JPK_KR_PD", "--jpk", in, "--znaczniki", markers, "-o", out};

    ASSERT_TRUE(writeAll(in, withFirstKwotaMa("3456.745")));
    const CliRun stop = cli(args);
    EXPECT_EQ(stop.code, 1);
    // The refusal uses the JPK_KR(1) element's name, KwotaMa, as the user sees it in the input,
    // while the rounding notice further down names the PD field, Z_7.
    EXPECT_TRUE(stop.err.contains(q("Niepoprawna wartość <KwotaMa> \"3456.745\" w wierszu 1 sekcji KontoZapis - kwota "
                                    "ma więcej niż 2 miejsca po przecinku")))
        << stop.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    const CliRun rounded = cli(args + QStringList{"--yes-errors"});
    ASSERT_EQ(rounded.code, 0) << rounded.err.toStdString();
    // The half goes up: 3456.745 becomes 3456.75, not 3456.74.
    EXPECT_TRUE(rounded.err.contains(q("Kwoty zaokrąglone lub nieczytelne: 1\nZapisy na koncie, pole Z_7, wiersz 1: kwota "
                                       "\"3456.745\" ma więcej niż 2 miejsca po przecinku - zaokrąglono do 3456.75")))
        << rounded.err.toStdString();
    EXPECT_TRUE(readAll(out).contains("<Z_7>3456.75</Z_7>"));
    EXPECT_PD_SCHEMA_VALID(out);

    // The rounded run has just written this file. Left there, it would make the last check fail
    // even though the third run writes nothing.
    ASSERT_TRUE(QFile::remove(out));
    // The element is there but holds a single blank. It is read as empty, which is why the message
    // below quotes "" and not " ".
    ASSERT_TRUE(writeAll(in, withFirstKwotaMa(" ")));
    const CliRun empty = cli(args + QStringList{"--yes-errors"});
    EXPECT_EQ(empty.code, 1);
    EXPECT_TRUE(empty.err.contains(q("Niepoprawna wartość <KwotaMa> \"\" w wierszu 1 sekcji KontoZapis - pusta kwota")))
        << empty.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

// The PD control sums of large postings are exact: C_4 and C_5 of 50 postings of
// 987 654 321 098,77 (in floating point they came out ...938.54).
TEST(PdConvert, ControlSumsOfLargePostingsAreExact)
{
    QTemporaryDir dir;
    const ExampleBooks example = ExampleBooks::read();
    ASSERT_FALSE(example.postings.isEmpty());
    QByteArray postings;
    // Padding gives DZ/001/2016 to DZ/050/2016. Each entry needs at least one posting, because the
    // conversion refuses an entry without any. Both sides carry the same amount, so the two sums
    // must be equal.
    for (int i = 1; i <= 50; ++i)
        postings += QByteArray::number(i) + ";DZ/" + QByteArray::number(i).rightJustified(3, '0') +
                    "/2016;201;987 654 321 098,77;;PLN;x;700;987 654 321 098,77;;PLN;y\r\n"; // one per entry
    const QString file = dir.filePath("sum50.txt"), out = dir.filePath("pd.xml");
    ASSERT_TRUE(writeAll(file, example.with(postings)));
    const CliRun r = cli({"--struktura", "JPK_KR_PD", "--settings", kKr1ExampleSettings, file, "--znaczniki",
                          kKr1ExampleMarkers, "-o", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const PdFile pd = readPd(out);
    // 50 * 987654321098.77 = 49382716054938.50. The text is compared directly, since going through
    // centsOf would bring floating point back into the very thing being checked.
    EXPECT_EQ(pd.ctrl.at("C_4"), "49382716054938.50");
    EXPECT_EQ(pd.ctrl.at("C_5"), "49382716054938.50");
}

// The JPK_KR(1) tables keep Windows-1250 only; the file road keeps every character.
TEST(PdConvert, CharactersOutsideWindows1250Survive)
{
    QTemporaryDir dir;
    QByteArray kr1 = mendedSample();
    // Greek, Cyrillic and Chinese letters, and a sign beyond U+FFFF, which takes four bytes in
    // UTF-8 and two units in a QString. Code that handles text one unit at a time would break the
    // last one.
    const QByteArray name = "Ζωή Кооператив 中文 𝄞";
    // The name goes into three fields that travel by different paths: the entity's name, an
    // account's description and a posting's description.
    kr1.replace("<etd:PelnaNazwa>Zwyczajna Firma s.c.</etd:PelnaNazwa>",
                "<etd:PelnaNazwa>" + name + "</etd:PelnaNazwa>");
    kr1.replace("<OpisKonta>Konto firmowe</OpisKonta>", "<OpisKonta>Konto " + name + "</OpisKonta>");
    kr1.replace("Jakiś tam zapis po stronie 'ma'", "Zapis " + name);
    const QString in = dir.filePath("in.xml");
    ASSERT_TRUE(writeAll(in, kr1));
    const QString out = dir.filePath("out.xml");
    // Variant 8 needs no markers, so the run passes without a marker file or --yes-errors.
    const CliRun r = cli({"--struktura", "JPK_KR_PD", "--jpk", in, "--wariant", "8", "-o", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray xml = readAll(out);
    EXPECT_TRUE(xml.contains("<etd:PelnaNazwa>" + name + "</etd:PelnaNazwa>"));
    EXPECT_TRUE(xml.contains("<S_2>Konto " + name + "</S_2>"));
    EXPECT_TRUE(xml.contains("<Z_2>Zapis " + name + "</Z_2>"));
    EXPECT_EQ(xml.count('?'), 2); // the declaration's own: no character was replaced
    EXPECT_PD_SCHEMA_VALID(out);
}

// An account without a marker gets a proposal, and a proposal (the marker file's or the
// program's) stops the file unless --yes-errors writes it with a warning; a marker outside the
// variant's dictionary always stops; ZOiS8 needs none. Each message names account, value, variant.
TEST(PdConvert, MarkersDecideWhetherTheFileIsWritten)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.xml");
    ASSERT_TRUE(writeAll(in, mendedSample()));
    // The state "propozycja" marks the row as not yet approved. Two cases use this same row, with
    // and without --yes-errors, so the option alone makes the difference between them.
    const QByteArray proposedRow = "konto;S_12_1;S_12_3;S_3;stan\n34/24222;BABIII1c1_SPKR;PD1;34/2;propozycja\n";
    const struct
    {
        const char* what;
        QByteArray markers; // empty: no --znaczniki
        QStringList options;
        int code;
        // Texts that must each appear in the error output; other messages may stand there as well.
        QStringList said;
        QByteArrayList written; // texts of the written file; none when nothing is written
    } cases[] = {
        {"no marker: the proposal is named", {}, {}, 1,
         {q("Znaczniki kont nie są zatwierdzone (kont: 1, wariant 7 (ZOiS7)) - plik JPK_KR_PD nie został utworzony"),
          q("- konto \"34/24222\" (wiersz 1 ZOiS): S_12_1 \"INNE\" (brak dopasowania)")},
         {}},
        {"no marker, the proposal accepted", {}, {"--yes-errors"}, 0,
         {q("Uwaga: konto \"34/24222\" (wiersz 1 ZOiS) ma niezatwierdzone znaczniki: S_12_1 \"INNE\" (brak "
            "dopasowania) - zapisano propozycję"),
          q("ZNACZNIK_NIEZATWIERDZONY")},
         {"<S_12_1>INNE</S_12_1>"}},
        {"outside the dictionary, even with --yes-errors", "konto;S_12_1\n34/24222;BAAI9_W\n", {"--yes-errors"}, 1,
         {q("Znacznik <S_12_1> \"BAAI9_W\" konta 34/24222 (wiersz 1 sekcji ZOiS) nie należy do słownika wariantu "
            "ZOiS7")},
         {}},
        {"the file sets all four cells", "konto;S_12_1;S_12_3;S_3;stan\n34/24222;BABIII1c1_SPKR;PD1;34/2;zatwierdzony\n"
                                         "999;INNE;;;\n",
         {}, 0,
         {q("Uwaga: plik znaczników podaje konta, których nie ma w ZOiS (1): 999")},
         {"<S_3>34/2</S_3>", "<S_12_1>BABIII1c1_SPKR</S_12_1>\n      <S_12_3>PD1</S_12_3>"}},
        {"the file's proposal stops", proposedRow, {}, 1,
         {q("- konto \"34/24222\" (wiersz 1 ZOiS): S_12_1 \"BABIII1c1_SPKR\", S_12_3 \"PD1\"")},
         {}},
        {"the file's proposal accepted", proposedRow, {"--yes-errors"}, 0,
         {q("Uwaga: konto \"34/24222\" (wiersz 1 ZOiS) ma niezatwierdzone znaczniki: S_12_1 \"BABIII1c1_SPKR\", "
            "S_12_3 \"PD1\" - zapisano propozycję")},
         {"<S_3>34/2</S_3>", "<S_12_1>BABIII1c1_SPKR</S_12_1>\n      <S_12_3>PD1</S_12_3>"}},
        {"a file naming an account twice", "konto;S_12_1\n34/24222;INNE\n34/24222;INNE\n", {}, 1,
         {q("konto \"34/24222\" występuje dwa razy (wiersze 2 i 3)")}, {}},
        {"ZOiS8 needs no marker", {}, {"--wariant", "8"}, 0, {}, {"<ZOiS8>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir.filePath("out.xml");
        // The cases share one output path. A file left by an earlier case would hide that a later
        // one wrote nothing.
        QFile::remove(out);
        QStringList args{"--struktura", "JPK_KR_PD", "--jpk", in, "-o", out};
        if (!c.markers.isEmpty()) {
            const QString csv = dir.filePath("m.csv");
            ASSERT_TRUE(writeAll(csv, c.markers));
            args << "--znaczniki" << csv;
        }
        const CliRun r = cli(args + c.options);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        for (const QString& s : c.said)
            EXPECT_TRUE(r.err.contains(s)) << r.err.toStdString();
        // The list of expected texts doubles as the expectation of a file: an empty list means
        // that none may exist, even when the run leaves with a message only.
        EXPECT_EQ(QFileInfo::exists(out), !c.written.isEmpty());
        if (!c.written.isEmpty()) {
            for (const QByteArray& w : c.written)
                EXPECT_TRUE(readAll(out).contains(w)) << w.toStdString();
            EXPECT_PD_SCHEMA_VALID(out);
        }
    }
}

// The PD-only values: the options win over the PD settings, which win over the defaults.
TEST(PdConvert, PdValuesComeFromOptionsThenPdSettingsThenDefaults)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.xml");
    ASSERT_TRUE(writeAll(in, mendedSample()));
    const QString markers = dir.filePath("m.csv");
    ASSERT_TRUE(writeAll(markers, "konto;S_12_1\n34/24222;INNE\n"));
    QByteArray settings = readAll(kPdTestSettings);
    // The literals are split because a hex escape takes as many hex digits as follow it: "\xB126"
    // would be read as one escape, not as a byte and the text 26. Each replace puts a value after
    // the field's last separator, where the settings file has none.
    settings.replace("K_2\xC5\xB1" "26\xC5\xB1", "K_2\xC5\xB1" "26\xC5\xB1" "7");
    // Written with a decimal comma; the file must show it as 3.50.
    settings.replace("K_3\xC5\xB1" "27\xC5\xB1", "K_3\xC5\xB1" "27\xC5\xB1" "3,5");
    settings.replace("CelZlozenia\xC5\xB1" "9\xC5\xB1", "CelZlozenia\xC5\xB1" "9\xC5\xB1" "2");
    settings.replace("ed_Znacznik_EST_Checked=FALSE", "ed_Znacznik_EST_Checked=TRUE");
    const QString pdIni = dir.filePath("pd.ini");
    ASSERT_TRUE(writeAll(pdIni, settings));
    const QString out = dir.filePath("out.xml");
    // Holds no PD settings and none of the PD value options, so the run with it alone shows the
    // defaults. The later runs add one source at a time on top of it.
    const QStringList base{"--struktura", "JPK_KR_PD", "--jpk", in, "--znaczniki", markers, "-o", out, "--yes"};

    const CliRun defaults = cli(base);
    ASSERT_EQ(defaults.code, 0) << defaults.err.toStdString();
    QByteArray xml = readAll(out);
    EXPECT_TRUE(xml.contains("<CelZlozenia>1</CelZlozenia>"));
    EXPECT_TRUE(xml.contains("<K_2>0.00</K_2>"));
    EXPECT_FALSE(xml.contains("Znacznik_EST"));
    EXPECT_FALSE(xml.contains("RokPdDataOd"));

    const CliRun fromSettings = cli(base + QStringList{"--ustawienia-pd", pdIni});
    ASSERT_EQ(fromSettings.code, 0) << fromSettings.err.toStdString();
    xml = readAll(out);
    EXPECT_TRUE(xml.contains("<CelZlozenia>2</CelZlozenia>"));
    EXPECT_TRUE(xml.contains("<K_2>7.00</K_2>\n    <K_3>3.50</K_3>\n    <K_4>0.00</K_4>"));
    EXPECT_TRUE(xml.contains("<Znacznik_EST>1</Znacznik_EST>"));
    // The JPK_KR(1) file's entity wins over the one the PD settings hold.
    EXPECT_TRUE(xml.contains("<etd:NIP>8117960116</etd:NIP>"));

    // The counterparties come through the PD settings' Kontrahent block.
    const QString counterparties = dir.filePath("kontrahenci.txt");
    ASSERT_TRUE(writeAll(counterparties, "K001;PL;5260250274\nK002;DE;DE123456789\n"));
    // The options set K_2 and K_8 but not K_3, and the settings hold K_2 and K_3. The expected
    // 9.00, 3.50 and -1.50 show that precedence is decided field by field and that --rpd does not
    // discard the settings' other values.
    const CliRun fromOptions =
        cli(base + QStringList{"--ustawienia-pd", pdIni, "--rpd", "K_2=9,K_8=-1.5", "--cel", "1", "--rok-od",
                               "2019-07-01", "--rok-do", "2020-06-30", "--rok-pd-od", "2020-01-01", "--rok-pd-do",
                               "2020-12-31", "--mssf", "--kontrahent", counterparties});
    ASSERT_EQ(fromOptions.code, 0) << fromOptions.err.toStdString();
    xml = readAll(out);
    EXPECT_TRUE(xml.contains("<CelZlozenia>1</CelZlozenia>"));
    EXPECT_TRUE(xml.contains("<K_2>9.00</K_2>\n    <K_3>3.50</K_3>"));
    EXPECT_TRUE(xml.contains("<K_8>-1.50</K_8>"));
    EXPECT_TRUE(xml.contains("<RokDataOd>2019-07-01</RokDataOd>\n    <RokDataDo>2020-06-30</RokDataDo>\n"
                             "    <RokPdDataOd>2020-01-01</RokPdDataOd>\n    <RokPdDataDo>2020-12-31</RokPdDataDo>"));
    // The first mark comes from the settings and the second from --mssf, so the option adds to the
    // settings' marks and does not replace them.
    EXPECT_TRUE(xml.contains("<Znacznik_EST>1</Znacznik_EST>\n    <Znacznik_MSSF>1</Znacznik_MSSF>"));
    EXPECT_TRUE(xml.contains("<Kontrahent>\n    <T_1>K002</T_1>\n    <T_2>DE</T_2>\n    <T_3>DE123456789</T_3>"));
    EXPECT_PD_SCHEMA_VALID(out);
}

// --struktura JPK_KR_PD over a PD settings file is the plain PD road; the options of the PD
// values and the marker file work there too, the markers over the books' own.
TEST(PdConvert, PdSettingsAreThePlainRoad)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.xml");
    const QString books = QStringLiteral(TABULO_TEST_DATA "/import/pd/ksiegi_2025.txt");
    const CliRun plain = cli({"--struktura", "JPK_KR_PD", "--settings", kPdTestSettings, books, "-o", out});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    // The conversion reports what it carried over with this word; its absence shows that the books
    // were read straight into the PD tables.
    EXPECT_FALSE(plain.err.contains(q("Przeniesiono")));
    const QByteArray before = readAll(out);
    // The starting point: the account is there and the marker is not, so finding the marker after
    // the second run can only be the marker file's doing.
    EXPECT_TRUE(before.contains("<S_1>130</S_1>"));
    EXPECT_FALSE(before.contains("<S_12_1>BAAII1c_W</S_12_1>"));

    const QString markers = dir.filePath("m.csv");
    ASSERT_TRUE(writeAll(markers, "konto;S_12_1\n130;BAAII1c_W\n"));
    // Without --struktura this time: the PD settings file alone settles which structure is
    // written.
    const CliRun options =
        cli({"--settings", kPdTestSettings, books, "-o", out, "--yes", "--rpd", "K_7=12.34", "--znaczniki", markers});
    ASSERT_EQ(options.code, 0) << options.err.toStdString();
    const QByteArray after = readAll(out);
    EXPECT_TRUE(after.contains("<K_7>12.34</K_7>"));
    const qsizetype account = after.indexOf("<S_1>130</S_1>");
    ASSERT_GE(account, 0);
    // Compares positions: the first S_12_1 after account 130 must be the one from the marker file.
    // A search for the marker's text alone would also accept it on some other account.
    EXPECT_EQ(after.indexOf("<S_12_1>BAAII1c_W</S_12_1>", account), after.indexOf("<S_12_1>", account));
    EXPECT_PD_SCHEMA_VALID(out);
}

// Calls that cannot be carried out are refused before anything is read (exit code 2).
TEST(PdConvert, WrongCallsAreRefused)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.xml");
    const QString kr1Books = kKr1ExampleBooks;
    const struct
    {
        QStringList args;
        // A part of the message, enough to tell one refusal from another. For example, --rpd
        // splits its list at commas, so "K_1=1,5" is taken as K_1=1 and a stray "5", and the
        // message quotes the "5".
        const char* said;
    } cases[] = {
        {{"--struktura", "JPK_KR_P", "--jpk", kKr1Sample}, "Nieznana struktura dokumentu \"JPK_KR_P\" (znane: JPK_KR, JPK_KR_PD)"},
        {{"--struktura", "JPK_KR", "--settings", kPdTestSettings, kr1Books}, "przeczy plikowi ustawień"},
        {{"--struktura", "JPK_KR_PD", "--settings", kKr1ExampleSettings, "--jpk", kKr1Sample},
         "Opcji --jpk nie łączy się z --settings w drodze z JPK_KR(1)"},
        {{"--struktura", "JPK_KR_PD"}, "Nie podano pliku z danymi"},
        {{"--settings", kKr1ExampleSettings, kr1Books, "--wariant", "7"}, "idą tylko z --struktura JPK_KR_PD"},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--wariant", "9"},
         "--wariant: Niepoprawna wartość \"9\" (oczekiwano liczby od 1 do 8)"},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--cel", "3"}, "--cel: Niepoprawna wartość \"3\""},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--rpd", "K_9=1"}, "--rpd: niepoprawna pozycja \"K_9=1\""},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--rpd", "K_1=1,5"}, "--rpd: niepoprawna pozycja \"5\""},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--rok-od", "2020-13-01"},
         "--rok-od: niepoprawna data \"2020-13-01\""},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--ustawienia-pd", kKr1ExampleSettings},
         "nie jest plikiem ustawień JPK_KR_PD"},
        {{"--struktura", "JPK_KR_PD", "--settings", kPdTestSettings, kr1Books, "--ustawienia-pd", kPdTestSettings},
         "Opcji --ustawienia-pd nie łączy się z plikiem ustawień JPK_KR_PD w --settings"},
        {{"--struktura", "JPK_KR_PD", "--jpk", kKr1Sample, "--kontrahent", kr1Books},
         "Opcja --kontrahent w drodze z JPK_KR(1) wymaga --ustawienia-pd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = cli(c.args + QStringList{"-o", out});
        // Code 2 is for a call that makes no sense, 1 for data that cannot be converted; the tests
        // above expect 1 for faulty files.
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(q(c.said))) << r.err.toStdString();
        // The cases share this path without removing it, which works because none of them may
        // create it.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// A file of another form (a JPK_KR_PD file, say) is not taken for JPK_KR(1).
TEST(PdConvert, OnlyAJpkKr1FileIsConverted)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.xml");
    const CliRun r = cli({"--struktura", "JPK_KR_PD", "--jpk",
                          QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/schema_probe.xml"), "-o", out});
    // The call itself is well formed and the fault shows only once the file is read, hence 1 and
    // not 2.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(q("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"JPK_KR (1)\"")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

// A PD configuration made from the JPK_KR(1) example's settings reads the same books into the
// PD tables: the ZOiS and Dziennik values as JPK_KR(1) reads them, the entity as it was.
TEST(PdConvert, ConfigurationDerivedFromJpkKr1Settings)
{
    using namespace tabulo;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Workspace kr1;
    SettingsFile kr1Settings;
    ASSERT_TRUE(loadSession(kr1, kr1Settings, CommandLine{}, kKr1ExampleSettings));
    // Gives the entity a known value before the configuration is derived, so that finding it again
    // at the end proves it was carried over and saved.
    kr1.setHeader(u"NIP", QStringLiteral("5272684423"));

    const QString path = dir.filePath(QStringLiteral("JPK_KR1_ConfigPD.ini"));
    Workspace pd(jpkKrPd());
    SettingsFile pdSettings;
    // The file does not exist yet in the new folder, so the result is not checked. The call is
    // still needed: it is the only place where pdSettings is given the path that save() writes to.
    loadSession(pd, pdSettings, CommandLine{}, path);
    // The order matters: the values are derived into the workspace, then stored in the settings,
    // then saved. Reversing any two would leave the file without them.
    jpk::deriveConfiguration(kr1, pd);
    storeSession(pd, pdSettings);
    ASSERT_TRUE(pdSettings.save());
    // Compares addresses, so the saved file must be recognised as the very same document
    // description, not merely a similar one.
    ASSERT_EQ(&settingsFileDocument(path), &jpkKrPd());

    // Reads the example books with the given settings and writes the tables as CSV files to a
    // folder of its own, so the two runs do not overwrite each other.
    const auto import = [&](const QString& settings, const QString& to) {
        return runTabuloCli({"import", "--settings", settings, kKr1ExampleBooks, "--dump", dir.filePath(to)});
    };
    const CliRun pdRun = import(path, QStringLiteral("pd"));
    // No counterparties in JPK_KR(1) books, and their postings' rows are left for the user to map.
    EXPECT_EQ(pdRun.code, 0) << pdRun.err.toStdString();
    EXPECT_EQ(pdRun.out, QStringLiteral("Kontrahent: 0\nZOiS: 33\nDziennik: 50\nZapisy na koncie: 150\n"));
    EXPECT_TRUE(pdRun.err.contains(QStringLiteral("- Zapisy na koncie:"))) << pdRun.err.toStdString();
    const CliRun krRun = import(kKr1ExampleSettings, QStringLiteral("kr1"));
    ASSERT_EQ(krRun.code, 0) << krRun.err.toStdString();

    // Column by column: the PD dump's field against its JPK_KR(1) counterpart.
    const auto columns = [&](const QString& file, const QStringList& names) {
        // Picks the named columns by the heading row, so their order in the dump does not matter,
        // and joins each row's cells with '|'. A name missing from the heading gives index -1, for
        // which value() returns an empty string, so it shows as an empty cell and not as an error.
        QFile f(dir.filePath(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList head = lines.value(0).split(u';');
        QStringList out;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(u';');
            QStringList row;
            for (const QString& n : names)
                row.append(cells.value(head.indexOf(n)));
            out.append(row.join(u'|'));
        }
        return out;
    };
    const QStringList zois = columns(QStringLiteral("pd/zois.csv"), {"S_1", "S_2", "S_4", "S_7", "S_11"});
    // Checked before the comparison, because two empty lists would also be equal.
    ASSERT_EQ(zois.size(), 33);
    EXPECT_EQ(zois, columns(QStringLiteral("kr1/zois.csv"),
                            {"KodKonta", "OpisKonta", "BilansOtwarciaWinien", "ObrotyMa", "SaldoMa"}));
    const QStringList entries = columns(QStringLiteral("pd/dziennik.csv"), {"D_1", "D_5", "D_8", "D_9", "D_11"});
    ASSERT_EQ(entries.size(), 50);
    EXPECT_EQ(entries, columns(QStringLiteral("kr1/dziennik.csv"), {"NrZapisuDziennika", "RodzajDowodu",
                                                                     "DataKsiegowania", "KodOperatora",
                                                                     "DziennikKwotaOperacji"}));
    // Two bars in a row mean an empty cell between others. Columns missing on both sides would
    // compare equal as empties, and this check catches that.
    EXPECT_FALSE(entries.first().contains(QStringLiteral("||"))) << entries.first().toStdString();

    // The entity, the import format and the substitution table come along; the output name does not.
    Workspace back(jpkKrPd());
    // Loaded afresh from the saved file, so the checks below see what was stored and not what pd
    // still holds in memory.
    SettingsFile backSettings;
    ASSERT_TRUE(loadSession(back, backSettings, CommandLine{}, path));
    EXPECT_EQ(back.header(u"NIP"), QStringLiteral("5272684423"));
    for (const auto& [block, setting] : {std::pair{MappingTable::ZOiS, BlockSetting::Start},
                                         std::pair{MappingTable::DZ, BlockSetting::End},
                                         std::pair{MappingTable::KZ, BlockSetting::Start}})
        EXPECT_EQ(back.blockText(block, setting), kr1.blockText(block, setting));
    EXPECT_EQ(back.choice(Setting::Encoding), kr1.choice(Setting::Encoding));
    EXPECT_NE(back.text(Setting::OutputFile), kr1.text(Setting::OutputFile));
    EXPECT_EQ(back.mappingTable(MappingTable::DEF).cell(1, 7), kr1.mappingTable(MappingTable::DEF).cell(1, 7));
    // Without this the comparison above would also pass with both cells empty.
    EXPECT_FALSE(back.mappingTable(MappingTable::DEF).cell(1, 7).isEmpty());
}
