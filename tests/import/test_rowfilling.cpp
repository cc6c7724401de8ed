// Row filling: one line into one ledger row, and the header line into the header boxes.
#include "core/prompter.h"
#include "core/workspace.h"
#include "fixture.h"
#include "import/mappingtables.h"
#include "import/rowfilling.h"
#include "import/tabledump.h"
#include "utf8.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace tabulo;
using test::mapField;

namespace {

// Each test gets its own workspace, with default mappings and semicolon-separated lines, and its
// own recorder. Messages go to the recorder, so a test can check both the text said and that
// nothing was said.
class RowFilling : public ::testing::Test
{
protected:
    RowFilling()
    {
        for (const MappingTable t : kMappingTables)
            setMappingDefaults(ws, t);
        ws.setChoice(Setting::Separator, 2);
    }
    // The last argument is the section name that the messages quote, as in "Błąd podziału wiersza
    // ZOiS".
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

// The default tables map no ledger field, so a line still makes a row but all its cells stay null.
TEST_F(RowFilling, DefaultTablesAppendEmptyRows)
{
    ASSERT_TRUE(fillZois("100;Kasa;1 250,00"));
    ASSERT_EQ(ws.zois().rowCount(), 1);
    for (int c = 0; c < ws.zois().fieldCount(); ++c)
        EXPECT_TRUE(ws.zois().isNull(0, c));
    // Row 0 of the grid is the heading, so one row means a table with no mapping at all. The line
    // is still counted as a row.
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
    // Position 9 lies beyond the line, so the default is used. It is an expression: #(@2) is
    // replaced by field 2, here Kasa, and the rest is copied.
    mapField(ws, MappingTable::ZOiS, "OpisKonta", "9", "#(@2) (dom.)");
    mapField(ws, MappingTable::ZOiS, "ObrotyWinien", "3");
    mapField(ws, MappingTable::ZOiS, "ObrotyMa", "4");
    // Position 0 reads nothing from the line, so the default acts as a constant: 12,5 gives 1250
    // cents. It is parsed like an amount from the file, decimal comma included.
    mapField(ws, MappingTable::ZOiS, "SaldoMa", "0", "12,5");
    const LedgerTable& z = ws.zois();

    ASSERT_TRUE(fillZois("   ;Kasa;1 234,56;abc"));
    EXPECT_EQ(z.string(0, col(z, "KodKonta")), "brak") << "a blank field takes the default";
    EXPECT_EQ(z.string(0, col(z, "OpisKonta")), "Kasa (dom.)") << "a position beyond the line takes the default";
    EXPECT_EQ(z.amount(0, col(z, "ObrotyWinien")).cents(), 123456);
    EXPECT_TRUE(z.isNull(0, col(z, "ObrotyMa"))) << "an unreadable amount is no 0";
    // The text that could not be read is kept as a problem of the table, not sent to the prompter,
    // which is why the recorder is still empty at the end.
    ASSERT_EQ(z.valueProblemCount(), 1);
    EXPECT_EQ(z.valueProblems()[0].kind, ValueProblem::Kind::Unreadable);
    EXPECT_EQ(z.valueProblems()[0].text, "abc");
    EXPECT_EQ(z.amount(0, col(z, "SaldoMa")).cents(), 1250);

    // The setting turns a readable zero into null. Row 0, filled before, is not touched; the
    // checks look at row 1.
    ws.setChecked(Setting::ZeroAmountIsEmpty, true);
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
    // The value is cut to the field's three characters and the row is kept, while maxLen remembers
    // the length before the cut, 4. "ABC" fits exactly and adds no message.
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
    // The first condition has two parts where three are needed. The second has position 5, beyond
    // the line, so its default is evaluated and its bracket is never closed. The third names a
    // field the ledger does not have.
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
        // Puts the table back before each case, so a faulty cell of one case cannot cause the
        // message of the next.
        setMappingDefaults(ws, MappingTable::ZOiS);
        // A second row with a good mapping: the row count of 0 below then shows that the whole
        // line is dropped, not just the faulty cell.
        mapField(ws, MappingTable::ZOiS, "OpisKonta", "2");
        StringGrid& g = ws.mappingTable(MappingTable::ZOiS);
        // Ledger grids hold the field name in column 0, the position in 3, the default in 4 and
        // the condition in 5. The header grid has another layout, see HeaderLine.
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
    // Only the condition is set, with no position; it is evaluated all the same.
    ws.mappingTable(MappingTable::ZOiS).setCell(5, 1, longCondition);
    p.entries.clear();
    EXPECT_FALSE(fillZois(longLine.toUtf8().constData()));
    // Line and expression are cut separately. The line has 302 characters and is quoted as "A;"
    // with 198 x, the condition has 307 and is quoted as "@IF(x|" with 194 y, each followed by one
    // "…".
    EXPECT_EQ(p.last(), q("Błąd podziału wiersza ZOiS:\r") + longLine.left(200) + u'\u2026' +
                            q("\rKomunikat:Błędna składnia warunku IF:\r[") + longCondition.left(200) + u'\u2026' + u']');
}

TEST_F(RowFilling, BadDateAndAbort)
{
    // With this choice dates are read as year-month-day.
    ws.setChoice(Setting::DateFormat, 1);
    mapField(ws, MappingTable::DZ, "DataOperacji", "2");
    // The condition compares field 1 with X and ends the line when they are equal, so A and B pass
    // and X does not.
    mapField(ws, MappingTable::DZ, "NrZapisuDziennika", "1", "", "@IF(1|X|ABORT)");
    auto fill = [&](const char* line) {
        return WypelnijWiersz(ws, p, q(line), MappingTable::DZ, ws.dziennik(), "Dziennik");
    };
    ASSERT_TRUE(fill("A;2016-12-31"));
    EXPECT_EQ(qdateFromDateValue(ws.dziennik().date(0, 5)), QDate(2016, 12, 31));
    // Month 13 does not exist. A bad date refuses the whole row, unlike a bad amount, which only
    // leaves its cell null.
    EXPECT_FALSE(fill("B;2016-13-01"));
    EXPECT_EQ(p.last(), q("Błąd podziału wiersza Dziennik:\rB;2016-13-01\rKomunikat:Błąd określenia DATY wg(2016-13-01)"));
    // Taken before the aborted line, because the bad date has already left its message in the
    // recorder.
    const auto messages = p.entries.size();
    EXPECT_FALSE(fill("X;2016-12-31"));
    EXPECT_EQ(p.entries.size(), messages) << "ABORT is silent";
    EXPECT_EQ(ws.dziennik().rowCount(), 1);
}

TEST_F(RowFilling, HeaderLine)
{
    // The header grid holds the element name in column 0, the position in 1 and the default in 2.
    StringGrid& nag = ws.mappingTable(MappingTable::NAG);
    nag.setCell(0, 18, "CelZlozenia");
    nag.setCell(1, 18, "18");
    // An element the document does not have is passed over without a message; in a ledger table
    // the same mistake refuses the line.
    nag.setCell(0, 19, "NieMaTakiego");
    nag.setCell(1, 19, "1");
    nag.setCell(2, 7, "domyślny REGON");   // REGON at 7, the line has no field 7
    nag.setCell(1, 2, "0");                // DataDo: position 0 leaves the date alone
    nag.setCell(2, 2, "31-12-2016");
    // Old contents for two boxes: the date must survive position 0, while NIP must be cleared by
    // the empty field 5.
    ws.setHeaderDate(u"DataDo", QDate(2015, 1, 1));
    ws.setHeader(u"NIP", "stary");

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
        ws.setHeaderChecked(u"CelZlozenia", before);
        QString line = q("01-01-2016;;PLN;1471;;Firma;");
        // The text so far ends after the sixth semicolon. Eleven more make 17, which puts the word
        // in field 18, where CelZlozenia is mapped.
        for (int i = 7; i < 18; ++i)
            line += u';';
        line += q(word);
        ASSERT_TRUE(WypelnijNaglowek(ws, p, line));
        EXPECT_EQ(ws.headerChecked(u"CelZlozenia"), ticked);
    }
    EXPECT_EQ(ws.headerDate(u"DataOd"), QDate(2016, 1, 1));
    EXPECT_EQ(ws.headerDate(u"DataDo"), QDate(2015, 1, 1));
    EXPECT_EQ(ws.header(u"KodUrzedu"), "1471");
    EXPECT_EQ(ws.header(u"NIP"), "") << "an empty field with no default clears the box";
    EXPECT_EQ(ws.header(u"PelnaNazwa"), "Firma");
    EXPECT_EQ(ws.header(u"REGON"), q("domyślny REGON"));
    EXPECT_TRUE(p.entries.empty()) << test::joined(p);

