// JPK_KR_PD settings files and text import: the document a settings file names, its round trip,
// the batch import of the PD books and the one-sided posting lines.
#include "clirun.h"
#include "core/codepage.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "fixture.h"
#include "import/mappingsession.h"
#include "import/mappingtables.h"
#include "import/rowfilling.h"
#include "testfiles.h"
#include "utf8.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace tabulo;
using test::mapField;

namespace {

// A file that cannot be opened reads as empty, so a missing dump or settings file fails the
// content checks that follow instead of stopping the program.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts the subcommand in front, so callers pass just its options and files. The result carries the
// exit code and both output streams.
CliRun runImport(const QStringList& args)
{
    return runTabuloCli(QStringList{QStringLiteral("import")} + args);
}

// One settings file opened into a workspace. The document has to be known before the workspace
// exists, because the workspace is built on it, so the constructor reads the file's document type
// first and the body then loads values and tables into both members. Check ok before using either.
struct PdSession
{
    explicit PdSession(const QString& path) : ws(settingsFileDocument(path))
    {
        ok = loadSession(ws, settings, CommandLine{}, path);
    }
    Workspace ws;
    SettingsFile settings;
    bool ok = false;
};

} // namespace

TEST(PdSettings, TheStructureKeyNamesTheDocument)
{
    // Documents are compared by address, so jpkKr1() and jpkKrPd() have to hand out the same
    // object on each call. The rows cover a missing key, a plain key, section, key and value in
    // lower case with spaces around them, and the key under a foreign section, which does not
    // count and leaves JPK_KR(1).
    const struct
    {
        const char* text;
        const DocumentSpec* document;
    } cases[] = {
        {"[Form_ImportJPK_KR1]\nfn_JPK_Text=x.xml\n", &jpkKr1()},
        {"[Form_ImportJPK_KR1]\nStruktura=JPK_KR_PD\n", &jpkKrPd()},
        {"[form_importjpk_kr1]\n struktura = jpk_kr_pd \n", &jpkKrPd()},
        {"[Inna]\nStruktura=JPK_KR_PD\n", &jpkKr1()},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.parse(QString::fromUtf8(c.text));
        EXPECT_EQ(&settingsDocument(ini), c.document) << c.text;
    }
    EXPECT_EQ(&settingsFileDocument(kPdTestSettings), &jpkKrPd());
    EXPECT_EQ(&settingsFileDocument(QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini")),
              &jpkKr1());
    // A path that cannot be read falls back to JPK_KR(1) just as a file without the key does;
    // nothing is thrown or reported here.
    EXPECT_EQ(&settingsFileDocument(QStringLiteral("/nie/ma/takiego.ini")), &jpkKr1());

    // A JPK_KR(1) file gets no key and keeps its encoding.
    Workspace ws;
    IniFile ini;
    // Both objects are fresh, so whatever the ini holds afterwards comes from this call. It has to
    // leave the encoding at Windows-1250 and add no mark.
    saveSettings(ws, ini);
    EXPECT_FALSE(ini.value(kMainSection, kStructureKey).has_value());
    EXPECT_EQ(ini.encoding(), TextEncoding::Windows1250);
    EXPECT_FALSE(ini.hasBom());
}

// Read, changed, written, read again: the same values, tables and bytes; UTF-8 with a BOM, and
// the header keeps a character outside Windows-1250.
TEST(PdSettings, RoundTripKeepsEveryValueAndCharacter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pd.ini");
    ASSERT_TRUE(QFile::copy(kPdTestSettings, path));
    // QFile::copy carries the permissions over as well. From a read-only source tree the copy
    // would be read-only too, and the save below would fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    PdSession first(path);
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(&first.ws.document(), &jpkKrPd());
    EXPECT_EQ(first.ws.choice(Setting::Encoding), 1);
    EXPECT_EQ(first.ws.blockText(MappingTable::KON, BlockSetting::Start), "[Kontrahent_Start]");
    EXPECT_TRUE(first.ws.blockChecked(MappingTable::KZ, BlockSetting::FromSecondLine));
    // The letter Ø has no code in Windows-1250 while „, ą and ” do, so this one value tells a real
    // UTF-8 write from a detour through the code page.
    first.ws.setHeader(u"PelnaNazwa", q("Ørsted „Dąb” Sp. z o.o."));
    first.ws.setHeaderChecked(u"Znacznik_MSSF", true);
    first.ws.setBlockChecked(MappingTable::KON, BlockSetting::OwnFile, true);
    first.ws.setBlockText(MappingTable::KON, BlockSetting::End, "[KON_END]");
    test::mapField(first.ws, MappingTable::KON, "T_3", "7", q("brak – Ø"));
    first.ws.setModified(MappingTable::KON, true);
    // Saving takes no workspace, so the edits must first be stored into the settings. Without this
    // call the file would be written without them.
    storeSession(first.ws, first.settings);
    ASSERT_TRUE(first.settings.save());

    // Checks the raw bytes, not a reparsed file, so the mark, the CRLF line ends and the TRUE
    // spelling of ticked boxes are pinned. The bytes are also kept for the comparison after the
    // second save.
    const QByteArray written = readBytes(path);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(written.contains("Struktura=JPK_KR_PD\r\n"));
    EXPECT_TRUE(written.contains(q("ed_PelnaNazwa_Text=Ørsted „Dąb” Sp. z o.o.\r\n").toUtf8()));
    EXPECT_TRUE(written.contains("ed_Znacznik_MSSF_Checked=TRUE\r\n"));
    EXPECT_TRUE(written.contains("rb_KON_OsobnyPlik_Checked=TRUE\r\n"));
    // Mapping tables keep every character too, a default value's "Ø" included.
    EXPECT_TRUE(written.contains(q("brak – Ø").toUtf8()));

    PdSession second(path);
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(&second.ws.document(), &jpkKrPd());
    // Walks the document's own list of persisted values, so a value added there is covered without
    // touching this test. The first ini holds what was stored before writing, the second what was
    // read back; a key absent from both compares equal.
    for (const auto& pv : persistedValues(jpkKrPd()))
        EXPECT_EQ(first.settings.ini.value(kMainSection, pv.key()),
                  second.settings.ini.value(kMainSection, pv.key()))
            << pv.key().toStdString();
    EXPECT_EQ(second.ws.header(u"PelnaNazwa"), q("Ørsted „Dąb” Sp. z o.o."));
    EXPECT_TRUE(second.ws.headerChecked(u"Znacznik_MSSF"));
    EXPECT_TRUE(second.ws.blockChecked(MappingTable::KON, BlockSetting::OwnFile));
    // Only OwnFile was set above, yet CommonFile has to read back as off: the two exclude each
    // other.
    EXPECT_FALSE(second.ws.blockChecked(MappingTable::KON, BlockSetting::CommonFile));
    EXPECT_EQ(second.ws.blockText(MappingTable::KON, BlockSetting::End), "[KON_END]");
    // Asks for the cells as UTF-8 on both sides, so that a lost character shows up as a
    // difference.
    for (const MappingTableSpec& m : jpkKrPd().mappingTables)
        EXPECT_EQ(tableText(second.ws.mappingTable(m.table), CellBytes::Utf8),
                  tableText(first.ws.mappingTable(m.table), CellBytes::Utf8))
            << m.key;
    EXPECT_TRUE(tableText(second.ws.mappingTable(MappingTable::KON), CellBytes::Utf8).contains(q("brak – Ø")));
    // Storing and saving a session nobody changed must give the same file byte for byte. This
    // catches reordered keys, doubled lines or a second mark, which the value checks above would
    // let through.
    storeSession(second.ws, second.settings);
    ASSERT_TRUE(second.settings.save());
    EXPECT_EQ(readBytes(path), written);

    // The same file in Windows-1250 without a mark is read as before: the same document and tables.
    const QString cp = dir.filePath("pd1250.ini");
    // The first three bytes are the UTF-8 mark. They are cut before decoding, so the text is
    // encoded to Windows-1250 with no trace of it.
    test::writeBytes(cp, cp1250::encode(QString::fromUtf8(readBytes(kPdTestSettings).mid(3))));
    PdSession legacy(cp);
    ASSERT_TRUE(legacy.ok);
    EXPECT_EQ(&legacy.ws.document(), &jpkKrPd());
    // A new session on the untouched file is needed here, because the first two carry the edited
    // KON table.
    PdSession original(kPdTestSettings);
    for (const MappingTableSpec& m : jpkKrPd().mappingTables)
        EXPECT_EQ(tableText(legacy.ws.mappingTable(m.table)), tableText(original.ws.mappingTable(m.table)))
            << m.key;
}

TEST(PdImport, CliImportCountsAndDump)
{
    QTemporaryDir dir;
    // The dump folder is not made beforehand; the command has to create it.
    const CliRun ok = runImport({"--settings", kPdTestSettings, kPdTestBooks, "--dump", dir.filePath("dump")});
    ASSERT_EQ(ok.code, 0) << ok.err.toStdString();
    // Counts stand in the order of the blocks. The five posting lines are two of DZ/1 and three of
    // DZ/2, as the dump below lists them.
    EXPECT_EQ(ok.out, "Kontrahent: 3\nZOiS: 3\nDziennik: 2\nZapisy na koncie: 5\n");
    const auto dump = [&](const char* name) {
        return QString::fromUtf8(readBytes(dir.filePath("dump/") + q(name)));
    };
    EXPECT_EQ(dump("kontrahent.csv"), "T_1;T_2;T_3\nK001;PL;5260250274\nK002;DE;DE123456789\nK003;;\n");
    // Each line fills one side only: Z_4 to Z_6 or Z_7 to Z_9. The line with 430 also carries 100
    // EUR, which belongs to its own side. The zero correction keeps 0 in Z_4 and leaves Z_7 empty,
    // the rule OneSidedLines checks case by case.
    EXPECT_EQ(dump("kontozapis.csv"), q("D_1;Z_1;Z_2;Z_3;Z_4;Z_5;Z_6;Z_7;Z_8;Z_9\n"
                                        "DZ/1;1;Należność – Ørsted;201-1;1230;;;;;\n"
                                        "DZ/1;2;Przychód ze sprzedaży;700;;;;1230;;\n"
                                        "DZ/2;1;Wpływ na rachunek walutowy;130;430;100;EUR;;;\n"
                                        "DZ/2;2;Spłata należności;201-1;;;;430;;\n"
                                        "DZ/2;3;Korekta zerowa;700;0;;;;;\n"));
    // The line breaks at both ends pin the whole row, so an extra or missing column fails as well.
    EXPECT_TRUE(dump("dziennik.csv")
                    .contains(q("\nDZ/1;Sprzedaż;K001;FV 1/2025;FV;2025-01-15;2025-01-15;2025-01-15;"
                                "AKOWALSKA;Sprzedaż mebli – Ørsted;1230;\n")));
    // The turnovers agree with the postings above: account 201-1 has 1230 in Z_4 on DZ/1 and 430
    // in Z_7 on DZ/2, which leaves a balance of 1230 - 430 = 800.
    EXPECT_TRUE(dump("zois.csv")
                    .contains(q("\n201-1;Rozrachunki z odbiorcami krajowymi;201;0;0;1230;430;1230;430;800;0;"
                                "INNE;;\n")));
    // The header dump is one name and value per line. Header amounts keep two decimals here
    // (1500.00), unlike the table dumps, which write 1230; tick boxes come out as TRUE or FALSE.
    const QString header = dump("naglowek.csv");
    for (const char* row :
         {"CelZlozenia;1\n", "RokDataDo;2025-12-31\n", "RokPdDataOd;\n", "KodUrzedu;1435\n",
          "PelnaNazwa;Meblarnia Dębowy Kąt – Ørsted Sp. z o.o.\n", "Znacznik_EST;FALSE\n",
          "Znacznik_MSSF;TRUE\n", "WariantZOiS;7\n", "K_1;1500.00\n", "K_4;320.50\n", "K_8;0.00\n"})
        EXPECT_TRUE(header.contains(q(row))) << row;

    // The inspection reads the file through the same settings: the Kontrahent block has its table.
    const CliRun inspect = runTabuloCli({"inspect", "--settings", kPdTestSettings, kPdTestBooks});
    EXPECT_EQ(inspect.code, 0) << inspect.err.toStdString();
    // The number is the marker's line in the sample books, so adding or removing lines above that
    // block there changes this text.
    EXPECT_TRUE(inspect.out.contains(q("Blok \"[Kontrahent_Start]\" (wiersz 35)")));
    EXPECT_TRUE(inspect.out.contains(q("Tabela połączenia: KON\n")));
    EXPECT_TRUE(inspect.out.contains(q("Różnice względem ustawień: brak")));
}

TEST(PdImport, KontrahentFromAFileOfItsOwn)
{
    QTemporaryDir dir;
    // The mark is cut here and put back when the changed text is written; otherwise it would end
    // up in the file twice.
    QString settings = QString::fromUtf8(readBytes(kPdTestSettings).mid(3));
    // The two keys are one choice, so both are turned over. Leaving the second at TRUE would give
    // settings that ask for both places at once.
    settings.replace("rb_KON_OsobnyPlik_Checked=FALSE", "rb_KON_OsobnyPlik_Checked=TRUE");
    settings.replace("rb_KON_WspolnyPlik_Checked=TRUE", "rb_KON_WspolnyPlik_Checked=FALSE");
    const QString ini = dir.filePath("pd.ini");
    test::writeBytes(ini, "\xEF\xBB\xBF" + settings.toUtf8());
    QString books = QString::fromUtf8(readBytes(kPdTestBooks));
    // Cuts from the block's start marker up to the start of the next block, so the common file
    // keeps nothing of it and the three rows counted below can come only from the separate file.
    const qsizetype from = books.indexOf("[Kontrahent_Start]");
    const qsizetype to = books.indexOf("[ZOiS_Start]");
    const QString block = books.mid(from, to - from);
    books.remove(from, to - from);
    const QString common = dir.filePath("ksiegi.txt");
    const QString own = dir.filePath("kontrahenci.txt");
    test::writeBytes(common, books.toUtf8());
    // Section 0 is the start marker; sections 1 to 3 are the three lines K001 to K003.
    test::writeBytes(own, block.section("\r\n", 1, 3).toUtf8()); // its lines, without the markers

    const CliRun ok = runImport({"--settings", ini, common, "--kontrahent", own});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    // The same counts as for the single file: where the block comes from does not change what is
    // imported.
    EXPECT_EQ(ok.out, "Kontrahent: 3\nZOiS: 3\nDziennik: 2\nZapisy na koncie: 5\n");
    // Without the file the settings call for, the import says so.
    const CliRun missing = runImport({"--settings", ini, common});
    EXPECT_TRUE(missing.err.contains("--kontrahent")) << missing.err.toStdString();
    // JPK_KR(1) settings have no Kontrahent block.
    // A document type the program does not know is refused, not read as JPK_KR(1).
    const QString unknown = dir.filePath("nieznana.ini");
    // QString::replace changes the string it is called on, so it works on a copy and leaves the
    // settings text as it was.
    const QString misspelt = QString(settings).replace("Struktura=JPK_KR_PD", "Struktura=JPK_KR_P");
    test::writeBytes(unknown, "\xEF\xBB\xBF" + misspelt.toUtf8());
    const CliRun refused = runImport({"--settings", unknown, common, "--kontrahent", own});
    // Exit code 2 is given before anything is imported, for settings or options that do not fit. A
    // faulty line in the books gives 1, as TwoSidedLineStopsTheBlock expects.
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains(q("nieznana struktura dokumentu \"JPK_KR_P\" (znana: JPK_KR_PD)")))
        << refused.err.toStdString();
    const CliRun kr1 =
        runImport({"--settings", QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini"),
                   QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt"), "--kontrahent", own});
    EXPECT_EQ(kr1.code, 2);
    EXPECT_TRUE(kr1.err.contains(q("Ustawienia nie przewidują osobnego pliku dla opcji --kontrahent")))
        << kr1.err.toStdString();
}

// A line with amounts on both sides stops its block as a faulty line does.
TEST(PdImport, TwoSidedLineStopsTheBlock)
{
    QTemporaryDir dir;
    QString books = QString::fromUtf8(readBytes(kPdTestBooks));
    // Only the seventh amount column changes: 430,00 is added to Z_7 of a line that already has
    // 430,00 in Z_4. Had the text not been found, the import would succeed and the exit code below
    // would fail the test.
    books.replace(q("DZ/2;1;Wpływ na rachunek walutowy;130;430,00;100,00;EUR;;;"),
                  q("DZ/2;1;Wpływ na rachunek walutowy;130;430,00;100,00;EUR;430,00;;"));
    const QString file = dir.filePath("ksiegi.txt");
    test::writeBytes(file, books.toUtf8());
    const CliRun r = runImport({"--settings", kPdTestSettings, file});
    EXPECT_EQ(r.code, 1);
    // The two lines of DZ/1 come before the faulty one and stay. The faulty line and the two after
    // it are not taken, so 5 becomes 2, while the other blocks keep their full counts.
    EXPECT_EQ(r.out, "Kontrahent: 3\nZOiS: 3\nDziennik: 2\nZapisy na koncie: 2\n");
    EXPECT_TRUE(r.err.contains(q("Błąd podziału wiersza Zapisy na koncie:"))) << r.err.toStdString();
    // The line is quoted as it stands in the file, with decimal commas, so that the user can
    // search for it.
    EXPECT_TRUE(r.err.contains(q("Wpływ na rachunek walutowy;130;430,00;100,00;EUR;430,00")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(q("po obu stronach (Z_4 i Z_7)"))) << r.err.toStdString();
}

TEST(PdImport, OneSidedLines)
{
    Workspace ws(jpkKrPd());
    for (const MappingTableSpec& m : jpkKrPd().mappingTables)
        setMappingDefaults(ws, m.table);
    ws.setChoice(Setting::Separator, 2);
    // The array order is the column order of the lines below: position 1 goes to Z_4, position 4
    // to Z_7 and position 7 to Z_3.
    const char* fields[] = {"Z_4", "Z_5", "Z_6", "Z_7", "Z_8", "Z_9", "Z_3"};
    for (int i = 0; i < 7; ++i)
        mapField(ws, MappingTable::KZ, q(fields[i]), QString::number(i + 1));
    LedgerTable& kz = ws.kontoZapis();
    const auto col = [&](const char* name) { return kz.fieldIndex(q(name)); };
    RecordingPrompter p;

    // Z_4, Z_5, Z_6, Z_7, Z_8, Z_9 after the line (nothing for a null cell).
    using Cents = std::optional<std::int64_t>;
    // A zero amount gives way to the other side and takes its currency fields along: in the second
    // case 0,00 with 1,00 EUR disappears and 10,00 with 2,50 EUR stays. With no amount on either
    // side Z_4 becomes 0 and the other side goes, so 3,00 USD of the last case is dropped.
    const struct
    {
        const char* line;
        Cents z4, z5;
        const char* z6;
        Cents z7, z8;
        const char* z9;
    } cases[] = {
        {"10,00;2,50;EUR;;;;130", 1000, 250, "EUR", {}, {}, ""},
        {"0,00;1,00;EUR;10,00;2,50;EUR;130", {}, {}, "", 1000, 250, "EUR"},
        {";;;;;;130", 0, {}, "", {}, {}, ""},
        {"0,00;;;0,00;3,00;USD;130", 0, {}, "", {}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(WypelnijWiersz(ws, p, q(c.line), MappingTable::KZ, kz, "Zapisy na koncie"))
            << test::joined(p);
        // All cases fill the same table, so the row to look at is the last one.
        const qsizetype r = kz.rowCount() - 1;
        // Null is asked for before the amount is read; otherwise an empty cell could not be told
        // from 0.00.
        const auto amount = [&](const char* f) {
            return kz.isNull(r, col(f)) ? Cents() : Cents(kz.amount(r, col(f)).cents());
        };
        EXPECT_EQ(amount("Z_4"), c.z4);
        EXPECT_EQ(amount("Z_5"), c.z5);
        EXPECT_EQ(kz.string(r, col("Z_6")), q(c.z6));
        EXPECT_EQ(amount("Z_7"), c.z7);
        EXPECT_EQ(amount("Z_8"), c.z8);
        EXPECT_EQ(kz.string(r, col("Z_9")), q(c.z9));
        EXPECT_EQ(kz.string(r, col("Z_3")), "130");
    }
    // Dropping a zero side is normal filling and says nothing to the user.
    EXPECT_TRUE(p.entries.empty()) << test::joined(p);

    // Amounts on both sides: the line is refused with its text.
    const qsizetype rows = kz.rowCount();
    // The other side is -5,00: a negative amount counts as an amount, since only zero gives way.
    EXPECT_FALSE(WypelnijWiersz(ws, p, q("10,00;;;-5,00;;;130"), MappingTable::KZ, kz, "Zapisy na koncie"));
    EXPECT_EQ(kz.rowCount(), rows);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_TRUE(p.last().startsWith(q("Błąd podziału wiersza Zapisy na koncie:\r")));
    EXPECT_TRUE(p.last().contains(q("10,00;;;-5,00;;;130")));

    // An amount that is no amount is said and never becomes the 0.00 of a line without one; the
    // other side's is said too, though its side goes.
    for (const char* line : {"NaN;;;;;;130", ";;;1,4E4;;;130"}) {
        SCOPED_TRACE(line);
        // The table keeps its problems across rows, so each line is measured against the count
        // before it. The row itself is still appended; an unreadable amount does not refuse it.
        const qsizetype before = kz.valueProblemCount();
        ASSERT_TRUE(WypelnijWiersz(ws, p, q(line), MappingTable::KZ, kz, "Zapisy na koncie")) << test::joined(p);
        const qsizetype r = kz.rowCount() - 1;
        EXPECT_EQ(kz.valueProblemCount(), before + 1);
        EXPECT_EQ(kz.valueProblems().back().row, r);
        EXPECT_TRUE(kz.isNull(r, col("Z_7")));
        // In the first line Z_4 had a text that could not be read, so it stays null. In the second
        // the unreadable text belonged to Z_7 and Z_4 had none, so Z_4 gets the 0 of a line
        // without amounts.
        if (line[0] == 'N')
            EXPECT_TRUE(kz.isNull(r, col("Z_4")));
        else
            EXPECT_EQ(kz.amount(r, col("Z_4")).cents(), 0);
    }

    // With one side's amount not mapped the line is taken as it comes.
    mapField(ws, MappingTable::KZ, "Z_7", "");
    // Under the one-sided rule this line would get 0 in Z_4 and lose its 2,00 EUR. With Z_7
    // unmapped the rule is off: Z_4 stays null and Z_8 keeps 200 cents.
    ASSERT_TRUE(WypelnijWiersz(ws, p, q(";;;;2,00;EUR;130"), MappingTable::KZ, kz, "Zapisy na koncie"));
    EXPECT_TRUE(kz.isNull(kz.rowCount() - 1, col("Z_4")));
    EXPECT_EQ(kz.amount(kz.rowCount() - 1, col("Z_8")).cents(), 200);
}

// Header amounts are read as the tables read amounts: the file's decimal sign and grouping.
TEST(PdImport, HeaderAmountsInTheFilesFormat)
{
    Workspace ws(jpkKrPd());
    for (const MappingTableSpec& m : jpkKrPd().mappingTables)
        setMappingDefaults(ws, m.table);
    ws.setChoice(Setting::Separator, 2);
    RecordingPrompter p;
    // The space is grouping and the comma the decimal sign, so "1 500,50" becomes "1500.50", and a
    // whole number gains two decimals. Empty stays empty. A text that is no amount stays in the
    // box as typed, where a table cell would be left null.
    const struct
    {
        const char* field;
        const char* text;
        const char* element;
    } cases[] = {
        {"1 500,50", "1500.50", "K_1"}, {"-20", "-20.00", "K_2"},
        {"", "", "K_3"},                {"abc", "abc", "K_4"},
    };
    // Starts as 32 empty fields, so elements not named above get an empty text.
    QStringList fields(32);
    // mappingRow counts from 1 and the list from 0. With the default header mapping an element is
    // read from the position equal to its row, which is why the value is put there.
    for (const auto& c : cases)
        fields[ws.document().headerByElement(q(c.element))->mappingRow - 1] = q(c.field);
    ASSERT_TRUE(WypelnijNaglowek(ws, p, fields.join(u';'))) << test::joined(p);
    for (const auto& c : cases)
        EXPECT_EQ(ws.header(q(c.element)), q(c.text)) << c.element;
}
