// Mapping tables: defaults, the ".ccv" file and the table text, the load rules, the modified flag,
// resets, and the way through the settings file from one run to the next.
#include "core/error.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "fixture.h"
#include "import/mappingtables.h"
#include "import/mappingsession.h"
#include "import/rowfilling.h"
#include "import/tabledump.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include "posixonly.h"
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tabulo;

namespace {

// A file that cannot be opened gives an empty array, so a caller must rule out emptiness before
// comparing two results.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A grid whose cells name their place, so that a load shows where each cell came from.
StringGrid namedGrid(int rows, int cols, const QString& tag)
{
    // The text has the row first and setCell the column first: the cell at column 0 of row 10 is
    // g10.0.
    StringGrid g(rows, cols, 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            g.setCell(c, r, QStringLiteral("%1%2.%3").arg(tag).arg(r).arg(c));
    return g;
}

} // namespace

TEST(MappingTables, Defaults)
{
    Workspace ws;
    // Fills the tables that the checks below read; in cell(column, row) the column comes first,
    // and row 0 holds the headings.
    for (const MappingTable t : kMappingTables)
        setMappingDefaults(ws, t);

    const StringGrid& z = ws.mappingTable(MappingTable::ZOiS);
    // One heading row and 17 fields. The count is asserted because the cells below are read by
    // fixed row numbers.
    ASSERT_EQ(z.rowCount(), 18);
    EXPECT_EQ(z.cell(0, 0), "Nazwa pola");
    EXPECT_EQ(z.cell(5, 0), "warunek IF");
    EXPECT_EQ(z.cell(0, 1), "KodKonta");
    EXPECT_EQ(z.cell(1, 1), "Kod Konta");
    EXPECT_EQ(z.cell(2, 1), "String[80]");
    EXPECT_EQ(z.cell(2, 10), "Float");
    EXPECT_EQ(z.colWidth(1), 270);
    EXPECT_EQ(ws.mappingTable(MappingTable::DZ).rowCount(), 12);
    EXPECT_EQ(ws.mappingTable(MappingTable::DZ).cell(1, 1), "#kolejny Zapisu Dziennika");
    EXPECT_EQ(ws.mappingTable(MappingTable::DZ).cell(2, 1), "Integer");
    EXPECT_EQ(ws.mappingTable(MappingTable::DZ).cell(2, 6), "Date");
    EXPECT_EQ(ws.mappingTable(MappingTable::KZ).rowCount(), 13);
    EXPECT_EQ(ws.mappingTable(MappingTable::KZ).cell(1, 7), "OpisZapisuWinien") << "no label: the name";

    const StringGrid& nag = ws.mappingTable(MappingTable::NAG);
    ASSERT_EQ(nag.rowCount(), 18);
    EXPECT_EQ(nag.cell(0, 1), "DataOd");
    // The default position of a header field is its own row number, so row 17 holds 17.
    EXPECT_EQ(nag.cell(1, 1), "1");
    EXPECT_EQ(nag.cell(0, 17), "Poczta");
    EXPECT_EQ(nag.cell(1, 17), "17");
    EXPECT_EQ(nag.cell(2, 0), "wartość domyślna");

    const StringGrid& def = ws.mappingTable(MappingTable::DEF);
    ASSERT_EQ(def.rowCount(), 41);
    EXPECT_EQ(def.cell(0, 40), "40");
    EXPECT_EQ(def.cell(1, 0), "podstaw");
    EXPECT_EQ(def.colWidth(1), 360);

    const auto cols = mappingColumns(MappingTable::ZOiS);
    // Ends the test before cols[2] and cols[3] would be read from a shorter list.
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_FALSE(cols[2].editable);
    EXPECT_TRUE(cols[3].editable);
}

// The header mapping defaults, the header import and the dump take the header fields from the
// document description: a field added there needs nothing else.
TEST(MappingTables, HeaderFollowsTheDescription)
{
    Workspace ws;
    setMappingDefaults(ws, MappingTable::NAG);
    const StringGrid& nag = ws.mappingTable(MappingTable::NAG);
    int mapped = 0;
    for (const HeaderFieldSpec& h : jpkKr1().header) {
        // Header fields without a positive mapping row have no line in the table and do not count.
        if (h.mappingRow <= 0)
            continue;
        ++mapped;
        // The row number comes from the description, so it is checked against the grid before it
        // is used as an index.
        ASSERT_LT(h.mappingRow, nag.rowCount()) << h.element;
        EXPECT_EQ(nag.cell(0, h.mappingRow), h.elementName());
        EXPECT_EQ(nag.cell(1, h.mappingRow), QString::number(h.mappingRow));
    }
    // The heading row is the one beyond the mapped fields; a larger count would mean a row that no
    // field claims.
    EXPECT_EQ(nag.rowCount(), mapped + 1);

    std::vector<HeaderFieldSpec> header(jpkKr1().header.begin(), jpkKr1().header.end());
    // The added field asks for mapping row 18, the first one free after the 17 of the standard
    // description.
    header.push_back({"Telefon", "Podmiot1/AdresPodmiotu", "etd", HeaderRole::Value, true, ControlKind::Text,
                      16, "Telefon", 18, true, false, false, "", "", ""});
    // Works on a copy of the description, so the one jpkKr1() gives to the other tests keeps its
    // header.
    DocumentSpec doc = jpkKr1();
    doc.header = header;
    Workspace extra(doc);
    setMappingDefaults(extra, MappingTable::NAG);
    StringGrid& grid = extra.mappingTable(MappingTable::NAG);
    ASSERT_EQ(grid.rowCount(), 19);
    EXPECT_EQ(grid.cell(0, 18), "Telefon");
    EXPECT_EQ(grid.cell(1, 18), "18");

    // The header import finds the new box by the row's name.
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(1, r, r == 18 ? QStringLiteral("2") : QString());
    // Set beforehand so that the import can be seen to clear it: the loop above has emptied the
    // position of NIP.
    extra.setHeader(u"NIP", "5261040828");
    RecordingPrompter p;
    // Row 18 holds position 2, which picks the second tab-separated field of the line, +48 22 123.
    ASSERT_TRUE(WypelnijNaglowek(extra, p, "x\t+48 22 123\ty"));
    EXPECT_EQ(extra.header(u"Telefon"), "+48 22 123");
    EXPECT_EQ(extra.header(u"NIP"), "") << "a row without a position takes its default";

    const QList<QByteArray> lines = headerCsv(extra).split('\n');
    // The checks below index from the end: the text closes with a line break, so the last piece is
    // empty, Telefon is the one before it and Poczta the third from the end.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], "CelZlozenia;FALSE");
    EXPECT_EQ(lines[lines.size() - 3], "Poczta;");
    EXPECT_EQ(lines[lines.size() - 2], "Telefon;+48 22 123");
    EXPECT_EQ(lines.last(), "");
}

TEST(MappingTables, CcvSaveLoadIsByteIdentical)
{
    QTemporaryDir dir;
    Workspace ws;
    test::configureRealistic(ws, 0);
    // Polish letters show that the encoding also survives the way to the file and back.
    ws.mappingTable(MappingTable::ZOiS).setCell(4, 3, "Zażółć gęślą jaźń");
    const QString first = dir.filePath("zois.ccv");
    saveCcv(ws.mappingTable(MappingTable::ZOiS), first);
    const QByteArray bytes = readAll(first);
    ASSERT_FALSE(bytes.isEmpty());
    // The length is given because the literal holds NUL bytes and would otherwise end at the
    // first: 10 letters, a NUL, 9 letters and a NUL make 21.
    EXPECT_TRUE(bytes.startsWith(QByteArray("Nazwa pola\0Opis pola\0", 21)));
    EXPECT_TRUE(bytes.endsWith('\x01'));
    // Byte 01 closes each row, the heading included, so 18 rows give 18 marks, the last of them at
    // the very end of the file.
    EXPECT_EQ(bytes.count('\x01'), 18);
    EXPECT_FALSE(ws.modified(MappingTable::ZOiS)) << "saving leaves the flag";

    Workspace other;
    setMappingDefaults(other, MappingTable::ZOiS);
    // Loading marks the table as modified, and just that table, so a later storeSession will write
    // it.
    loadCcv(other, MappingTable::ZOiS, first);
    EXPECT_TRUE(other.modified(MappingTable::ZOiS));
    EXPECT_FALSE(other.modified(MappingTable::DZ));
    EXPECT_EQ(other.mappingTable(MappingTable::ZOiS).cell(4, 3), "Zażółć gęślą jaźń");
    const QString second = dir.filePath("again.ccv");
    saveCcv(other.mappingTable(MappingTable::ZOiS), second);
    // Equal bytes after save, load and save mean that neither step changes a cell, the number of
    // rows or the number of columns.
    EXPECT_EQ(readAll(second), bytes);
}

TEST(MappingTables, LoadKeepsRowsAndGrowsColumns)
{
    // 10 rows into 18: rows 0-9 from the file, 10-16 as they were, row 17 gone.
    StringGrid g = namedGrid(18, 6, "g");
    // The 10 rows of the file overwrite the first 10, and the old last row goes, which leaves 17.
    // The result is the larger of the file's row count and the old count less one.
    loadCcvBytes(g, ccvBytes(namedGrid(10, 6, "f")));
    ASSERT_EQ(g.rowCount(), 17);
    EXPECT_EQ(g.cell(5, 9), "f9.5");
    EXPECT_EQ(g.cell(0, 10), "g10.0");
    EXPECT_EQ(g.cell(0, 16), "g16.0");

    // 20 rows into 18: exactly those 20.
    StringGrid g2 = namedGrid(18, 6, "g");
    // Here the file has more rows than the grid, so the grid grows to 20 and nothing of the old
    // text is left.
    loadCcvBytes(g2, ccvBytes(namedGrid(20, 6, "f")));
    ASSERT_EQ(g2.rowCount(), 20);
    EXPECT_EQ(g2.cell(2, 19), "f19.2");

    // Rows of seven cells add a seventh column, which a reset empties but keeps.
    Workspace ws;
    setMappingDefaults(ws, MappingTable::ZOiS);
    // Loads straight into the grid, past the workspace. The three rows widen all of the table to
    // seven columns.
    loadCcvBytes(ws.mappingTable(MappingTable::ZOiS), ccvBytes(namedGrid(3, 7, "f")));
    EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).colCount(), 7);
    EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).cell(6, 2), "f2.6");
    setMappingDefaults(ws, MappingTable::ZOiS);
    EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).colCount(), 7);
    EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).cell(6, 2), "");
    // The short load had left fewer rows, so the reset must also bring back the full 18.
    EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).rowCount(), 18);

    // Fewer cells than columns: the cells not reached keep their text; bytes after the last row
    // mark are dropped.
    StringGrid g3 = namedGrid(3, 3, "g");
    // Ten bytes of rows and four of tail make the length 14. Row 0 has two cells and row 1 three;
    // two rows into three leave two.
    loadCcvBytes(g3, QByteArray("a\0b\x01x\0y\0z\x01tail", 14));
    ASSERT_EQ(g3.rowCount(), 2);
    EXPECT_EQ(g3.cell(0, 0), "a");
    // Row 0 of the file ends after b, so the third cell keeps its old text.
    EXPECT_EQ(g3.cell(2, 0), "g0.2");
    EXPECT_EQ(g3.cell(2, 1), "z");
}

