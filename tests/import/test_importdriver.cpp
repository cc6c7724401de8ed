// The import driver: reading the file in its code page, finding the blocks, filling them, and
// reporting every failure while keeping what was read before it.
#include "core/codepage.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "fixture.h"
#include "import/importdriver.h"
#include "import/importlines.h"
#include "import/mappingsession.h"
#include "utf8.h"

#include <QDate>
#include <QDateTime>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {

// A cell as text: strings as they are, numbers shortest, dates yyyy-MM-dd, "<null>" for null.
QString cell(const LedgerTable& t, qsizetype row, const char* field)
{
    const int c = t.fieldIndex(QString::fromLatin1(field));
    // An unknown name gives a text that no expected value uses, so a misspelled field in a test
    // shows up as a plain mismatch instead of an index of -1 reaching the table.
    if (c < 0)
        return "<no field>";
    // Null is asked for before the typed reads, so an empty amount stays apart from a zero: in the
    // realistic file BilansOtwarciaMa is "0" in row 0 and "<null>" in row 1.
    if (t.isNull(row, c))
        return "<null>";
    switch (t.field(c).type) {
    case FieldType::String:
        return t.string(row, c);
    case FieldType::Integer:
        return QString::number(t.integer(row, c));
    case FieldType::Float:
    {
        // The shortest text of the value: "1250", "315.4".
        QString text = QString::fromLatin1(amountText(t.amount(row, c)));
        // The loop relies on the text having a decimal point, which stops it before the whole
        // part: "1250.00" shrinks to "1250." and "315.40" to "315.4". Without a point, "1250"
        // would lose its own last zero.
        while (text.endsWith(u'0'))
            text.chop(1);
        // The point is left over only when the decimals were all zeros, as in "1250."; it has to
        // go after the zeros, since before that the text does not end in it.
        if (text.endsWith(u'.'))
            text.chop(1);
        return text;
    }
    case FieldType::Date:
        return qdateFromDateValue(t.date(row, c)).toString("yyyy-MM-dd");
    }
    // Reached only for a type outside the cases above. The switch has no default label, so a
    // compiler that checks enum switches can point here when a field type is added.
    return {};
}

// One expected cell. The row counts from 0, unlike the row numbers in the import's messages, and
// the value is in the notation of cell(), so an amount is written "4920" and not "4 920,00".
struct Expected
{
    const char* field;
    int row;
    const char* value;
};

// EXPECT_EQ rather than ASSERT_EQ, so one wrong cell does not hide the others of the list. The row
// is not compared with rowCount() here; tests that first need a certain number of rows assert it
// before calling.
void expectCells(const LedgerTable& t, std::initializer_list<Expected> cells)
{
    for (const auto& e : cells)
        EXPECT_EQ(cell(t, e.row, e.field), q(e.value)) << t.name().toStdString() << " row " << e.row << " "
                                                        << e.field;
}

class ImportDriver : public ::testing::Test
{
protected:
    // A workspace with the realistic configuration, started from a settings file as at program start.
    void start(int codePage)
    {
        const QString ini = dir.filePath("JPK_KR1_Ustawienia.ini");
        test::writeRealisticSettings(ini, codePage);
        // ASSERT_TRUE needs a function returning void, so this step cannot sit in the fixture's
        // constructor. A failure leaves start() only, not the test that called it.
        ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
    }
    // The same name gives the same path, so a second call replaces the input of the first. The
    // returned path is also what tests put into the expected messages, as the temporary directory
    // is known only at run time.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        test::writeBytes(path, bytes);
        return path;
    }
    // Encodes as Windows-1250, which fits start(0). Text with characters outside that code page
    // has to go through writeFile() with its own encoding, as the UTF-8 tests do.
    QString writeCommon(const QString& text) { return writeFile("common.txt", cp1250::encode(text)); }
    // Messages collect in p across calls, so a test that imports more than once clears p.entries
    // before it compares them.
    bool importAll(const QString& path) { return ImportujWszystko(ws, p, progress, path); }
    // One row in each table and a header value, so that what an import changes shows.
    void markBefore()
    {
        // Each table ends with exactly one row. A count of 1 afterwards therefore fits an
        // untouched table, while a replaced one holds just the rows that were read; where a block
        // yields one good row, the count alone cannot tell the two apart.
        for (LedgerTable* t : {&ws.zois(), &ws.dziennik(), &ws.kontoZapis()}) {
            t->clear();
            t->append();
            t->post();
        }
        ws.setHeader(u"NIP", "przed");
    }

    // The directory and its files go when the fixture is destroyed. GoogleTest builds a new
    // fixture for each TEST_F, so neither settings nor input files pass from one test to the next.
    QTemporaryDir dir;
    Workspace ws;
    SettingsFile settings;
    RecordingPrompter p;
    RecordingProgress progress;
};

} // namespace

