#include "core/ledgercommands.h"
#include "core/ledgertable.h"
#include "core/workspace.h"

#include <gtest/gtest.h>

using namespace tabulo;

namespace {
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
    dz.setFloat(d, dz.fieldIndex(u"DziennikKwotaOperacji"), 0.0);
    EXPECT_FALSE(dz.isNull(d, dz.fieldIndex(u"DziennikKwotaOperacji")));
    dz.setNull(d, dz.fieldIndex(u"DziennikKwotaOperacji"));
    EXPECT_TRUE(dz.isNull(d, dz.fieldIndex(u"DziennikKwotaOperacji")));
}

TEST_F(ZoisFixture, CancelDropsOnlyTheAppendedRow)
{
    auto r = t.append();
    t.setString(r, kod, u"100");
    t.setFloat(r, bow, 12.5);
    t.post();
    r = t.append();
    t.setString(r, kod, u"odrzucony");
    t.cancel();
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.string(0, kod), "100");
    EXPECT_DOUBLE_EQ(t.floatValue(0, bow), 12.5);
    r = t.append();
    t.setString(r, kod, u"200");
    t.post();
    EXPECT_EQ(t.string(1, kod), "200");
}

TEST_F(ZoisFixture, TextOutsideTheCodePageBecomesQuestionMark)
{
    const auto r = t.append();
    t.setString(r, kod, u"Łódź €→");
    t.post();
    EXPECT_EQ(t.string(r, kod), u"Łódź €?");
}

TEST(LedgerDates, DateValueZeroIsThe30thOfDecember1899)
{
    EXPECT_EQ(qdateFromDateValue(0), QDate(1899, 12, 30));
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
    int refreshed = 0;
    t.afterPostOrDelete = [&] { ++refreshed; };
    EXPECT_EQ(t.countLabel(), "(*)");
    const auto r = t.append();
    t.setString(r, kod, u"201");
    t.post();
    EXPECT_EQ(t.countLabel(), "Pozycji : 1");

    RecordingPrompter p;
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
        kz.setString(r, opis, QString(300, u'x'));
        kz.post();
    }
    RecordingPrompter p;
    p.answers = {false, true};
    EXPECT_FALSE(eraseAllRows(kz, p));
    EXPECT_EQ(kz.rowCount(), 3);
    EXPECT_TRUE(eraseAllRows(kz, p));
    EXPECT_EQ(kz.rowCount(), 0);
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[1].title, "Usuwanie");
    EXPECT_EQ(p.entries[1].text, u"Usunąć wszystkie pozycje \"Zapisów na koncie\" ?");
    EXPECT_EQ(kz.maxLen(opis), 300);
}