TEST(MappingTables, TableText)
{
    StringGrid g(2, 2, 1);
    g.setCell(0, 0, "a");
    g.setCell(1, 0, "b");
    g.setCell(0, 1, "c");
    // U+0171 stands between cells and U+02D9 after each row. The empty last cell of row 1
    // therefore shows as the two marks side by side.
    EXPECT_EQ(tableText(g), QString::fromUtf8("a\u0171b\u02D9c\u0171\u02D9"));

    // A character the code page lacks comes back as its replacement; U+0171 in a cell splits it.
    StringGrid cells(2, 2, 1);
    // The mark is not escaped, so row 1 is written with two cells and read back as three, and the
    // grid gains a column.
    cells.setCell(1, 1, QString::fromUtf8("ab\u0171cd"));
    cells.setCell(0, 1, QString::fromUtf8("Ж"));
    StringGrid back(2, 2, 1);
    loadTableText(back, tableText(cells));
    EXPECT_EQ(back.cell(0, 1), "?");
    EXPECT_EQ(back.cell(1, 1), "ab");
    EXPECT_EQ(back.cell(2, 1), "cd");
    EXPECT_EQ(back.colCount(), 3);
}

TEST(MappingTables, KeyRule)
{
    // Digits, plain Latin letters and the signs # ( ) @ | set the flag.
    for (const QChar c : QStringLiteral("#()0123456789@AZaz|mQ"))
        EXPECT_TRUE(keySetsModified(c)) << QString(c).toStdString();
    // Other keys do not, among them space, backspace, delete, brackets and Polish letters. An edit
    // made with these alone leaves the table unmarked, and storeSession then does not write it.
    for (const QChar c : QString::fromUtf8(" []=:-,.\b\x7fąŁ_;\""))
        EXPECT_FALSE(keySetsModified(c)) << QString(c).toStdString();

    Workspace ws;
    // The flag is kept per table: the minus leaves DZ unmarked, the digit marks it, and KZ is not
    // affected.
    noteTypedChar(ws, MappingTable::DZ, u'-');
    EXPECT_FALSE(ws.modified(MappingTable::DZ));
    noteTypedChar(ws, MappingTable::DZ, u'1');
    EXPECT_TRUE(ws.modified(MappingTable::DZ));
    EXPECT_FALSE(ws.modified(MappingTable::KZ));
}

