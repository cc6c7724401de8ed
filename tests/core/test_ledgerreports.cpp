/*
 * Fills the ledger tables of a Workspace and checks two reports made from them. columnSum adds up
 * one column and tells the result, or its refusal, through the prompter, whose recorded entries
 * the tests read back; lengthReport returns its text directly. Rows are written by append, then
 * the setters, then post.
 */
#include "core/ledgercommands.h"
#include "core/ledgerformat.h"
#include "core/workspace.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {
struct Reports : ::testing::Test
{
    // The totals are formatted with the default locale, which the whole process shares. TearDown
    // sets the C locale, whatever was in force before.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    Workspace ws;
    RecordingPrompter prompter;
};

QString sumMessage(const char* label, const QString& total, const char* name)
{
    // The three-argument arg() fills all places in one pass, so a percent sign within a label is
    // not taken for another place.
    return QStringLiteral("Suma wg pola [%1] = %2\rNazwaXML: <%3/>").arg(QString::fromUtf8(label), total,
                                                                         QString::fromUtf8(name));
}
} // namespace

TEST_F(Reports, SumOfAnEmptyTableIsZeroWithTwoDecimals)
{
    auto& dz = ws.dziennik();
    columnSum(dz, dz.fieldIndex(u"DziennikKwotaOperacji"), prompter);
    // An empty table still gives exactly one message, with a total of zero, and not silence or a
    // refusal.
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Kind::Message);
    EXPECT_EQ(prompter.last(), sumMessage("Wartość Operacji", QStringLiteral("0,00"), "DziennikKwotaOperacji"));
}

TEST_F(Reports, SumAddsEveryRowWithNullsAsZero)
{
    auto& kz = ws.kontoZapis();
    const int wn = kz.fieldIndex(u"KwotaWinien"), ma = kz.fieldIndex(u"KwotaMa");
    // In cents: 100025 + 23425 - 50 + 13 = 123413, shown as 1 234,13. The 0 stands for the second
    // row, whose amount is never set. The other column gets 100 in each of five rows, which makes
    // 5,00.
    const std::int64_t values[] = {100025, 0, 23425, -50, 13};
    for (int i = 0; i < 5; ++i) {
        const auto r = kz.append();
        if (i != 1) // the second row leaves the amount null
            kz.setAmount(r, wn, Amount::fromCents(values[i]));
        kz.setAmount(r, ma, Amount::fromCents(100));
        kz.post();
    }
    columnSum(kz, wn, prompter);
    columnSum(kz, ma, prompter);
    ASSERT_EQ(prompter.entries.size(), 2u);
    EXPECT_EQ(prompter.texts()[0], sumMessage("Kwota Winien", QStringLiteral("1\u00A0234,13"), "KwotaWinien"));
    EXPECT_EQ(prompter.texts()[1], sumMessage("Kwota Ma", QStringLiteral("5,00"), "KwotaMa"));
    EXPECT_EQ(kz.rowCount(), 5); // the sum changes nothing
}

TEST_F(Reports, SumRefusesEveryFieldThatIsNoAmount)
{
    const struct
    {
        LedgerTable* table;
        const char* field;
        const char* label;
    } cases[] = {
        {&ws.dziennik(), "OpisDziennika", "Opis Dziennika"},
        {&ws.dziennik(), "DataOperacji", "Data Operacji"},
        {&ws.dziennik(), "LpZapisuDziennika", "#kolejny Zapisu Dziennika"},
        {&ws.kontoZapis(), "OpisZapisuWinien", "OpisZapisuWinien"}, // no label: the name
    };
    for (const auto& c : cases) {
        // A row is added first, so the refusal cannot come from the table being empty; it has to
        // come from the field's type.
        const auto r = c.table->append();
        c.table->setString(r, 2, u"1");
        c.table->post();
        // The prompter serves all the cases, so earlier messages must go before the count of one
        // is checked.
        prompter.entries.clear();
        columnSum(*c.table, c.table->fieldIndex(QString::fromUtf8(c.field)), prompter);
        ASSERT_EQ(prompter.entries.size(), 1u) << c.field;
        EXPECT_EQ(prompter.last(),
                  QStringLiteral("Aktywna kolumna [%1] nie jest klasy \"KWOTA\"").arg(QString::fromUtf8(c.label)));
    }
}

TEST_F(Reports, LengthReportListsTextFieldsWithSizeAndMaxLen)
{
    // Each line reads name:[declared size](longest text so far); with nothing stored yet, every
    // length is 0.
    const QString before = lengthReport(ws.zois(), ws.dziennik(), ws.kontoZapis());
    EXPECT_TRUE(before.startsWith(QStringLiteral("ZOiS:\r\nKodKonta:[80](0)\r\nOpisKonta:[120](0)\r\n")));
    EXPECT_TRUE(before.endsWith(QStringLiteral("Zapisy:\r\nNrZapisu:[120](0)\r\n")
                                + QStringLiteral("KodKontaWinien:[80](0)\r\nKodWalutyWinien:[3](0)\r\n")
                                + QStringLiteral("OpisZapisuWinien:[256](0)\r\nKodKontaMa:[80](0)\r\n")
                                + QStringLiteral("KodWalutyMa:[3](0)\r\nOpisZapisuMa:[256](0)\r\n.koniec")));
    EXPECT_TRUE(before.contains(QStringLiteral("\r\nDziennik:\r\nNrZapisuDziennika:[120](0)\r\n")));
    EXPECT_TRUE(before.contains(QStringLiteral("\r\nKodOperatora:[20](0)\r\n")));
    // Numbers, dates and amounts have no text length to report, so their names must not appear.
    for (const char* absent : {"LpZapisuDziennika", "DataOperacji", "DziennikKwotaOperacji", "#Zapisu", "KwotaMa:", "Saldo"})
        EXPECT_FALSE(before.contains(QString::fromUtf8(absent))) << absent;
    // 9 + 6 + 7 text fields, three headings and the closing line.
    EXPECT_EQ(before.split(QStringLiteral("\r\n")).size(), 9 + 6 + 7 + 3 + 1);

    auto& zois = ws.zois();
    const auto r = zois.append();
    // 130 characters in a field of size 120: the table keeps the true length, and the report shows
    // the excess as [120](130).
    zois.setString(r, zois.fieldIndex(u"OpisKonta"), QString(130, u'x'));
    zois.post();
    const QString after = lengthReport(ws.zois(), ws.dziennik(), ws.kontoZapis());
    EXPECT_TRUE(after.contains(QStringLiteral("\r\nOpisKonta:[120](130)\r\n")));
    // Clearing removes the rows but not the recorded maximum, so the report stays the same. The
    // lengths are therefore not worked out from the rows present.
    zois.clear();
    EXPECT_EQ(lengthReport(ws.zois(), ws.dziennik(), ws.kontoZapis()), after);
}
