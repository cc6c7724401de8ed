/*
 * Checks the writer of JPK_KR_PD files on small books filled in memory. The fixture fills a
 * workspace and fixes the clock before each test; a test then changes single cells or header
 * values through the set and clear helpers and generates a file in a temporary directory. Two
 * tests write successfully and validate the result against the schema, reading it back as XML or
 * as plain bytes. The last one plants one fault at a time in fresh books and expects the matching
 * message and an empty directory.
 */
#include "amounts.h"
#include "jpktestutil.h"

#include "jpk/writer.h"

#include "core/documentstructure.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <QDir>
#include <functional>
#include <memory>
#include "pdschemalint.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace tabulo;
using namespace tabulo::jpk;
using namespace tabulo::jpktest;

namespace {

// A fixed moment in place of the system clock, so the stamp in the file does not depend on when
// the test runs.
const QDateTime kPdClock(QDate(2026, 3, 31), QTime(10, 0, 0));

using tabulo::testing::Lint;
using tabulo::testing::xmllint;

// The overloads pick the kind of cell by the type of the value: text, amount or date. The field is
// looked up by its name in the table, and rows count from 0.
void set(LedgerTable& t, qsizetype r, const char* f, const QString& v)
{
    t.setString(r, t.fieldIndex(QString::fromLatin1(f)), v);
}
void set(LedgerTable& t, qsizetype r, const char* f, Amount v) { t.setAmount(r, t.fieldIndex(QString::fromLatin1(f)), v); }
void set(LedgerTable& t, qsizetype r, const char* f, QDate v)
{
    t.setDate(r, t.fieldIndex(QString::fromLatin1(f)), dateValueFromQDate(v));
}
// Makes the cell null, which is not the same as an amount of 0.00; the one-sided posting test
// below uses both.
void clear(LedgerTable& t, qsizetype r, const char* f) { t.setNull(r, t.fieldIndex(QString::fromLatin1(f))); }

// The row is posted while still empty and its cells are set afterwards by index, so the caller has
// to fill in whatever the writer requires.
qsizetype addRow(LedgerTable& t)
{
    const qsizetype r = t.append();
    t.post();
    return r;
}

// Amounts in the file as whole grosze, read back from their text.
long long cents(const char* text) { return std::llround(std::stod(text) * 100); }

struct PdFixture : ::testing::Test
{
    QTemporaryDir dir;
    // Declared before ws on purpose: members are initialised in the order of declaration, and the
    // reference is bound to this object.
    std::unique_ptr<Workspace> owned = std::make_unique<Workspace>(jpkKrPd());
    Workspace& ws = *owned;
    RecordingPrompter prompter;
    RecordingProgress progress;
    GenerateOptions options;

    // Runs before every test, so each starts from the same unchanged books.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        options.now = [] { return kPdClock; };
        fill();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Takes a full path, as path() gives it, not a bare file name.
    GenerateStatus generate(const QString& name)
    {
        return generateAs(ws, name, prompter, progress, options);
    }

    // Empty when nothing was said, so it can be streamed into a failure message at any time.
    QString lastMessage() const { return prompter.entries.empty() ? QString() : prompter.entries.back().text; }