// A break ends a line instead of separating two, so "a\n" is one line and "a\n\n" is two, the
// second empty. CR LF counts as one break but LF CR as two, which is why "a\n\rb" has an empty
// line in the middle.
TEST(ImportLines, LineEnds)
{
    struct Case
    {
        const char* data;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // The same input goes in once as bytes and once as text, because both ways of filling
        // ImportLines have to split alike; line numbers in messages would otherwise depend on the
        // encoding of the file.
        ImportLines bytes, text;
        bytes.setBytes(QByteArray(c.data));
        text.setText(q(c.data));
        for (const ImportLines* l : {&bytes, &text}) {
            // The count is asserted before the loop, which indexes c.lines up to l->count() and
            // would run past its end if too many lines came back.
            ASSERT_EQ(l->count(), c.lines.size());
            for (qsizetype i = 0; i < l->count(); ++i)
                EXPECT_EQ(l->line(i), c.lines[i]);
        }
    }
}

// Four encodings and three kinds of line end carry the same text, so one set of expected values
// serves each variant. A difference between variants points to decoding or line splitting, not to
// the mapping.
TEST_F(ImportDriver, RealisticCommonFileInEachCodePage)
{
    const QString text = test::readFixture("common_utf8.txt");
    ASSERT_FALSE(text.isEmpty());
    struct Variant
    {
        int codePage;
        const char* name;
        QByteArray bytes;
    };
    // The fixture has to use bare LF. If it held CR LF already, this replacement would make CR CR
    // LF, which splits into an additional empty line, and an empty line inside a block makes the
    // import fail.
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString cr = text;
    cr.replace(u'\n', u'\r');
    const Variant variants[] = {
        {0, "Windows-1250, CR LF", cp1250::encode(crlf)},
        {1, "UTF-8 with BOM, LF", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {2, "IBM852, CR", cp852::encode(cr)},
        {-1, "no code page, UTF-8 BOM sniffed", QByteArray("\xEF\xBB\xBF") + crlf.toUtf8()},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        // A new workspace drops the rows and header values of the previous variant; they are
        // identical by design, so leftovers would hide an import that read nothing.
        ws = Workspace();
        start(v.codePage);
        // Set once more after loading, so that the variant's number is in the workspace whatever
        // loading made of the value in the settings file.
        ws.setChoice(Setting::Encoding, v.codePage);
        p.entries.clear();
        ASSERT_TRUE(importAll(writeFile("common.txt", v.bytes))) << test::joined(p);
        EXPECT_TRUE(p.entries.empty()) << test::joined(p);

        EXPECT_EQ(ws.headerDate(u"DataOd"), QDate(2016, 1, 1));
        EXPECT_EQ(ws.headerDate(u"DataDo"), QDate(2016, 12, 31));
        // The name contains a semicolon, which is the field separator of the ledger lines, and
        // quotation marks; both have to arrive in the header value.
        EXPECT_EQ(ws.header(u"PelnaNazwa"), q("Przedsiębiorstwo Handlowe \"Żuraw\"; Sp. z o.o."));
        // Compared as text because the leading zero belongs to the number; a trip through an
        // integer would give 12345678.
        EXPECT_EQ(ws.header(u"REGON"), "012345678");
        EXPECT_EQ(ws.header(u"Ulica"), q("Świętokrzyska"));
        EXPECT_EQ(ws.header(u"NrLokalu"), "3a");
        EXPECT_EQ(ws.header(u"KodPocztowy"), "00-916");
        EXPECT_EQ(ws.header(u"Poczta"), "Warszawa");
        EXPECT_TRUE(ws.headerChecked(u"CelZlozenia"));

        ASSERT_EQ(ws.zois().rowCount(), 4);
        expectCells(ws.zois(), {{"KodKonta", 0, "100"},
                                {"OpisZespolu", 0, "Środki pieniężne"},
                                {"KodKategorii", 0, "AKT"},
                                {"OpisKategorii", 0, "Kategoria ogólna"},
                                {"KodPodkategorii", 0, "100-1"},
                                {"OpisPodkategorii", 0, "<null>"},
                                {"BilansOtwarciaWinien", 0, "1250"},
                                {"BilansOtwarciaMa", 0, "0"},
                                {"ObrotyWinien", 0, "15400.5"},
                                {"SaldoWinien", 0, "2550.5"},
                                {"OpisKonta", 1, "Rachunek bieżący; PKO BP"},
                                {"BilansOtwarciaMa", 1, "<null>"},
                                {"ObrotyWinien", 1, "180500.75"},
                                {"SaldoMa", 1, "<null>"},
                                {"OpisKonta", 2, "Odbiorca \"Łąka\" S.A."},
                                {"KodKategorii", 2, "ROZ"},
                                {"KodPodkategorii", 2, "201-2-1-0045-2"},
                                {"TypKonta", 3, "Pozabil."},
                                {"KodKategorii", 3, "INNE"},
                                {"SaldoWinien", 3, "<null>"},
                                {"ObrotyWinienNarast", 3, "10000"}});

        ASSERT_EQ(ws.dziennik().rowCount(), 3);
        // The second source line shows the steps: "10-01-2016" is read day first and becomes
        // 2016-01-10, and the quoted field "Usługa ""Audyt""; etap I" keeps its semicolon while
        // the doubled quotes become single ones. "Faktura VAT" does not occur in that line at all,
        // so the mapping supplies it.
        expectCells(ws.dziennik(), {{"LpZapisuDziennika", 0, "1"},
                                    {"OpisDziennika", 0, "Kasa - styczeń"},
                                    {"RodzajDowodu", 0, "Kasa przyjmie"},
                                    {"DataOperacji", 0, "2016-01-05"},
                                    {"DziennikKwotaOperacji", 0, "1250"},
                                    {"RodzajDowodu", 1, "Faktura VAT"},
                                    {"DataDowodu", 1, "2016-01-09"},
                                    {"DataKsiegowania", 1, "2016-01-10"},
                                    {"KodOperatora", 1, "ANOWAK"},
                                    {"OpisOperacji", 1, "Usługa \"Audyt\"; etap I"},
                                    {"RodzajDowodu", 2, "Rozchód wewnętrzny"},
                                    {"DziennikKwotaOperacji", 2, "315.4"}});

        ASSERT_EQ(ws.kontoZapis().rowCount(), 3);
        // Row 1 is the foreign currency case: 1200 in EUR beside 4920 in KwotaWinien. The PLN rows
        // 0 and 2 must have null, not zero, in KwotaWinienWaluta.
        expectCells(ws.kontoZapis(), {{"#Zapisu", 0, "1"},
                                      {"KwotaWinienWaluta", 0, "<null>"},
                                      {"KodWalutyMa", 0, "PLN"},
                                      {"OpisZapisuMa", 0, "Wypłata z rachunku"},
                                      {"KwotaWinien", 1, "4920"},
                                      {"KwotaWinienWaluta", 1, "1200"},
                                      {"KodWalutyWinien", 1, "EUR"},
                                      {"OpisZapisuWinien", 1, "Należność \"Łąka\" S.A."},
                                      {"OpisZapisuMa", 1, "Sprzedaż usług"},
                                      {"KodWalutyWinien", 2, "PLN"},
                                      {"KwotaWinienWaluta", 2, "<null>"},
                                      {"KwotaMa", 2, "315.4"}});
        EXPECT_TRUE(progress.finished);
        EXPECT_FALSE(progress.positions.empty());
    }
}

// The second import replaces, so the count stays at 4. With Append set for ZOiS the third adds its
// rows, 4 + 4 = 8, while the Zapisy table stays at 3 because the option belongs to a single block.
TEST_F(ImportDriver, ReplaceOrAppend)
{
    start(0);
    const QString path = writeCommon(test::readFixture("common_utf8.txt"));
    ASSERT_TRUE(importAll(path));
    ASSERT_TRUE(importAll(path));
    EXPECT_EQ(ws.zois().rowCount(), 4);
    ws.setBlockChecked(MappingTable::ZOiS, BlockSetting::Append, true);
    ASSERT_TRUE(importAll(path));
    EXPECT_EQ(ws.zois().rowCount(), 8);
    EXPECT_EQ(ws.kontoZapis().rowCount(), 3);
}

// The import goes on past a faulty block: that block keeps the rows before the fault, the others
// are read in full, and the result is still false. Only an empty file or a missing distinguishing
// text stops it before the tables are touched.
TEST_F(ImportDriver, BadInputKeepsTheRowsBeforeIt)
{
    start(0);
    const QString good = test::readFixture("common_utf8.txt");
    struct Case
    {
        const char* what;
        QString text;
        QStringList messages;
        int zois, dz, kz; // rows after the import (each table held one row before it)
    };
    // Changes a copy, so the cases stay independent. Were the searched text not in the fixture,
    // the copy would equal the good file and the case would fail at EXPECT_FALSE below.
    auto with = [&](const char* from, const char* to) {
        QString t = good;
        t.replace(q(from), q(to));
        return t;
    };
    // The counts follow from where each fault sits. Month 13 is in the second Dziennik line, so
    // one row remains there (4, 1, 3); the empty line comes after two accounts, so ZOiS keeps 2. A
    // start marker with a trailing blank is not recognised, so ZOiS keeps its earlier row and the
    // other blocks fill with 3 each.
    const Case cases[] = {
        {"empty file", "", {q("Błąd imporu danych:Plik jest \"pusty\": %FILE%")}, 1, 1, 1},
        {"no distinguishing text",
         with("*JPK_KR(1)*", "JPK_KR(1)"),
         {q("Błąd imporu danych:Plik nie zawiera ustalonego wyróżnika \"*JPK_KR(1)*\"")},
         1, 1, 1},
        {"start marker with a trailing blank",
         with("[ZOiS_Start]", "[ZOiS_Start] "),
         {q("Brak bloku \"[ZOiS_Start]\"")},
         1, 3, 3},
        {"no header block", with("[Naglowek_Start]", "[Nagłówek]"), {q("Brak bloku NAGŁÓWEK")}, 4, 3, 3},
        {"faulty date in the second Dziennik line",
         with("10-01-2016;09-01-2016", "10-13-2016;09-01-2016"),
         {q("Błąd podziału wiersza Dziennik:\r2;DZ/2/2016;Sprzedaż;FV 12/2016;1;10-13-2016;09-01-2016;;ANOWAK;"
            "\"Usługa \"\"Audyt\"\"; etap I\";4 920,00\rKomunikat:Błąd określenia DATY wg(10-13-2016)"),
          q("Nie wszystkie zakupy wczytano poprawnie\r\nPlik \"%FILE%\", wiersz 35")},
         4, 1, 3},
        {"empty line in the ZOiS block",
         with("\n201-2-1-0045;", "\n\n201-2-1-0045;"),
         {q("Nie wszystką sprzedaż wczytano poprawnie\r\nPlik \"%FILE%\", wiersz 30")},
         2, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated for each case, because the case before may have replaced the rows and the NIP
        // value.
        markBefore();
        p.entries.clear();
        const QString file = writeCommon(c.text);
        EXPECT_FALSE(importAll(file));
        // A block's failure says where to look: the file and its line.
        std::vector<QString> expected(c.messages.begin(), c.messages.end());
        for (QString& m : expected)
            m.replace(QStringLiteral("%FILE%"), file);
        // The whole list is compared, so an additional message fails as well as a missing one. The
        // order counts too: the faulty row is reported before the summary of its block.
        EXPECT_EQ(p.texts(), expected);
        EXPECT_EQ(ws.zois().rowCount(), c.zois);
        EXPECT_EQ(ws.dziennik().rowCount(), c.dz);
        EXPECT_EQ(ws.kontoZapis().rowCount(), c.kz);
        // Only the first two cases leave both counts at 1. Elsewhere the header may have been
        // imported, so the old NIP value cannot be expected there.
        if (c.zois == 1 && c.dz == 1) {
            EXPECT_EQ(ws.header(u"NIP"), "przed") << "nothing imported";
        }
    }
}

TEST_F(ImportDriver, MappingTableFaults)
{
    start(0);
    const QString path = writeCommon(test::readFixture("common_utf8.txt"));
    StringGrid& kz = ws.mappingTable(MappingTable::KZ);
    // Column 0 of a mapping table holds the field name. The name is looked up while a line is
    // being read, so the fault appears at the block's first line (22), after the old rows were
    // cleared, and the count ends at 0.
    kz.setCell(0, 3, "KodKontaWinienX");
    EXPECT_FALSE(importAll(path));
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_TRUE(p.entries[0].text.endsWith(q("Komunikat:Brak szukanego pola [KodKontaWinienX] ???")));
    EXPECT_EQ(p.last(), q("Nie wszystką sprzedaż wczytano poprawnie\r\nPlik \"%1\", wiersz 22").arg(path));
    EXPECT_EQ(ws.kontoZapis().rowCount(), 0);
    EXPECT_EQ(ws.zois().rowCount(), 4) << "the other blocks are still read";

    kz.setCell(0, 3, "KodKontaWinien");
    // The condition has no digit in its field part, so no field number can be read and it counts
    // as a syntax error. It fails on the first Dziennik line, hence 0 rows, while the Zapisy block
    // works again with its field name restored.
    ws.mappingTable(MappingTable::DZ).setCell(5, 3, "@IF(x|Sprzedaż|IGNORE)");
    p.entries.clear();
    EXPECT_FALSE(importAll(path));
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_TRUE(p.entries[0].text.endsWith(q("Komunikat:Błędna składnia warunku IF:\r[@IF(x|Sprzedaż|IGNORE)]")));
    EXPECT_EQ(ws.dziennik().rowCount(), 0);
    EXPECT_EQ(ws.kontoZapis().rowCount(), 3);
}

TEST_F(ImportDriver, SeparateFiles)
{
    start(0);
    ws.setBlockChecked(MappingTable::ZOiS, BlockSetting::OwnFile, true);
    // The first line of this file is already data; with the option left on, "100;Kasa" would be
    // passed over.
    ws.setBlockChecked(MappingTable::ZOiS, BlockSetting::FromSecondLine, false);
    // The end marker still counts in a file of its own: account 999 stands after it and is not
    // read, which leaves two rows. No start marker is needed.
    const QString zois = writeFile("zois.txt", cp1250::encode(q("100;Kasa\n130;Bank\n[ZOiS_Koniec]\n999;Po końcu\n")));
    EXPECT_TRUE(ImportujZOiS(ws, p, progress, zois));
    EXPECT_EQ(ws.zois().rowCount(), 2);
    EXPECT_EQ(p.texts(), std::vector<QString>{"Wczytano dane ZOiS"});

    // Two breaks at the end leave an empty last line: the block is not fully read.
    p.entries.clear();
    const QString kz = writeFile("kz.txt", cp1250::encode(q("1;PK/1;100;5,00\n2;PK/2;130;6,00\n\n")));
    EXPECT_FALSE(ImportujZapisy(ws, p, progress, kz));
    EXPECT_EQ(ws.kontoZapis().rowCount(), 2);
    EXPECT_EQ(p.texts(), (std::vector<QString>{q("Nie wszystką sprzedaż wczytano poprawnie\r\nPlik \"%1\", wiersz 3").arg(kz),
                                               q("Nie udało sie pobrać poprawnie danych \"Zapisy kont\"")}));

    // The common-file command passes over a block set to a file of its own.
    p.entries.clear();
    // The earlier import left two rows here. Clearing them makes the count of 0 below show that
    // the common-file import did not fill the table.
    ws.zois().clear();
    EXPECT_TRUE(importAll(writeCommon(test::readFixture("common_utf8.txt"))));
    EXPECT_EQ(ws.zois().rowCount(), 0);

    // Header in row layout with the skip option: the second line is the header line.
    p.entries.clear();
    ws.setBlockChecked(MappingTable::NAG, BlockSetting::Rows, true);
    ws.setBlockChecked(MappingTable::NAG, BlockSetting::FromSecondLine, true);
    const QString nag = writeFile("nag.txt", cp1250::encode(q("opis\n01-02-2016;28-02-2016;EUR\n")));
    EXPECT_TRUE(ImportujNaglowek(ws, p, progress, nag));
    // The source text is "01-02-2016", valid in either order, so this value settles that the day
    // comes first: 1 February, not 2 January.
    EXPECT_EQ(ws.headerDate(u"DataOd"), QDate(2016, 2, 1));
    EXPECT_EQ(ws.header(u"DomyslnyKodWaluty"), "EUR");
    EXPECT_EQ(p.last(), q("Wczytano dane NAGŁÓWKA"));

    // The only line is the one the skip option passes over, so no header line is left and the
    // command reports failure.
    const QString shortNag = writeFile("nag1.txt", cp1250::encode(q("opis\n")));
    EXPECT_FALSE(ImportujNaglowek(ws, p, progress, shortNag));
    EXPECT_EQ(p.last(), q("Nie udało sie pobrać danych nagłowka"));

    p.entries.clear();
    EXPECT_FALSE(ImportujDziennik(ws, p, progress, dir.filePath("brak.txt")));
    // A file that cannot be opened brings one message only; the closing message of the command, as
    // seen above for the Zapisy block, does not follow. Just the beginning of the text is
    // compared.
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_TRUE(p.last().startsWith(q("Błąd imporu danych:")));
}

// The nested call has to come from inside a message, the point where a user interface could run
// other commands while the first import is still on the stack.
TEST_F(ImportDriver, OnlyOneImportAtATime)
{
    start(0);
    const QString path = writeCommon(test::readFixture("common_utf8.txt"));
    // A prompter that tries to start another import while a message of the first one is open.
    struct Reentrant : RecordingPrompter
    {
        Workspace* other = nullptr;
        QString file;
        std::vector<bool> nested;
        void message(const QString& text) override
        {
            RecordingPrompter::message(text);
            NullProgress np;
            RecordingPrompter quiet;
            // False only if the nested import returned false and also said nothing. The separate
            // prompter keeps its messages out of the outer list and, being a plain recorder, does
            // not start a third import.
            nested.push_back(ImportujWszystko(*other, quiet, np, file) || !quiet.entries.empty());
            EXPECT_TRUE(importRunning());
        }
    } reentrant;
    Workspace other;
    reentrant.other = &other;
    reentrant.file = path;
    // An unknown field name makes the import report an error. Without a message the override would
    // not run and nothing would be tested.
    ws.mappingTable(MappingTable::KZ).setCell(0, 3, "Nieznane");
    EXPECT_FALSE(ImportujWszystko(ws, reentrant, progress, path));
    // Guards the loop below, which would pass without a single check if no message had come.
    ASSERT_FALSE(reentrant.nested.empty());
    for (const bool n : reentrant.nested)
        EXPECT_FALSE(n) << "the second import was refused silently";
    EXPECT_EQ(other.zois().rowCount(), 0);
    // The running state has to be cleared after a failed import too, or later imports in the same
    // process would be refused.
    EXPECT_FALSE(importRunning());
}

TEST_F(ImportDriver, TextOutsideWindows1250KeepsItsCharactersWhereTheyFit)
{
    // A UTF-8 file with a character Windows-1250 lacks is read as UTF-16 text: the header box keeps
    // the character, the ledger (a Windows-1250 store) gets its replacement, conditions still match.
    start(1);
    QString text = test::readFixture("common_utf8.txt");
    text.replace(q("\nmazowieckie\n"), q("\nЖитомир\n"));
    text.replace(q("100;Kasa;Bilansowe"), q("100;Kasa Ж;Bilansowe"));
    ASSERT_TRUE(importAll(writeFile("utf8.txt", text.toUtf8()))) << test::joined(p);
    EXPECT_EQ(ws.header(u"Wojewodztwo"), q("Житомир"));
    EXPECT_EQ(cell(ws.zois(), 0, "OpisKonta"), "Kasa ?");
    EXPECT_EQ(cell(ws.zois(), 0, "KodKategorii"), "AKT");
    EXPECT_EQ(cell(ws.zois(), 3, "TypKonta"), "Pozabil.");
    EXPECT_EQ(cell(ws.kontoZapis(), 1, "OpisZapisuWinien"), q("Należność \"Łąka\" S.A."));
}

// A mapping table that gives no field a position or a default value is said once after the
// import, with the tabs to fill it on; the import itself is as before.
TEST_F(ImportDriver, MappingThatMapsNothingIsSaid)
{
    start(0);
    const QString path = writeCommon(test::readFixture("common_utf8.txt"));
    setMappingDefaults(ws, MappingTable::DZ);
    setMappingDefaults(ws, MappingTable::KZ);
    // The result is true although a message follows: rows that map to nothing are a warning, not a
    // failure.
    EXPECT_TRUE(importAll(path));
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.last(), q("Uwaga: tabela połączenia nie przypisuje żadnemu polu numeru \"#pozycji\" ani wartości "
                          "domyślnej, więc wczytane wiersze są puste:\r"
                          "- Dziennik: zakładka \"Ustawienia importu \"Dziennika\"\"\r"
                          "- Zapisy na koncie: zakładka \"Ustawienia importu \"ZapisuKonta\"\"\r"
                          "Wpisz w kolumnie \"#pozycji\" numery pól z pliku (lub wartości domyślne) na tych "
                          "zakładkach."));
    EXPECT_EQ(ws.dziennik().rowCount(), 3) << "the rows are read as before, empty";
    EXPECT_EQ(ws.zois().rowCount(), 4);

    // A default value alone maps something; a block the file lacks is not named.
    test::mapField(ws, MappingTable::DZ, "OpisDziennika", "", "Dziennik główny");
    // With this marker the file has no Zapisy block, so the still empty KZ mapping goes
    // unmentioned. The single default value is enough to keep Dziennik out of the warning, and
    // only the missing block remains to be said.
    ws.setBlockText(MappingTable::KZ, BlockSetting::Start, "[Brak]");
    p.entries.clear();
    EXPECT_FALSE(importAll(path));
    EXPECT_EQ(p.texts(), std::vector<QString>{q("Brak bloku \"[Brak]\"")});

    // A block read from a file of its own is said after the command's own message.
    ws.setBlockChecked(MappingTable::KZ, BlockSetting::OwnFile, true);
    p.entries.clear();
    EXPECT_TRUE(ImportujZapisy(ws, p, progress, writeFile("kz.txt", cp1250::encode(q("1;PK/1;100;5,00\n")))));
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].text, q("Wczytano \"Zapisy kont\""));
    EXPECT_TRUE(p.entries[1].text.contains(q("- Zapisy na koncie: zakładka \"Ustawienia importu \"ZapisuKonta\"\"")));
}