    ws.setHeader(u"Poczta", "Kraków");
    // 31 February fails as the date of the first row, and reading stops there: the EUR in field 3
    // never reaches its box, which keeps PLN from the lines before.
    EXPECT_FALSE(WypelnijNaglowek(ws, p, q("31.02.2016;x;EUR")));
    EXPECT_EQ(p.last(), q("Błąd podziału wiersza nagłówka:\r31.02.2016;x;EUR\rKomunikat:"
                          "Błąd określenia DATY wg(31.02.2016)"));
    EXPECT_EQ(ws.header(u"DomyslnyKodWaluty"), "PLN") << "rows after the faulty date are not read";
}

// The preview runs each row on its own through the row filling: the values a line would give,
// every row's refusal, and nothing imported or said.
TEST_F(RowFilling, PreviewShowsEachRowsValueAndRefusal)
{
    const auto K = MappingTable::KZ;
    mapField(ws, K, "NrZapisu", "2");
    // Written so that a STOP in field 3 ends the line. The first line below has 201 there and
    // passes; the second one triggers it.
    mapField(ws, K, "KodKontaWinien", "3", {}, "@IF(3|STOP|ABORT)");
    mapField(ws, K, "KwotaWinien", "4");
    mapField(ws, K, "KwotaMa", "5");
    mapField(ws, K, "KodWalutyWinien", "6", "PLN");
    // With no position the default is evaluated, and this one lacks its closing bracket. It is the
    // refusal caused by an expression, next to those for a name and for an amount.
    mapField(ws, K, "OpisZapisuWinien", "", "#(@9");
    StringGrid& grid = ws.mappingTable(K);
    // Overwrites the first mapping row. Filling a real line would stop at this name; the preview
    // has to go on and show values for the rows after it.
    grid.setCell(0, 1, "NieMaTakiegoPola");
    grid.setCell(3, 1, "1");
    const auto rows = previewMappingRows(ws, K, q("7;PK/1;201;1 234,50;abc;"));
    // A row that is not found fails the test but returns an empty preview, so the remaining checks
    // still run.
    const auto row = [&](const char* field) {
        for (const RowPreview& r : rows)
            if (r.field == q(field))
                return r;
        ADD_FAILURE() << field;
        return RowPreview{};
    };
    // One result for each grid row except the heading, refused ones included.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(grid.rowCount() - 1));
    EXPECT_EQ(row("NieMaTakiegoPola").error, q("Brak szukanego pola [NieMaTakiegoPola] ???"));
    EXPECT_TRUE(row("NieMaTakiegoPola").refused);
    EXPECT_EQ(row("NrZapisu").value, q("PK/1"));
    EXPECT_EQ(row("KodKontaWinien").value, q("201"));
    EXPECT_EQ(row("KwotaWinien").value, q("1234.50"));
    EXPECT_FALSE(row("KwotaWinien").refused);
    // Refused here means that the cell gets nothing. On import the same text would leave the cell
    // null and record a problem, but keep the row.
    EXPECT_TRUE(row("KwotaMa").refused) << "a number that is no number";
    EXPECT_FALSE(row("KwotaMa").hasValue);
    EXPECT_EQ(row("KwotaMa").error, q("\"abc\" nie jest kwotą - pole pozostanie puste"));
    EXPECT_EQ(row("KodWalutyWinien").value, q("PLN")) << "the default of an empty field";
    EXPECT_TRUE(row("OpisZapisuWinien").error.startsWith(q("Błędna składnia warunku DEF")))
        << row("OpisZapisuWinien").error.toStdString();
    EXPECT_EQ(row("NrZapisu").position, 2);

    // A condition that ends the line is said on its row; the rows after it get nothing.
    const auto stopped = previewMappingRows(ws, K, q("7;PK/1;STOP;1,00"));
    bool seen = false;
    // Relies on the results standing in the order of the grid. Rows before the condition are not
    // checked; once it is passed, none may have a value.
    for (const RowPreview& r : stopped) {
        if (r.field == q("KodKontaWinien")) {
            EXPECT_TRUE(r.refused);
            seen = true;
        } else if (seen) {
            EXPECT_FALSE(r.hasValue) << r.field.toStdString();
        }
    }
    // Without this the loop would also pass if the row with the condition were absent.
    EXPECT_TRUE(seen);

    // A date that is no date, and a text too long (a warning: the value is kept, cut).
    ws.setChoice(Setting::DateFormat, 0);
    mapField(ws, MappingTable::DZ, "DataOperacji", "1");
    mapField(ws, MappingTable::DZ, "RodzajDowodu", "2");
    // The date has the right form but the day does not exist, and 50 characters go into a field of
    // 40.
    const auto dz = previewMappingRows(ws, MappingTable::DZ, q("31-02-2016;") + QString(50, u'x'));
    for (const RowPreview& r : dz) {
        if (r.field == q("DataOperacji")) {
            EXPECT_TRUE(r.refused);
            EXPECT_EQ(r.error, q("Błąd określenia DATY wg(31-02-2016)"));
        }
        if (r.field == q("RodzajDowodu")) {
            // An error text does not mean refusal: for a warning the cut value is shown together
            // with the message, so callers have to look at refused too.
            EXPECT_FALSE(r.refused);
            EXPECT_EQ(r.value.size(), 40);
            EXPECT_EQ(r.error, q("Do pola RodzajDowodu[40] wczytywana wartość ma długość 50 !"));
        }
    }
    // The preview gets the workspace but no prompter, and it must leave the ledger tables as they
    // were, even for lines that would import.
    EXPECT_EQ(ws.kontoZapis().rowCount(), 0);
    EXPECT_EQ(ws.dziennik().rowCount(), 0);
    EXPECT_TRUE(p.entries.empty());
}

TEST_F(RowFilling, PreviewOfTheHeader)
{
    ws.setChoice(Setting::DateFormat, 1);
    const auto rows = previewMappingRows(ws, MappingTable::NAG, q("2016-01-01;2016-13-31;PLN"));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].field, q("DataOd"));
    EXPECT_EQ(rows[0].value, q("2016-01-01"));
    // The faulty date stops only its own row: PLN in the third is still shown, where
    // WypelnijNaglowek would have stopped reading.
    EXPECT_TRUE(rows[1].refused);
    EXPECT_EQ(rows[1].error, q("Błąd określenia DATY wg(2016-13-31)"));
    EXPECT_EQ(rows[2].value, q("PLN"));
    EXPECT_FALSE(ws.headerDate(u"DataOd")) << "the preview fills no box";
}