TEST(MappingTables, ResetAsksAndLeavesTheFlag)
{
    Workspace ws;
    setMappingDefaults(ws, MappingTable::KZ);
    ws.mappingTable(MappingTable::KZ).setCell(3, 2, "5");
    RecordingPrompter p;
    // Answers are used in order: the first question is refused and must leave the 5 in place, the
    // second is accepted and must clear it.
    p.answers = {false, true};
    EXPECT_FALSE(resetMappingTable(ws, MappingTable::KZ, p));
    EXPECT_EQ(ws.mappingTable(MappingTable::KZ).cell(3, 2), "5");
    EXPECT_TRUE(resetMappingTable(ws, MappingTable::KZ, p));
    EXPECT_EQ(ws.mappingTable(MappingTable::KZ).cell(3, 2), "");
    // Both calls must have asked, the refused one too; the count also covers the access to the
    // first entry.
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].title, "Nowy wzorzec");
    EXPECT_EQ(p.entries[0].text,
              QString::fromUtf8("Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń \"Zapis konta\" ?"));
    // Neither setCell nor the reset touches the flag. ResetThenCloseKeepsTheStoredTable shows what
    // follows from this at the next start.
    EXPECT_FALSE(ws.modified(MappingTable::KZ));
}

TEST(MappingTables, CcvFileErrors)
{
    Workspace ws;
    setMappingDefaults(ws, MappingTable::ZOiS);
    // The load must fail before it changes anything: the flag stays down and the 18 default rows
    // stay.
    EXPECT_THROW(loadCcv(ws, MappingTable::ZOiS, "/nonexistent/dir/x.ccv"), TabuloError);
    EXPECT_FALSE(ws.modified(MappingTable::ZOiS));
    EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).rowCount(), 18);
    EXPECT_THROW(saveCcv(ws.mappingTable(MappingTable::ZOiS), "/nonexistent/dir/x.ccv"), TabuloError);
}