    // Two counterparties, three accounts, two entries whose four posting lines come out of
    // order, one line in a foreign currency on the Ma side, RPD amounts.
    void fill() { fillSmallPdBooks(ws); }

};

TEST_F(PdFixture, WritesAValidDocumentWithNestedPostingsAndItsControls)
{
    // Without xmllint the whole test is skipped, the reading back below included.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    const QString file = path(QStringLiteral("JPK_KR_PD.xml"));
    ASSERT_EQ(generate(file), GenerateStatus::Written) << lastMessage().toStdString();
    EXPECT_EQ(lastMessage(), QStringLiteral("Utworzono plik JPK_KR_PD\r") + file);
    EXPECT_PD_SCHEMA_VALID(file);

    pugi::xml_document doc;
    // This overload of load_file takes a narrow path, so the name is given in the local encoding.
    ASSERT_TRUE(doc.load_file(file.toLocal8Bit().constData()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.child("Naglowek").child_value("RokDataOd"), "2025-01-01"); // taken from DataOd
    // The books set no separate tax year, so its element is left out altogether and is not written
    // empty.
    EXPECT_FALSE(root.child("Naglowek").child("RokPdDataOd"));
    EXPECT_FALSE(root.child("Podmiot1").child("Znacznik_EST"));
    EXPECT_STREQ(root.child("RPD").child_value("K_4"), "1234.50");
    EXPECT_STREQ(root.child("ZOiS").child("ZOiS7").child_value("S_2"), "Rozrachunki z odbiorcami — Müller GmbH");

    // The parent account derived from S_1 where S_3 is empty.
    std::vector<std::string> parents;
    for (pugi::xml_node a : root.child("ZOiS").children("ZOiS7"))
        parents.emplace_back(a.child_value("S_3"));
    EXPECT_EQ(parents, (std::vector<std::string>{"201-1", "700", "13"}));

    // Entries in table order, each with its lines in table order; Z_1 numbers the lines in the file.
    std::vector<std::string> seen;
    // The totals are gathered anew from the rows of the file, as whole grosze, so comparing them
    // with the controls involves no rounding of fractions.
    long long entries = 0, lines = 0, sumD11 = 0, sumWn = 0, sumMa = 0;
    for (pugi::xml_node e : root.children("Dziennik")) {
        ++entries;
        sumD11 += cents(e.child_value("D_11"));
        for (pugi::xml_node l : e.children("KontoZapis")) {
            ++lines;
            // Gives each line a short form: entry, line number, account and side, for example
            // "DZ/1 1 130 Wn".
            std::string s = std::string(e.child_value("D_1")) + " " + l.child_value("Z_1") + " " + l.child_value("Z_3");
            if (l.child("Z_4")) {
                sumWn += cents(l.child_value("Z_4"));
                s += " Wn";
            }
            if (l.child("Z_7")) {
                sumMa += cents(l.child_value("Z_7"));
                s += " Ma";
            }
            // A line carries its amount on one side, never on both.
            EXPECT_FALSE(l.child("Z_4") && l.child("Z_7"));
            seen.push_back(s);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"DZ/1 1 130 Wn", "DZ/1 2 201-1-1 Ma", "DZ/2 3 201-1-1 Wn",
                                              "DZ/2 L-7 700 Ma"}));
    const pugi::xml_node foreign = doc.select_node("//KontoZapis[Z_3='700']").node();
    EXPECT_STREQ(foreign.child_value("Z_8"), "25.00");
    EXPECT_STREQ(foreign.child_value("Z_9"), "EUR");

    // Ctrl agrees with the file's own rows and with the books' totals.
    const pugi::xml_node ctrl = root.child("Ctrl");
    EXPECT_EQ(std::stoll(ctrl.child_value("C_1")), entries);
    EXPECT_EQ(cents(ctrl.child_value("C_2")), sumD11);
    EXPECT_EQ(std::stoll(ctrl.child_value("C_3")), lines);
    EXPECT_EQ(cents(ctrl.child_value("C_4")), sumWn);
    EXPECT_EQ(cents(ctrl.child_value("C_5")), sumMa);
    // 150.10 on each side, in grosze. Comparing with fixed figures also catches an amount that is
    // wrong in the rows and in the controls alike.
    EXPECT_EQ(sumD11, 15010);
    EXPECT_EQ(sumWn, 15010);
    EXPECT_EQ(sumMa, 15010);
}

TEST_F(PdFixture, ForeignAddressVariantWithoutMarkersAndTaxYear)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    // Typed in lower case: the choice and the file take it as the schema's code.
    ws.setHeader(u"KodKraju", QStringLiteral(" de"));
    ws.setHeader(u"Miejscowosc", QStringLiteral("München"));
    ws.setHeader(u"WariantZOiS", QStringLiteral("8"));
    // Both ends of the tax year are given, since one without the other stops the generation, as
    // the fault cases below show.
    ws.setHeaderDate(u"RokPdDataOd", QDate(2025, 1, 1));
    ws.setHeaderDate(u"RokPdDataDo", QDate(2025, 12, 31));
    ws.setHeaderChecked(u"Znacznik_EST", true);
    // Variant 8 is written without the marker that variant 7 demands of every account.
    for (qsizetype r = 0; r < ws.zois().rowCount(); ++r)
        clear(ws.zois(), r, "S_12_1");
    // A line without an amount on either side is a Winien line of 0.00.
    clear(ws.kontoZapis(), 0, "Z_4");
    set(ws.kontoZapis(), 0, "Z_7", Amount());
    const QString file = path(QStringLiteral("zagr.xml"));
    ASSERT_EQ(generate(file), GenerateStatus::Written) << lastMessage().toStdString();
    EXPECT_PD_SCHEMA_VALID(file);
    const QByteArray bytes = jpktest::readAll(file);
    EXPECT_TRUE(bytes.contains("<AdresZagr>"));
    // The typed " de" has lost its space and become upper case.
    EXPECT_TRUE(bytes.contains("KodKraju>DE</"));
    EXPECT_FALSE(bytes.contains("<AdresPol>"));
    EXPECT_FALSE(bytes.contains("Wojewodztwo"));
    EXPECT_TRUE(bytes.contains("<ZOiS8>"));
    EXPECT_TRUE(bytes.contains("<Znacznik_EST>1</Znacznik_EST>"));
    EXPECT_TRUE(bytes.contains("<RokPdDataDo>2025-12-31</RokPdDataDo>"));
    EXPECT_TRUE(bytes.contains("<Z_3>201-1-1</Z_3>\n      <Z_4>0.00</Z_4>\n    </KontoZapis>"));
    // The first table row lost its 100.00 on the Winien side, so C_4 falls from 150.10 to 50.10,
    // while the Ma side in C_5 keeps its 150.10.
    EXPECT_TRUE(bytes.contains("<C_4>50.10</C_4>"));
    EXPECT_TRUE(bytes.contains("<C_5>150.10</C_5>"));
}