// Tables that keep UTF-8: lines of either kind keep their characters, and lengths are in characters.
TEST(RowFillingUtf8, LinesOfBothKindsKeepTheirCharacters)
{
    // Works on a copy, since the object behind jpkKr1() is shared and a changed flag would reach
    // the other tests. The copy is declared before the workspace and so outlives it.
    DocumentSpec document = jpkKr1();
    document.textUtf8 = true;
    Workspace ws(document);
    for (const MappingTable t : kMappingTables)
        setMappingDefaults(ws, t);
    ws.setChoice(Setting::Separator, 2);
    mapField(ws, MappingTable::KZ, "KodWalutyWinien", "1");
    LedgerTable& k = ws.kontoZapis();
    const int waluta = k.fieldIndex(u"KodWalutyWinien");
    RecordingPrompter p;

    // UTF-16 text: a character beyond U+FFFF counts once.
    ASSERT_TRUE(WypelnijWiersz(ws, p, q("€😀x"), MappingTable::KZ, k, "Zapisy na koncie"));
    // Three characters in four UTF-16 units, for a field of three. Counting units would give a
    // false warning here.
    EXPECT_TRUE(p.entries.empty());
    ASSERT_TRUE(WypelnijWiersz(ws, p, q("€😀xy"), MappingTable::KZ, k, "Zapisy na koncie"));
    EXPECT_EQ(p.texts(), std::vector<QString>{q("Do pola KodWalutyWinien[3] wczytywana wartość ma długość 4 !")});

    // Windows-1250 bytes: converted, one character per byte.
    SectionFiller<char> bytes(ws, p, MappingTable::KZ, k, q("Zapisy na koncie"));
    // Four bytes count as four characters; in UTF-8 the same text takes nine bytes, so the length
    // must not be taken after the conversion. The cut leaves the first three.
    ASSERT_TRUE(bytes.fill(std::string_view("\x80\xB3\xEA\x9F")));
    EXPECT_EQ(p.last(), q("Do pola KodWalutyWinien[3] wczytywana wartość ma długość 4 !"));
    ASSERT_EQ(k.rowCount(), 3);
    EXPECT_EQ(k.string(0, waluta), q("€😀x"));
    // Cut after the third character, so the pair of units that makes up the emoji stays whole.
    EXPECT_EQ(k.string(1, waluta), q("€😀x"));
    EXPECT_EQ(k.string(2, waluta), q("€łę"));
    // In such a table the stored bytes are UTF-8, even for a line that came in as Windows-1250.
    EXPECT_EQ(k.stringBytes(2, waluta), "€łę");
    EXPECT_EQ(k.maxLen(waluta), 4);

    // The dump writes the characters as they are, quoted when needed.
    k.setString(0, k.fieldIndex(u"OpisZapisuWinien"), q("Ж;中"));
    const QByteArray csv = tableCsv(k);
    // The semicolon inside the text would split the column, hence the quotes; the plain value next
    // to it gets none.
    EXPECT_TRUE(csv.contains(q(";\"Ж;中\";").toUtf8()));
    EXPECT_TRUE(csv.contains(q(";€łę;").toUtf8()));

    // The preview fills a table of the same kind.
    for (const RowPreview& r : previewMappingRows(ws, MappingTable::KZ, q("Ж中😀")))
        if (r.field == q("KodWalutyWinien")) {
            // Two of these characters do not exist in Windows-1250, so a preview table of the
            // other kind would lose them. Three characters fit the field, so there is no warning
            // either.
            EXPECT_EQ(r.value, q("Ж中😀"));
            EXPECT_TRUE(r.error.isEmpty());
        }
}