// A write that fails under a file-size limit: the old file stays, the reason is in Polish.
TEST(MappingTables, CcvWriteOverTheFileSizeLimitKeepsTheOldFile)
{
    POSIX_ONLY("a file-size limit (setrlimit) in a forked child");
#ifdef Q_OS_UNIX
    Workspace ws;
    setMappingDefaults(ws, MappingTable::ZOiS);
    QTemporaryDir dir;
    const QString ccv = dir.filePath("zois.ccv");
    {
        // The inner block closes the file, so STARY is on disk before the process forks.
        QFile f(ccv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("STARY");
    }
    // The limit is set in a child process because it holds for the whole process and, with the
    // hard limit lowered too, could not simply be raised again for the tests that follow.
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process. When it is ignored, the write fails with an error
        // instead, which saveCcv can turn into its message.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes, soft and hard limit alike; the default table with its 18 rows is longer than
        // that.
        const struct rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        try {
            saveCcv(ws.mappingTable(MappingTable::ZOiS), ccv);
        } catch (const TabuloError& e) {
            // _exit ends the child at once, so the copied test runner does not go on and the
            // destructor of dir does not delete the parent's directory. Exit code 0 means the
            // expected message and 2 another one.
            _exit(e.message() == QStringLiteral("Nie można zapisać pliku \"%1\":\rPlik przekracza dopuszczalny rozmiar")
                                     .arg(ccv)
                      ? 0
                      : 2);
        }
        // Reached when saveCcv did not throw, so code 3 tells a missing error from a wrong text.
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code has a meaning only if the child ended by itself; a child killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QFile f(ccv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The parent reads the file after the child has ended: the failed write must not have replaced
    // or shortened it.
    EXPECT_EQ(f.readAll(), QByteArray("STARY"));
#endif
}

// A settings file cut in the middle of a table's last row: the row would become data, so the
// table is refused, with the reason, and keeps its defaults.
TEST(MappingTables, TableTextCutInARowIsRefused)
{
    Workspace whole;
    setMappingDefaults(whole, MappingTable::DEF);
    whole.mappingTable(MappingTable::DEF).setCell(1, 30, QStringLiteral("Brak adresu"));
    const QString text = tableText(whole.mappingTable(MappingTable::DEF));
    // Keeps four letters of the cell, so the text ends in Brak with no row mark after it.
    const QString cut = text.left(text.indexOf(QStringLiteral("Brak adresu")) + 4);

    Workspace ws;
    EXPECT_THROW(loadTableText(ws.mappingTable(MappingTable::DEF), cut), TabuloError);
    IniFile ini;
    // Writes the section and key by hand, as they would stand in a damaged settings file.
    ini.parse(QStringLiteral("[Form_ImportJPK_KR1]\r\nDEF=") + cut);
    QStringList problems;
    // A refused table does not stop the start: the reason goes into problems and the table gets
    // its defaults, hence 41 rows and an empty cell below.
    startMappingTables(ws, ini, &problems);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(u"Ustawienia DEF: tekst po ostatnim wierszu")) << problems[0].toStdString();
    EXPECT_EQ(ws.mappingTable(MappingTable::DEF).rowCount(), 41);
    EXPECT_EQ(ws.mappingTable(MappingTable::DEF).cell(1, 30), QString());
    // The fault can also be asked for from the settings alone, without a workspace to load into.
    EXPECT_FALSE(storedTableFault(ini, MappingTable::DEF).isEmpty());

    // Whole, it loads.
    ini.parse(QStringLiteral("[Form_ImportJPK_KR1]\r\nDEF=") + text);
    // Emptied so that the check after the second start speaks of that start alone.
    problems.clear();
    startMappingTables(ws, ini, &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(ws.mappingTable(MappingTable::DEF).cell(1, 30), QStringLiteral("Brak adresu"));
}

TEST(MappingTables, SurviveARestartThroughTheSettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("JPK_KR1_Ustawienia.ini");
    {
        Workspace ws;
        SettingsFile settings;
        // The directory is new and holds no settings file yet; the session must start from the
        // defaults all the same.
        ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
        test::mapField(ws, MappingTable::ZOiS, "KodKonta", "1", "#(@2:[a=1|b=2])", "@IF(3|x|IGNORE)");
        // The semicolon, the equals sign and the Polish letters must not be taken as part of the
        // file's syntax or lost.
        ws.mappingTable(MappingTable::DEF).setCell(1, 5, "Zażółć; gęślą=jaźń");
        // Editing a grid directly sets no flag, so both tables are marked by hand; without this
        // they would not be stored.
        ws.setModified(MappingTable::ZOiS, true);
        ws.setModified(MappingTable::DEF, true);
        // The header table is edited without a key that marks it: it is not stored.
        ws.mappingTable(MappingTable::NAG).setCell(1, 3, "");
        // Writes the marked tables into the settings and clears their flags. The file itself
        // changes only with save() below.
        storeSession(ws, settings);
        EXPECT_FALSE(ws.modified(MappingTable::ZOiS));
        ASSERT_TRUE(settings.save());
    }
    // A new workspace and new settings stand for the next run; what they hold can come only from
    // the file or from the defaults.
    Workspace ws;
    SettingsFile settings;
    ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
    const StringGrid& z = ws.mappingTable(MappingTable::ZOiS);
    EXPECT_EQ(z.rowCount(), 18);
    EXPECT_EQ(z.cell(3, 1), "1");
    EXPECT_EQ(z.cell(4, 1), "#(@2:[a=1|b=2])");
    EXPECT_EQ(z.cell(5, 1), "@IF(3|x|IGNORE)");
    EXPECT_EQ(z.cell(0, 17), "SaldoMa");
    EXPECT_EQ(ws.mappingTable(MappingTable::DEF).cell(1, 5), QString::fromUtf8("Zażółć; gęślą=jaźń"));
    // The cell was emptied in the first run but its table was not marked, so the default position
    // 3 is back.
    EXPECT_EQ(ws.mappingTable(MappingTable::NAG).cell(1, 3), "3");
    // Loading at start must not count as an edit, or each run would write the tables again.
    for (const MappingTable t : kMappingTables)
        EXPECT_FALSE(ws.modified(t));
}

TEST(MappingTables, ResetThenCloseKeepsTheStoredTable)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    // Gives the KZ table a stored mapping that differs from the defaults; the 2 checked at the end
    // comes from here.
    test::writeRealisticSettings(ini, 0);
    {
        Workspace ws;
        SettingsFile settings;
        ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
        RecordingPrompter yes;
        yes.defaultAnswer = true;
        ASSERT_TRUE(resetMappingTable(ws, MappingTable::KZ, yes));
        // The reset has left the flag down, so the emptied KZ table is not written and the stored
        // one stays in the file.
        storeSession(ws, settings);
        ASSERT_TRUE(settings.save());
    }
    Workspace ws;
    SettingsFile settings;
    ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
    EXPECT_EQ(ws.mappingTable(MappingTable::KZ).cell(3, 2), "2") << "the table from before the reset";
}

// A table text far larger than any table of the program is refused before the grid is touched;
// at start the table keeps its defaults and the reason is handed back.
TEST(MappingTables, OversizedTextIsRefusedAndTheDefaultsKept)
{
    const QString cell = QStringLiteral("\u0171"); // the marks of a table text
    const QString row = QStringLiteral("\u02D9");
    // The limits are 1000 rows and 64 columns. 64 cell marks make 65 cells and 1001 rows are one
    // too many; the last case exceeds both limits.
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        {"one row of 65 cells", cell.repeated(64) + row},
        {"1001 rows", (QStringLiteral("a") + cell + row).repeated(1001)},
        // 64 KB that once needed a grid of 32,000 x 32,000 cells.
        {"long first row, many rows", cell.repeated(32000) + row + row.repeated(32000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        setMappingDefaults(ws, MappingTable::ZOiS);
        // The checks after the throw show that the limits are tested before the grid is resized:
        // it is still 18 by 6.
        EXPECT_THROW(loadTableText(ws.mappingTable(MappingTable::ZOiS), c.text), TabuloError);
        EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).rowCount(), 18);
        EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).colCount(), 6);

        // The same text now comes through the settings, where the refusal must be reported in
        // problems and not thrown.
        IniFile ini;
        setNamedText(ini, mappingTableKey(MappingTable::ZOiS), c.text);
        QStringList problems;
        startMappingTables(ws, ini, &problems);
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains(QStringLiteral("Tabela ma więcej niż 1000 wierszy lub 64 kolumn")))
            << problems[0].toStdString();
        EXPECT_EQ(ws.mappingTable(MappingTable::ZOiS).cell(0, 17), "SaldoMa");
    }
    // The largest table allowed still loads.
    Workspace ws;
    // Exactly 1000 rows, each with an a and an empty cell, so the row limit itself is still
    // allowed.
    loadTableText(ws.mappingTable(MappingTable::DEF), (QStringLiteral("a") + cell + row).repeated(1000));
    EXPECT_EQ(ws.mappingTable(MappingTable::DEF).rowCount(), 1000);
}