// A common file cut short still imports what it holds, but a block whose end marker is missing
// (and a last line without its line break) is said in the final message; the import succeeds.
TEST_F(ImportDriver, CommonFileCutShortIsSaid)
{
    start(0);
    const QString good = test::readFixture("common_utf8.txt");
    // Ends inside the document number of the third Dziennik line, so the cut file has neither a
    // final line break nor the end marker. The partial line still counts as a row, which keeps dz
    // at 3.
    const QString cutAt = q("3;DZ/3/2016;Materiały;RW 3/20");
    const struct
    {
        const char* what;
        QString text;
        const char* message; // %FILE% stands for the file
        int dz;
    } cases[] = {
        {"cut in the middle of the last line", good.left(good.indexOf(cutAt) + cutAt.size()),
         "Blok \"Dziennik\" nie ma znacznika końca \"[Dziennik_Koniec]\" - wczytano go do końca pliku. Ostatni "
         "wiersz pliku (wiersz 36) nie kończy się znakiem końca wiersza - może być urwany: "
         "\"3;DZ/3/2016;Materiały;RW 3/20\"",
         3},
        {"cut after a whole line", good.left(good.indexOf(q("[Dziennik_Koniec]"))),
         "Blok \"Dziennik\" nie ma znacznika końca \"[Dziennik_Koniec]\" - wczytano go do końca pliku.", 3},
        {"header without its end marker", QString(good).remove(q("[Naglowek_Koniec]\n")),
         "Blok \"NAGŁÓWEK\" nie ma znacznika końca \"[Naglowek_Koniec]\" - wczytano go do końca pliku.", 3},
        {"whole file", good, nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.entries.clear();
        // Emptied before each case, so the NIP found below was read by this import and is not left
        // over from the one before.
        ws.setHeader(u"NIP", {});
        EXPECT_TRUE(importAll(writeCommon(c.text))) << test::joined(p);
        EXPECT_EQ(p.texts(), c.message ? std::vector<QString>{q(c.message)} : std::vector<QString>{});
        EXPECT_EQ(ws.zois().rowCount(), 4);
        EXPECT_EQ(ws.dziennik().rowCount(), c.dz);
        EXPECT_EQ(ws.kontoZapis().rowCount(), 3);
        EXPECT_EQ(ws.header(u"NIP"), "5252344078");
    }

    // A block in a file of its own needs no end marker.
    p.entries.clear();
    ws.setBlockChecked(MappingTable::ZOiS, BlockSetting::OwnFile, true);
    ws.setBlockChecked(MappingTable::ZOiS, BlockSetting::FromSecondLine, false);
    // The last line is "130;Ba", with no line break and no end marker, yet the success message
    // stands alone: neither is remarked on for a block with its own file.
    EXPECT_TRUE(ImportujZOiS(ws, p, progress, writeFile("zois.txt", cp1250::encode(q("100;Kasa\n130;Ba")))));
    EXPECT_EQ(p.texts(), std::vector<QString>{"Wczytano dane ZOiS"});
}

// Amounts that are none stay empty and amounts with more decimal places are rounded; both are
// said with their row, field, text, file and line in the final message, and noted in the table
// for the checks and the writing.
TEST_F(ImportDriver, AmountsRoundedOrUnreadableAreSaidAndNoted)
{
    start(0);
    QString text = test::readFixture("common_utf8.txt");
    const struct
    {
        const char* from;
        const char* to;
    } edits[] = {
        {"1;PK/1/2016;100;1 250,00;", "1;PK/1/2016;100;3392.40;"},           // line 22, KwotaWinien
        {"700;4 920,00;", "700;1,4E4;"},                                      // line 23, KwotaMa
        {"3;PK/3/2016;402;315,40;", "3;PK/3/2016;402;14 749,555;"},           // line 24, KwotaWinien
        {"Zużycie materiałów biurowych;315,40", "Zużycie materiałów biurowych;NaN"}, // line 36
        {"Wpłata gotówki z rachunku;1 250,00", "Wpłata gotówki z rachunku;(1.250,00 zł)"}, // line 34, plain
    };
    for (const auto& e : edits) {
        // An edit whose text is not in the fixture would change nothing and distort the count of 4
        // below, so it stops the test here with the text that was not found.
        ASSERT_TRUE(text.contains(q(e.from))) << e.from;
        text.replace(q(e.from), q(e.to));
    }
    const QString file = writeCommon(text);
    EXPECT_TRUE(importAll(file)) << test::joined(p);
    ASSERT_EQ(p.entries.size(), 1u) << test::joined(p);
    const QString said = p.last();
    // Five edits but four notes: "(1.250,00 zł)" reads as exactly 1250, with the point as a group
    // separator and the comma before the decimals, and needs no mention.
    EXPECT_TRUE(said.startsWith(q("Kwoty zaokrąglone lub nieczytelne: 4"))) << said.toStdString();
    for (const QString& line :
         {q("Dziennik, pole DziennikKwotaOperacji, wiersz 3 (plik %1, wiersz 36): \"NaN\" nie jest poprawną "
            "wartością pola - pole pozostało puste").arg(file),
          q("Zapisy na koncie, pole KwotaWinien, wiersz 1 (plik %1, wiersz 22): \"3392.40\"").arg(file),
          q("Zapisy na koncie, pole KwotaMa, wiersz 2 (plik %1, wiersz 23): \"1,4E4\"").arg(file),
          q("Zapisy na koncie, pole KwotaWinien, wiersz 3 (plik %1, wiersz 24): kwota \"14 749,555\" ma więcej niż 2 "
            "miejsca po przecinku - zaokrąglono do 14749.56").arg(file)})
        EXPECT_TRUE(said.contains(line)) << line.toStdString() << "\n" << said.toStdString();
    // "3392.40" has a point where a decimal comma is expected and stays null instead of being
    // guessed at. "14 749,555" has one decimal too many and is rounded up at the half to 14749.56.
    expectCells(ws.kontoZapis(), {{"KwotaWinien", 0, "<null>"}, {"KwotaMa", 1, "<null>"}, {"KwotaWinien", 2, "14749.56"}});
    expectCells(ws.dziennik(), {{"DziennikKwotaOperacji", 0, "1250"}, {"DziennikKwotaOperacji", 2, "<null>"}});
    EXPECT_EQ(ws.kontoZapis().valueProblemCount(), 3);
    EXPECT_EQ(ws.dziennik().valueProblemCount(), 1);
    EXPECT_EQ(valueProblems(ws, 10).total, 4);

    // A replacing import starts the notes afresh; a row an ABORT drops brings none.
    p.entries.clear();
    // The condition stands after the amount's own mapping row, so the amount was read before the drop.
    test::mapField(ws, MappingTable::KZ, "OpisZapisuMa", "12", {}, "@IF(4|3392.40|ABORT)");
    EXPECT_FALSE(importAll(file));
    EXPECT_EQ(ws.kontoZapis().rowCount(), 0);
    EXPECT_EQ(ws.kontoZapis().valueProblemCount(), 0);
    EXPECT_EQ(valueProblems(ws, 10).total, 1);
    EXPECT_TRUE(p.last().contains(q("(plik %1, wiersz 36): \"NaN\"").arg(file))) << p.last().toStdString();
}

// A file that changes while it is read (an export still being written) is refused whole.
TEST_F(ImportDriver, FileChangedWhileReadIsRefused)
{
    start(0);
    const QString file = writeCommon(test::readFixture("common_utf8.txt"));
    const struct
    {
        const char* what;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"grew", [](const QString& f) {
             QFile out(f);
             ASSERT_TRUE(out.open(QIODevice::Append));
             // The text is plain ASCII, 20 characters and the line break, so a complete write
             // returns 21. A short write would leave the case testing something else.
             ASSERT_EQ(out.write("4;PK/4/2016;100;1,00\n"), 21);
         }},
        {"same size, touched", [](const QString& f) {
             QFile out(f);
             // ReadWrite keeps the content, where WriteOnly alone would truncate the file, and
             // setFileTime() needs the file open. Size and bytes stay equal, so only the
             // modification time can reveal the change.
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             const QDateTime t = out.fileTime(QFileDevice::FileModificationTime);
             // The time moves backwards, so the import has to treat a different time as a change,
             // not just a later one.
             ASSERT_TRUE(out.setFileTime(t.addSecs(-5), QFileDevice::FileModificationTime));
         }},
    };
    // The hook is global and outlives the test. Resetting it in a destructor also covers an early
    // return or an exception, so a later test does not have its input file altered.
    struct Unhook
    {
        ~Unhook() { setImportReadHook({}); }
    } unhook;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        markBefore();
        p.entries.clear();
        // The previous case changed the file on disk, so the original bytes are put back before
        // the hook is set for this one.
        test::writeBytes(file, cp1250::encode(test::readFixture("common_utf8.txt")));
        setImportReadHook(c.change);
        EXPECT_FALSE(importAll(file));
        EXPECT_EQ(p.texts(), std::vector<QString>{q("Błąd imporu danych:Plik %1 zmienił się podczas wczytywania - "
                                                    "dane nie zostały zaimportowane.")
                                                      .arg(file)});
        EXPECT_EQ(ws.header(u"NIP"), "przed");
        // The row from markBefore() is still there: the refusal comes before the tables are
        // cleared, unlike a fault inside a block, which leaves the rows read so far.
        EXPECT_EQ(ws.zois().rowCount(), 1);
        EXPECT_EQ(ws.kontoZapis().rowCount(), 1);
    }
    // Read undisturbed, the same file goes through.
    setImportReadHook({});
    test::writeBytes(file, cp1250::encode(test::readFixture("common_utf8.txt")));
    p.entries.clear();
    EXPECT_TRUE(importAll(file)) << test::joined(p);
}
