/*
 * Exercises the in-memory ledger tables of a workspace through their public calls: a row is
 * appended, its cells are set by column index, and post keeps it while cancel drops it. The tests
 * follow what a table remembers across those steps, namely null against empty, the longest text
 * offered, and the count label. The delete and erase commands are driven by a prompter with canned
 * answers, so both the refusal and the consent run without a window. The last tests build small
 * tables in each text encoding to compare how they cut, count and store characters.
 */
#include "core/ledgercommands.h"
#include "core/ledgertable.h"
#include "core/workspace.h"

#include <gtest/gtest.h>

using namespace tabulo;

namespace {
// Members initialise in the order declared: t refers into ws, and the two column indexes are
// looked up through t. Moving ws below the others would make t refer to a workspace not yet built.
struct ZoisFixture : ::testing::Test
{
    Workspace ws;
    LedgerTable& t = ws.zois();
    int kod = t.fieldIndex(u"KodKonta");
    int bow = t.fieldIndex(u"BilansOtwarciaWinien");
};
} // namespace

TEST(LedgerDefinitions, TablesHaveTheirFieldsInOrder)
{
    Workspace ws;
    EXPECT_EQ(ws.zois().fieldCount(), 17);
    EXPECT_EQ(ws.dziennik().fieldCount(), 11);
    EXPECT_EQ(ws.kontoZapis().fieldCount(), 12);
    EXPECT_EQ(ws.zois().field(0).typeText(), "String[80]");
    EXPECT_EQ(ws.dziennik().field(0).name, "LpZapisuDziennika");
    EXPECT_FALSE(ws.dziennik().field(0).visible);
    EXPECT_EQ(ws.dziennik().field(8).displayLabel(), "KodOperatora"); // no label: the name
    EXPECT_EQ(ws.kontoZapis().field(0).name, "#Zapisu");
    EXPECT_EQ(ws.kontoZapis().field(11).typeText(), "String[256]");
    EXPECT_EQ(ws.kontoZapis().fieldIndex(u"kwotama"), -1); // names are exact
}

TEST_F(ZoisFixture, LongTextIsCutAndRaisesMaxLen)
{
    // 100 letters go into a String[80] field. The cell keeps the first 80, while maxLen records
    // the 100 that were offered, so it can show how much room the data needed.
    const QString hundred = QString(u'ż').repeated(100);
    const auto r = t.append();
    t.setString(r, kod, hundred);
    t.post();
    EXPECT_EQ(t.string(r, kod), hundred.left(80));
    EXPECT_EQ(t.maxLen(kod), 100);

    // Shorter texts never lower it; emptying the table keeps it.
    const auto r2 = t.append();
    t.setString(r2, kod, u"201");
    t.post();
    t.clear();
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(t.maxLen(kod), 100);
    const auto r3 = t.append();
    t.setString(r3, kod, u"201-01");
    t.post();
    EXPECT_EQ(t.maxLen(kod), 100);
}

TEST_F(ZoisFixture, UnfilledFieldsStayNullNotZero)
{
    const auto r = t.append();
    t.setString(r, kod, u"");
    t.post();
    EXPECT_TRUE(t.isNull(r, bow));
    EXPECT_FALSE(t.isNull(r, kod)); // an empty text is a value
    EXPECT_TRUE(t.isNull(r, t.fieldIndex(u"OpisKonta")));

    Workspace ws2;
    auto& dz = ws2.dziennik();
    const auto d = dz.append();
    dz.post();
    EXPECT_TRUE(dz.isNull(d, dz.fieldIndex(u"DataOperacji")));
    // The row index stays usable after post, so cells of a posted row can still be changed. A
    // default Amount is a value like any other and ends the null state; setNull alone brings it
    // back.
    dz.setAmount(d, dz.fieldIndex(u"DziennikKwotaOperacji"), Amount());
    EXPECT_FALSE(dz.isNull(d, dz.fieldIndex(u"DziennikKwotaOperacji")));
    dz.setNull(d, dz.fieldIndex(u"DziennikKwotaOperacji"));
    EXPECT_TRUE(dz.isNull(d, dz.fieldIndex(u"DziennikKwotaOperacji")));
}

TEST_F(ZoisFixture, CancelDropsOnlyTheAppendedRow)
{
    auto r = t.append();
    t.setString(r, kod, u"100");
    t.setAmount(r, bow, Amount::fromCents(1250));
    t.post();
    r = t.append();
    t.setString(r, kod, u"odrzucony");
    t.cancel();
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.string(0, kod), "100");
    EXPECT_EQ(t.amount(0, bow).cents(), 1250);
    // The cancelled row gives its place back: row 0 is posted, "odrzucony" held index 1, and after
    // cancel the next append gets index 1 again, with none of the dropped text left in it.
    r = t.append();
    t.setString(r, kod, u"200");
    t.post();
    EXPECT_EQ(t.string(1, kod), "200");
}