namespace {

// Builds the markers of one account. s12_2 is not set here, so its column stays empty in the
// stored text expected below.
AccountMarkers markers(const char* s12_1, const char* s12_3, const char* s3, bool confirmed)
{
    AccountMarkers m;
    m.s12_1 = QString::fromUtf8(s12_1);
    m.s12_3 = QString::fromUtf8(s12_3);
    m.s3 = QString::fromUtf8(s3);
    m.confirmed = confirmed;
    return m;
}

} // namespace

// The account-marker table of a JPK_KR_PD configuration goes through the settings file under its
// own key, every character of an account kept; it is stored only when it changed.
TEST(MappingTables, MarkerTableSurvivesARestartThroughPdSettings)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("JPK_KR_PD_Ustawienia.ini");
    // The Cyrillic letter would turn into a question mark in tableText, as the TableText test
    // shows; the marker table must keep it.
    const QString cyrillic = QString::fromUtf8("201-Ж-1");
    {
        Workspace ws(jpkKrPd());
        SettingsFile settings;
        ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
        EXPECT_TRUE(ws.markers.order.isEmpty());
        ws.markers.put("100", markers("BABIII1c1_SPKR", "", "", true));
        ws.markers.put(cyrillic, markers("BABII3a_D12", "PD1", "201", false));
        ws.markers.put("403-1", markers("RPBVII", "PD4", "403", true));
        // The marker table has a flag of its own, apart from those of the mapping tables; put()
        // does not stand in for it.
        ws.markersModified = true;
        storeSession(ws, settings);
        EXPECT_FALSE(ws.markersModified);
        ASSERT_TRUE(settings.save());
    }
    const QByteArray bytes = readAll(ini);
    // The file names its structure, and the markers follow under the key ZNK: a heading row, then
    // one row of six cells per account, with zatwierdzony for a confirmed one and propozycja for
    // the others.
    EXPECT_TRUE(bytes.contains("Struktura=JPK_KR_PD"));
    EXPECT_TRUE(bytes.contains(QString::fromUtf8("ZNK=kontoűS_12_1űS_12_2űS_12_3űS_3űstan˙100űBABIII1c1_SPKRűűűűzatwierdzony˙"
                                                 "201-Ж-1űBABII3a_D12űűPD1ű201űpropozycja˙")
                                   .toUtf8()));
    Workspace ws(jpkKrPd());
    SettingsFile settings;
    ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, ini));
    // The accounts come back in the order they were put in, not sorted.
    EXPECT_EQ(ws.markers.order, (QStringList{"100", cyrillic, "403-1"}));
    const AccountMarkers* m = ws.markers.find(cyrillic);
    // find() may return null, so the pointer is checked before its fields are read.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->s12_1, "BABII3a_D12");
    EXPECT_EQ(m->s12_3, "PD1");
    EXPECT_EQ(m->s3, "201");
    EXPECT_FALSE(m->confirmed);
    EXPECT_TRUE(ws.markers.find("403-1")->confirmed);

    // Unchanged, it is not written again: a table edited without the flag stays as stored.
    ws.markers.put("100", markers("INNE", "", "", true));
    storeSession(ws, settings);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(readAll(ini), bytes);
}

