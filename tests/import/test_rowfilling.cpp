// Row filling: one line into one ledger row, and the header line into the header boxes.
#include "core/prompter.h"
#include "core/workspace.h"
#include "fixture.h"
#include "import/mappingtables.h"
#include "import/rowfilling.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace tabulo;
using test::mapField;

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

class RowFilling : public ::testing::Test
{
protected:
    RowFilling()
    {
        for (const MappingTable t : kMappingTables)
            setMappingDefaults(ws, t);
        ws.setItemIndex("cb_separator", 2);
    }
    bool fillZois(const char* line) { return WypelnijWiersz(ws, p, q(line), MappingTable::ZOiS, ws.zois(), "ZOiS"); }
    bool fillKz(const char* line)
    {
        return WypelnijWiersz(ws, p, q(line), MappingTable::KZ, ws.kontoZapis(), "Zapisy na koncie");
    }
    int col(const LedgerTable& t, const char* name) const { return t.fieldIndex(QString::fromLatin1(name)); }

    Workspace ws;
    RecordingPrompter p;
};

} // namespace

TEST_F(RowFilling, DefaultTablesAppendEmptyRows)
{
    ASSERT_TRUE(fillZois("100;Kasa;1 250,00"));
    ASSERT_EQ(ws.zois().rowCount(), 1);
    for (int c = 0; c < ws.zois().fieldCount(); ++c)
        EXPECT_TRUE(ws.zois().isNull(0, c));
    ws.mappingTable(MappingTable::ZOiS).setRowCount(1);
    EXPECT_TRUE(fillZois("x"));
    EXPECT_EQ(ws.zois().rowCount(), 2);
    EXPECT_FALSE(fillZois("")) << "an empty line appends nothing";
    EXPECT_EQ(ws.zois().rowCount(), 2);
    EXPECT_TRUE(p.entries.empty());
}

TEST_F(RowFilling, ValuesDefaultsAndTypes)
{
    mapField(ws, MappingTable::ZOiS, "KodKonta", "1", "brak");
    mapField(ws, MappingTable::ZOiS, "OpisKonta", "9", "#(@2) (dom.)");
    mapField(ws, MappingTable::ZOiS, "ObrotyWinien", "3");
    mapField(ws, MappingTable::ZOiS, "ObrotyMa", "4");
    mapField(ws, MappingTable::ZOiS, "SaldoMa", "0", "12,5");
    const LedgerTable& z = ws.zois();

    ASSERT_TRUE(fillZois("   ;Kasa;1 234,56;abc"));
    EXPECT_EQ(z.string(0, col(z, "KodKonta")), "brak") << "a blank field takes the default";
    EXPECT_EQ(z.string(0, col(z, "OpisKonta")), "Kasa (dom.)") << "a position beyond the line takes the default";
    EXPECT_DOUBLE_EQ(z.floatValue(0, col(z, "ObrotyWinien")), 1234.56);
    EXPECT_FALSE(z.isNull(0, col(z, "ObrotyMa")));
    EXPECT_DOUBLE_EQ(z.floatValue(0, col(z, "ObrotyMa")), 0.0) << "an unreadable amount is 0";
    EXPECT_DOUBLE_EQ(z.floatValue(0, col(z, "SaldoMa")), 12.5);

    ws.setChecked("chb_FloatZeroExNull", true);
    ASSERT_TRUE(fillZois("100;Kasa;0,00;abc"));
    EXPECT_TRUE(z.isNull(1, col(z, "ObrotyWinien")));
    EXPECT_TRUE(z.isNull(1, col(z, "ObrotyMa")));
    EXPECT_TRUE(p.entries.empty()) << test::joined(p);
}

TEST_F(RowFilling, LengthWarningOncePerOverlongValue)
{
    mapField(ws, MappingTable::KZ, "KodWalutyWinien", "1");
    ASSERT_TRUE(fillKz("ABCD"));
    ASSERT_TRUE(fillKz("ABC"));
    const LedgerTable& k = ws.kontoZapis();
    EXPECT_EQ(k.string(0, col(k, "KodWalutyWinien")), "ABC");
    EXPECT_EQ(k.maxLen(col(k, "KodWalutyWinien")), 4);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.last(), q("Do pola KodWalutyWinien[3] wczytywana wartość ma długość 4 !"));
}