// Each seeded fault stops the generation with a message naming it, and nothing is written.
TEST_F(PdFixture, FaultsStopWithTheirMessageAndWriteNothing)
{
    struct Case
    {
        const char* name;
        // Makes the one change that spoils otherwise good books.
        std::function<void(Workspace&)> seed;
        QString message;
    };
    const std::vector<Case> cases{
        {"posting of no entry", [](Workspace& w) { set(w.kontoZapis(), 3, "D_1", QStringLiteral("DZ/9")); },
         QStringLiteral("Wiersz 4 sekcji Zapisy na koncie należy do zapisu <D_1> \"DZ/9\", którego nie ma w sekcji "
                        "Dziennik")},
        {"entry without postings",
         [](Workspace& w) {
             // The new entry gets its texts, dates and amount, so that the lack of posting lines
             // is the one thing left to complain about.
             const qsizetype r = addRow(w.dziennik());
             set(w.dziennik(), r, "D_1", QStringLiteral("DZ/3"));
             for (const char* f : {"D_2", "D_4", "D_5", "D_9", "D_10"})
                 set(w.dziennik(), r, f, QStringLiteral("x"));
             for (const char* f : {"D_6", "D_7", "D_8"})
                 set(w.dziennik(), r, f, QDate(2025, 1, 2));
             set(w.dziennik(), r, "D_11", "1"_zl);
         },
         QStringLiteral("Zapis <D_1> \"DZ/3\" (wiersz 3 sekcji Dziennik) nie ma wierszy w sekcji Zapisy na koncie")},
        {"two entries of one number", [](Workspace& w) { set(w.dziennik(), 1, "D_1", QStringLiteral("DZ/1")); },
         QStringLiteral("Numer <D_1> \"DZ/1\" powtarza się w wierszach 1 i 2 sekcji Dziennik")},
        {"blank entry text", [](Workspace& w) { set(w.dziennik(), 0, "D_2", QStringLiteral(" \t ")); },
         QStringLiteral("Brak wartości <D_2> w wierszu 1 sekcji Dziennik")},
        {"empty line text", [](Workspace& w) { clear(w.kontoZapis(), 1, "Z_2"); },
         QStringLiteral("Brak wartości <Z_2> w wierszu 2 sekcji Zapisy na koncie")},
        {"empty account name", [](Workspace& w) { set(w.zois(), 2, "S_2", QStringLiteral("  ")); },
         QStringLiteral("Brak wartości <S_2> w wierszu 3 sekcji ZOiS")},
        {"currency gone from the list", [](Workspace& w) { set(w.kontoZapis(), 2, "Z_9", QStringLiteral("LTL")); },
         QStringLiteral("Kod waluty \"LTL\" w wierszu 3 sekcji Zapisy na koncie nie należy do listy walut JPK_KR_PD")},
        {"default currency gone from the list",
         [](Workspace& w) { w.setHeader(u"DomyslnyKodWaluty", QStringLiteral("VEF")); },
         QStringLiteral("Kod waluty \"VEF\" w nagłówku <DomyslnyKodWaluty> nie należy do listy walut JPK_KR_PD")},
        {"no tax office", [](Workspace& w) { w.setHeader(u"KodUrzedu", QStringLiteral(" ")); },
         QStringLiteral("Brak wartości <KodUrzedu> w nagłówku")},
        {"tax year begun only",
         [](Workspace& w) { w.setHeaderDate(u"RokPdDataOd", QDate(2025, 1, 1)); },
         QStringLiteral("Podano <RokPdDataOd> bez <RokPdDataDo>: należy podać obie wartości albo żadnej")},
        {"tax year ended only",
         [](Workspace& w) { w.setHeaderDate(u"RokPdDataDo", QDate(2025, 12, 31)); },
         QStringLiteral("Podano <RokPdDataDo> bez <RokPdDataOd>: należy podać obie wartości albo żadnej")},
        {"purpose 3", [](Workspace& w) { w.setHeader(u"CelZlozenia", QStringLiteral("3")); },
         QStringLiteral("Wartość <CelZlozenia> w nagłówku musi być liczbą od 1 do 2, jest: 3")},
        {"variant 9", [](Workspace& w) { w.setHeader(u"WariantZOiS", QStringLiteral("9")); },
         QStringLiteral("Wartość <WariantZOiS> musi być liczbą od 1 do 8, jest: 9")},
        {"RPD amount no number", [](Workspace& w) { w.setHeader(u"K_2", QStringLiteral("12zł")); },
         QStringLiteral("Niepoprawna kwota <K_2> w nagłówku: 12zł")},
        {"Polish address without its commune", [](Workspace& w) { w.setHeader(u"Gmina", {}); },
         QStringLiteral("Brak wartości <Gmina> w nagłówku (AdresPol)")},
        {"account without marker", [](Workspace& w) { clear(w.zois(), 1, "S_12_1"); },
         QStringLiteral("Konto 700 (wiersz 2 sekcji ZOiS) nie ma znacznika <S_12_1>, wymaganego w wariancie ZOiS7")},
        {"marker outside the variant's dictionary",
         [](Workspace& w) {
             // The variant is changed along with the marker, because the dictionary a marker is
             // checked against belongs to the variant.
             w.setHeader(u"WariantZOiS", QStringLiteral("1"));
             set(w.zois(), 0, "S_12_1", QStringLiteral("BAAI1_W"));
         },
         QStringLiteral("Znacznik <S_12_1> \"BAAI1_W\" konta 201-1-1 (wiersz 1 sekcji ZOiS) nie należy do słownika "
                        "wariantu ZOiS1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New books for each case, so a fault planted earlier cannot be the one reported.
        Workspace fresh(jpkKrPd());
        fillSmallPdBooks(fresh);
        c.seed(fresh);
        // Emptied so that lastMessage() can only come from this case.
        prompter.entries.clear();
        const QString file = path(QStringLiteral("fault.xml"));
        fresh.setText(Setting::OutputFile, file);
        OutputRequest request = outputRequest(fresh);
        EXPECT_EQ(writeDocument(fresh, request, prompter, progress, options), GenerateStatus::FillError);
        EXPECT_EQ(lastMessage(), QStringLiteral("Błąd ustawienia danych w JPK\r") + c.message);
        EXPECT_FALSE(QFileInfo::exists(file));
        // Hidden files are listed too, so a temporary file left behind by a stopped writing would
        // also fail here.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

} // namespace