TEST(MappingTables, AStoredMarkerTableThatCannotBeReadIsSaidAndLeftOut)
{
    // A correct heading row, so that each case fails because of its account rows.
    const QString head = QString::fromUtf8("kontoűS_12_1űS_12_2űS_12_3űS_3űstan˙");
    const struct
    {
        const char* what;
        QString text;
        // The expected reason; for the repeated account the heading counts as row 1, so the two
        // entries stand in rows 2 and 3.
        const char* problem;
    } cases[] = {
        {"cut short", head + QString::fromUtf8("100űINNEűű"), "tekst po ostatnim wierszu - ostatni wiersz jest niepełny"},
        {"a row of the wrong width", head + QString::fromUtf8("100űINNE˙"), "wiersz 1 ma 2 kolumn zamiast 6"},
        {"an account twice", head + QString::fromUtf8("100űINNEűűűűzatwierdzony˙100űBAAI3_Wűűűűpropozycja˙"),
         "konto \"100\" występuje dwa razy (wiersze 2 i 3)"},
        {"a state of its own", head + QString::fromUtf8("100űINNEűűűűgotowe˙"),
         "niepoprawny stan \"gotowe\" w wierszu 2 (dozwolone: zatwierdzony, propozycja)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        // The reader gives back nothing and fills in the reason. The same reason must then come
        // from the stored fault and from the start.
        EXPECT_FALSE(loadMarkerTableText(c.text, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.problem));

        IniFile ini;
        // The structure is set too, as in the settings a JPK_KR_PD configuration writes.
        ini.setValue(kMainSection, kStructureKey, QStringLiteral("JPK_KR_PD"));
        setNamedText(ini, QStringLiteral("ZNK"), c.text);
        EXPECT_EQ(storedMarkerTableFault(ini, jpkKrPd()), QString::fromUtf8(c.problem));
        Workspace ws(jpkKrPd());
        // An entry from before the start. It must be gone afterwards, since an unreadable stored
        // table leaves the markers empty and does not keep old ones.
        ws.markers.put("stare", markers("INNE", "", "", true));
        QStringList problems;
        startMappingTables(ws, ini, &problems);
        EXPECT_TRUE(ws.markers.order.isEmpty());
        // Exactly one problem is reported, with the key in front so that the user can tell which
        // setting was left out.
        EXPECT_EQ(problems, QStringList{QStringLiteral("Ustawienia ZNK: ") + QString::fromUtf8(c.problem)});
    }
}