TEST_F(ZoisFixture, TextOutsideTheCodePageBecomesQuestionMark)
{
    const auto r = t.append();
    // Windows-1250 has the Polish letters and the euro sign but no arrow, so exactly one character
    // is replaced and the length stays the same.
    t.setString(r, kod, u"Łódź €→");
    t.post();
    EXPECT_EQ(t.string(r, kod), u"Łódź €?");
}

TEST(LedgerDates, DateValueZeroIsThe30thOfDecember1899)
{
    EXPECT_EQ(qdateFromDateValue(0), QDate(1899, 12, 30));
    // The value counts days from 30 December 1899: 1 January 2024 is 45292, and 59 days later
    // comes 29 February, 45351. A leap day is used so that an error in leap years would show.
    EXPECT_EQ(dateValueFromQDate(QDate(2024, 2, 29)), 45351);
    Workspace ws;
    auto& dz = ws.dziennik();
    const int col = dz.fieldIndex(u"DataKsiegowania");
    const auto r = dz.append();
    dz.setDate(r, col, dateValueFromQDate(QDate(2024, 12, 31)));
    dz.post();
    EXPECT_EQ(qdateFromDateValue(dz.date(r, col)), QDate(2024, 12, 31));
}

TEST_F(ZoisFixture, CountLabelFollowsPostAndDelete)
{
    // The callback counts its calls through a reference to this local. It ends at 2, one for the
    // post and one for the confirmed deletion; the declined deletion must not trigger it.
    int refreshed = 0;
    t.afterPostOrDelete = [&] { ++refreshed; };
    // Before the first post or delete the label is "(*)", not a count of zero. After the only row
    // is deleted it reads "Pozycji : 0", so the two empty states look different.
    EXPECT_EQ(t.countLabel(), "(*)");
    const auto r = t.append();
    t.setString(r, kod, u"201");
    t.post();
    EXPECT_EQ(t.countLabel(), "Pozycji : 1");

    RecordingPrompter p;
    // The answers are used up in order: the first call gets No and leaves the row, the second gets
    // Yes and deletes it.
    p.answers = {false, true};
    EXPECT_FALSE(confirmDeleteRow(t, 0, p));
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(p.entries.size(), 1u); // No: no further message
    EXPECT_EQ(p.entries[0].title, u"Usunąć pozycje ?");
    EXPECT_EQ(p.entries[0].text, u"Pozycja: 201");
    EXPECT_TRUE(confirmDeleteRow(t, 0, p));
    EXPECT_EQ(t.countLabel(), "Pozycji : 0");
    EXPECT_EQ(refreshed, 2);
}

TEST(LedgerCommands, EraseAllAsksOnceAndKeepsMaxLen)
{
    Workspace ws;
    auto& kz = ws.kontoZapis();
    const int opis = kz.fieldIndex(u"OpisZapisuMa");
    for (int i = 0; i < 3; ++i) {
        const auto r = kz.append();
        // 300 characters exceed the field's 256, so maxLen becomes 300. It must outlive the
        // erasing below, just as it outlives clear.
        kz.setString(r, opis, QString(300, u'x'));
        kz.post();
    }
    RecordingPrompter p;
    p.answers = {false, true};
    EXPECT_FALSE(eraseAllRows(kz, p));
    EXPECT_EQ(kz.rowCount(), 3);
    EXPECT_TRUE(eraseAllRows(kz, p));
    EXPECT_EQ(kz.rowCount(), 0);
    // One question per call, however many rows there are. The assertion is fatal because
    // entries[1] is read next.
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[1].title, "Usuwanie");
    EXPECT_EQ(p.entries[1].text, u"Usunąć wszystkie pozycje \"Zapisów na koncie\" ?");
    EXPECT_EQ(kz.maxLen(opis), 300);
}

namespace {
// A table of two short text fields in each encoding.
LedgerTable textTable(CellText text)
{
    // The limits of 5 and 10 characters are small so that short literals reach the cut. Tests that
    // use column 0 depend on the 5, those on column 1 on the 10.
    return LedgerTable(QStringLiteral("mt_T_"), {FieldDef{QStringLiteral("Kod"), FieldType::String, 5, {}, true},
                                                 FieldDef{QStringLiteral("Opis"), FieldType::String, 10, {}, true}},
                       text);
}
} // namespace