TEST_F(RowFilling, ErrorsCancelTheRowWithTheLineAndTheReason)
{
    struct Case
    {
        const char* field;
        const char* position;
        const char* def;
        const char* condition;
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"KodKonta", "1", "", "@IF(x|PL)", "A;B", "Błędna składnia warunku IF:\r[@IF(x|PL)]"},
        {"KodKonta", "5", "Nr #(@1", "", "A;B", "Błędna składnia warunku DEF:\r[Nr #(@1]"},
        {"KodKontaX", "1", "", "", "A;B", "Brak szukanego pola [KodKontaX] ???"},
    };
    // A long line or expression is quoted up to 200 characters and "…".
    const QString longLine = QStringLiteral("A;") + QString(300, u'x');
    const QString longCondition = QStringLiteral("@IF(x|") + QString(300, u'y') + u')';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        setMappingDefaults(ws, MappingTable::ZOiS);
        mapField(ws, MappingTable::ZOiS, "OpisKonta", "2");
        StringGrid& g = ws.mappingTable(MappingTable::ZOiS);
        g.setCell(0, 1, q(c.field));
        g.setCell(3, 1, q(c.position));
        g.setCell(4, 1, q(c.def));
        g.setCell(5, 1, q(c.condition));
        p.entries.clear();
        EXPECT_FALSE(fillZois(c.line));
        EXPECT_EQ(ws.zois().rowCount(), 0);
        ASSERT_EQ(p.entries.size(), 1u);
        EXPECT_EQ(p.last(), q("Błąd podziału wiersza ZOiS:\r") + q(c.line) + q("\rKomunikat:") + q(c.reason));
    }
    setMappingDefaults(ws, MappingTable::ZOiS);
    ws.mappingTable(MappingTable::ZOiS).setCell(5, 1, longCondition);
    p.entries.clear();
    EXPECT_FALSE(fillZois(longLine.toUtf8().constData()));
    EXPECT_EQ(p.last(), q("Błąd podziału wiersza ZOiS:\r") + longLine.left(200) + u'\u2026' +
                            q("\rKomunikat:Błędna składnia warunku IF:\r[") + longCondition.left(200) + u'\u2026' + u']');
}

TEST_F(RowFilling, BadDateAndAbort)
{
    ws.setItemIndex("cb_data", 1);
    mapField(ws, MappingTable::DZ, "DataOperacji", "2");
    mapField(ws, MappingTable::DZ, "NrZapisuDziennika", "1", "", "@IF(1|X|ABORT)");
    auto fill = [&](const char* line) {
        return WypelnijWiersz(ws, p, q(line), MappingTable::DZ, ws.dziennik(), "Dziennik");
    };
    ASSERT_TRUE(fill("A;2016-12-31"));
    EXPECT_EQ(qdateFromDateValue(ws.dziennik().date(0, 5)), QDate(2016, 12, 31));
    EXPECT_FALSE(fill("B;2016-13-01"));
    EXPECT_EQ(p.last(), q("Błąd podziału wiersza Dziennik:\rB;2016-13-01\rKomunikat:Błąd określenia DATY wg(2016-13-01)"));
    const auto messages = p.entries.size();
    EXPECT_FALSE(fill("X;2016-12-31"));
    EXPECT_EQ(p.entries.size(), messages) << "ABORT is silent";
    EXPECT_EQ(ws.dziennik().rowCount(), 1);
}

TEST_F(RowFilling, HeaderLine)
{
    StringGrid& nag = ws.mappingTable(MappingTable::NAG);
    nag.setCell(0, 18, "CelZlozenia");
    nag.setCell(1, 18, "18");
    nag.setCell(0, 19, "NieMaTakiego");
    nag.setCell(1, 19, "1");
    nag.setCell(2, 7, "domyślny REGON");   // REGON at 7, the line has no field 7
    nag.setCell(1, 2, "0");                // DataDo: position 0 leaves the date alone
    nag.setCell(2, 2, "31-12-2016");
    ws.setDate("ed_DataDo", QDate(2015, 1, 1));
    ws.setText("ed_NIP", "stary");

    // Cel: the word decides; an empty field with an empty default leaves the box as it was.
    struct Cel
    {
        const char* word;
        bool before;
        bool after;
    };
    const Cel cel[] = {{"korekta", false, true}, {"1", false, true}, {"N", true, false}, {"", true, true}};
    for (const auto& [word, before, ticked] : cel) {
        SCOPED_TRACE(word);
        ws.setChecked("ed_CelZlozenia", before);
        QString line = q("01-01-2016;;PLN;1471;;Firma;");
        for (int i = 7; i < 18; ++i)
            line += u';';
        line += q(word);
        ASSERT_TRUE(WypelnijNaglowek(ws, p, line));
        EXPECT_EQ(ws.checked("ed_CelZlozenia"), ticked);
    }
    EXPECT_EQ(ws.date("ed_DataOd"), QDate(2016, 1, 1));
    EXPECT_EQ(ws.date("ed_DataDo"), QDate(2015, 1, 1));
    EXPECT_EQ(ws.text("ed_KodUrzedu"), "1471");
    EXPECT_EQ(ws.text("ed_NIP"), "") << "an empty field with no default clears the box";
    EXPECT_EQ(ws.text("ed_PelnaNazwa"), "Firma");
    EXPECT_EQ(ws.text("ed_REGON"), q("domyślny REGON"));
    EXPECT_TRUE(p.entries.empty()) << test::joined(p);

    ws.setText("ed_Poczta", "Kraków");
    EXPECT_FALSE(WypelnijNaglowek(ws, p, q("31.02.2016;x;EUR")));
    EXPECT_EQ(p.last(), q("Błąd podziału wiersza nagłówka:\r31.02.2016;x;EUR\rKomunikat:"
                          "Błąd określenia DATY wg(31.02.2016)"));
    EXPECT_EQ(ws.text("ed_DomyslnyKodWaluty"), "PLN") << "rows after the faulty date are not read";
}