TEST(LedgerUtf8, KeepsEveryCharacterAndCountsCharacters)
{
    const std::string_view smile = "\xF0\x9F\x98\x80";
    struct Case
    {
        QString text;  // given to setString
        QString kept;  // cut to 5 characters
        // Length before the cut, in characters: "ab😀cdef" gives 7 although only five are kept, and
        // although it takes eight UTF-16 units.
        int maxLen;
    } cases[] = {
        {QStringLiteral("ł€Ж中😀"), QStringLiteral("ł€Ж中😀"), 5},  // five characters, six UTF-16 units
        {QStringLiteral("ab😀cdef"), QStringLiteral("ab😀cd"), 7},
        {QStringLiteral("abcd😀x"), QStringLiteral("abcd😀"), 6},  // the pair is never split
        {QStringLiteral("😀😀😀😀😀😀"), QStringLiteral("😀😀😀😀😀"), 6},
    };
    for (const Case& c : cases) {
        // Each case needs a new table, since maxLen never falls and a longer earlier text would
        // hide a wrong count.
        LedgerTable one = textTable(CellText::Utf8);
        const auto r = one.append();
        one.setString(r, 0, c.text);
        one.post();
        EXPECT_EQ(one.string(r, 0), c.kept) << c.text.toStdString();
        EXPECT_EQ(one.stringBytes(r, 0), c.kept.toStdString()) << c.text.toStdString();
        EXPECT_EQ(one.maxLen(0), c.maxLen) << c.text.toStdString();
    }

    // UTF-8 bytes are cut at a character boundary; Windows-1250 bytes become UTF-8.
    LedgerTable t = textTable(CellText::Utf8);
    const auto r = t.append();
    // Seven characters come in and five stay. Those five take 11 bytes (four letters of two, the
    // euro sign of three), so a limit applied to bytes would cut too early.
    t.setStringBytes(r, 0, std::string("żółć€中") + std::string(smile));
    t.setStringCp1250(r, 1, "\x80 \xB3\xEA\x9F abcdefgh"); // "€ łęź abcdefgh", 14 characters
    t.post();
    EXPECT_EQ(t.string(r, 0), QStringLiteral("żółć€"));
    EXPECT_EQ(t.maxLen(0), 7);
    EXPECT_EQ(t.string(r, 1), QStringLiteral("€ łęź abcd"));
    EXPECT_EQ(t.stringBytes(r, 1), "€ łęź abcd");
    EXPECT_EQ(t.maxLen(1), 14);

    // The rows move and copy as they are.
    LedgerTable more = textTable(CellText::Utf8);
    // This one-row table is the source for appendRows: its row 0 must arrive as row 1 of t, with
    // its text still readable from the new table.
    more.setStringBytes(more.append(), 0, smile);
    more.post();
    const std::size_t before = t.memoryUsage();
    t.appendRows(more);
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.string(1, 0), QStringLiteral("😀"));
    EXPECT_GT(t.memoryUsage(), before);
    LedgerTable empty = textTable(CellText::Utf8);
    empty.appendRows(t);
    EXPECT_EQ(empty.string(0, 0), QStringLiteral("żółć€"));
    EXPECT_EQ(empty.string(1, 0), QStringLiteral("😀"));
}

TEST(LedgerUtf8, TheWorkspaceTakesTheEncodingFromTheDescription)
{
    Workspace kr1;
    for (const LedgerTable& t : kr1.ledgers())
        EXPECT_EQ(t.cellText(), CellText::Windows1250);
    // A copy of the description with only the encoding flag changed. It is declared before ws
    // because the workspace refers to the description it was given, which must therefore live
    // longer.
    DocumentSpec utf8 = jpkKr1();
    utf8.textUtf8 = true;
    Workspace ws(utf8);
    for (const LedgerTable& t : ws.ledgers())
        EXPECT_EQ(t.cellText(), CellText::Utf8);

    // A Windows-1250 table still keeps one byte per character and cuts UTF-16 units.
    LedgerTable cp = textTable(CellText::Windows1250);
    const auto r = cp.append();
    // Five characters but six UTF-16 units, so maxLen is 6 here where the UTF-8 table says 5. The
    // cut at five units keeps half of the emoji's pair, which becomes the third question mark
    // after those for Ж and 中.
    cp.setString(r, 0, QStringLiteral("ł€Ж中😀"));
    cp.setStringCp1250(r, 1, "\xB3\xEA");
    cp.post();
    EXPECT_EQ(cp.stringBytes(r, 0), "\xB3\x80???");
    EXPECT_EQ(cp.maxLen(0), 6);
    EXPECT_EQ(cp.stringBytes(r, 1), "\xB3\xEA");
}
