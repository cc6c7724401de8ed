/*
 * Exercises LedgerModel, a Qt item model over a LedgerTable, with tables taken from a Workspace.
 * Edits go in through the model, and the tests then compare the table, the displayed text, the
 * emitted signals and the questions kept by a RecordingPrompter. Rows are also written straight to
 * the table, either before the model is built or between beginBulk() and endBulk(), while the
 * model reports no rows. A new row stays open until it is posted or cancelled. Expected amounts
 * are in Polish format, so the tests depend on the default locale.
 */
#include "core/ledgerformat.h"
#include "core/workspace.h"
#include "ui/ledgermodel.h"
#include "uitest.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tabulo;
using tabulo::ui::LedgerModel;

namespace {
// Fills every field of a row with a value of its type (some left null).
void fillRow(LedgerTable& t, int n)
{
    // The row stays open until post() at the end, so the setters below work on a row being
    // inserted.
    const auto r = t.append();
    for (int c = 0; c < t.fieldCount(); ++c) {
        // Row 1, for example, leaves fields 2, 6 and 10 null. Over rows 0 to 4 each column is null
        // at least once and filled at least once.
        if ((c + n) % 4 == 3)
            continue; // null
        switch (t.field(c).type) {
        case FieldType::String:
            t.setString(r, c, QStringLiteral("%1-%2").arg(t.field(c).name).arg(n));
            break;
        case FieldType::Integer:
            t.setInteger(r, c, n);
            break;
        case FieldType::Float:
            t.setAmount(r, c, Amount::fromCents(100050 * n));
            // The factor is in cents: row 2 gets 200100 cents, which is 2001,00.
            break;
        case FieldType::Date:
            // The date is valid as long as n is 30 or less; the tests go up to 9.
            t.setDate(r, c, dateValueFromQDate(QDate(2024, 1, 1 + n)));
            break;
        }
    }
    t.post();
}

// Lets expected amounts be typed with plain spaces, which become the locale's group separator. It
// replaces every space, so it suits numbers only.
QString grouped(const char* text) { return QString::fromUtf8(text).replace(u' ', QLocale().groupSeparator()); }
} // namespace

class LedgerModelTest : public QObject
{
    Q_OBJECT
private slots:
    void passesTheModelTester_data();
    void passesTheModelTester();
    void displaysEachTypeInItsFormat();
    void editsByTheFieldsRules_data();
    void editsByTheFieldsRules();
    void bulkDetachesTheViewsUntilItEnds();
    void insertPostCancelAndDelete();
    void keepsEveryCharacterOfAUtf8Table();
};

void LedgerModelTest::passesTheModelTester_data()
{
    QTest::addColumn<int>("which");
    // The number is an index into the tables array of passesTheModelTester(), so both have to keep
    // the same order.
    QTest::newRow("ZOiS") << 0;
    QTest::newRow("Dziennik") << 1;
    QTest::newRow("KontoZapis") << 2;
}

void LedgerModelTest::passesTheModelTester()
{
    QFETCH(int, which);
    Workspace ws;
    LedgerTable* tables[] = {&ws.zois(), &ws.dziennik(), &ws.kontoZapis()};
    LedgerTable& t = *tables[which];
    for (int i = 0; i < 5; ++i)
        fillRow(t, i);
    RecordingPrompter prompter;
    // removeRow() asks before it deletes a posted row; this answer lets the removal below go
    // through.
    prompter.defaultAnswer = true;
    LedgerModel model(t, prompter);
    // The tester follows the model's signals and reports a broken model contract as a failure of
    // this test, even where no QCOMPARE looks.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), t.fieldCount());
    for (int c = 0; c < t.fieldCount(); ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), t.field(c).displayLabel());

    // Every change goes through the model while the tester watches its notifications.
    const int r = model.appendRow();
    QCOMPARE(r, 5);
    QVERIFY(model.setData(model.index(r, 1), QStringLiteral("1")));
    model.post();
    model.appendRow();
    model.cancel();
    QVERIFY(model.removeRow(2));
    model.beginBulk();
    fillRow(t, 9);
    model.endBulk();
    model.refresh();
    // The count runs from 5 to 6 with the posted row, stays 6 after the cancelled one, falls to 5
    // with the removal and is 6 again after the bulk row.
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(t.rowCount(), 6);
}

void LedgerModelTest::displaysEachTypeInItsFormat()
{
    Workspace ws;
    auto& kz = ws.kontoZapis();
    auto& dz = ws.dziennik();
    const int wn = kz.fieldIndex(u"KwotaWinien"), ma = kz.fieldIndex(u"KwotaMa"),
              wal = kz.fieldIndex(u"KwotaWinienWaluta"), nr = kz.fieldIndex(u"NrZapisu"), lp = kz.fieldIndex(u"#Zapisu");
    auto r = kz.append();
    kz.setAmount(r, wn, Amount::fromCents(123456750));
    kz.setAmount(r, ma, Amount::fromCents(200));
    kz.setString(r, nr, u"PK/1/2024");
    kz.setInteger(r, lp, 12345);
    kz.post();
    const int data = dz.fieldIndex(u"DataOperacji"), ks = dz.fieldIndex(u"DataKsiegowania");
    r = dz.append();
    dz.setDate(r, data, dateValueFromQDate(QDate(2024, 2, 29)));
    dz.post();

    RecordingPrompter prompter;
    LedgerModel kzModel(kz, prompter);
    LedgerModel dzModel(dz, prompter);
    // The expected texts need a locale that groups by U+00A0, so a different setup shows up here
    // first and not as a puzzling difference in the amounts.
    QCOMPARE(QLocale().groupSeparator(), QString(QChar(0x00A0)));
    QCOMPARE(kzModel.index(0, wn).data().toString(), grouped("1 234 567,50"));
    // An editor gets the amount without group separators, but still with the decimal comma and two
    // decimals.
    QCOMPARE(kzModel.index(0, wn).data(Qt::EditRole).toString(), QStringLiteral("1234567,50"));
    QCOMPARE(kzModel.index(0, ma).data().toString(), QStringLiteral("2,00"));
    QCOMPARE(kzModel.index(0, wal).data().toString(), QString()); // null, not 0,00
    QCOMPARE(kzModel.index(0, nr).data().toString(), QStringLiteral("PK/1/2024"));
    // Integers are not grouped, unlike amounts.
    QCOMPARE(kzModel.index(0, lp).data().toString(), QStringLiteral("12345"));
    QCOMPARE(kzModel.index(0, wn).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    // Text columns give no alignment of their own, which leaves it to the view.
    QVERIFY(!kzModel.index(0, nr).data(Qt::TextAlignmentRole).isValid());
    QCOMPARE(kzModel.headerData(kz.fieldIndex(u"OpisZapisuWinien"), Qt::Horizontal).toString(),
             QStringLiteral("OpisZapisuWinien"));
    QCOMPARE(dzModel.index(0, data).data().toString(), QStringLiteral("2024-02-29"));
    QCOMPARE(dzModel.index(0, ks).data().toString(), QString());
    QVERIFY(kzModel.flags(kzModel.index(0, wn)).testFlag(Qt::ItemIsEditable));
}

void LedgerModelTest::editsByTheFieldsRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown"); // what the cell shows afterwards
    QTest::addColumn<QString>("message");

    // The placeholder takes the input exactly as typed. Refused integers use the amount's message
    // too.
    const QString badDate = QStringLiteral("Wprowadzona data \"%1\" nie jest właściwą");
    const QString badAmount = QStringLiteral("Wprowadzona kwota \"%1\" nie jest właściwą");
    QTest::newRow("text") << "OpisDziennika" << "Zakup materiałów" << true << "Zakup materiałów" << "";
    QTest::newRow("empty text") << "OpisDziennika" << "" << true << "" << "";
    QTest::newRow("date iso") << "DataOperacji" << "2024-03-31" << true << "2024-03-31" << "";
    QTest::newRow("date polish") << "DataOperacji" << "29.02.2024" << true << "2024-02-29" << "";
    // A refused value leaves the cell as editsByTheFieldsRules() set it up, here 15 January.
    QTest::newRow("impossible date") << "DataOperacji" << "2024-02-31" << false << "2024-01-15"
                                     << badDate.arg("2024-02-31");
    QTest::newRow("no date") << "DataOperacji" << "31.02.2024" << false << "2024-01-15" << badDate.arg("31.02.2024");
    QTest::newRow("empty date") << "DataOperacji" << "" << true << "" << "";
    // The space between groups is dropped on input and one decimal is filled up to two. The next
    // row takes a point in place of the comma.
    QTest::newRow("amount") << "DziennikKwotaOperacji" << "1 234,5" << true << grouped("1 234,50") << "";
    QTest::newRow("amount point") << "DziennikKwotaOperacji" << "-0.5" << true << "-0,50" << "";
    QTest::newRow("bad amount") << "DziennikKwotaOperacji" << "12,3,4" << false << "99,00" << badAmount.arg("12,3,4");
    // A third decimal is refused, not rounded.
    QTest::newRow("more decimals") << "DziennikKwotaOperacji" << "1,005" << false << "99,00" << badAmount.arg("1,005");
    // In cents this has 18 digits, more than a double can hold exactly, so a detour through
    // floating point would change the last ones.
    QTest::newRow("largest amount") << "DziennikKwotaOperacji" << "9999999999999999,99" << true
                                    << grouped("9 999 999 999 999 999,99") << "";
    QTest::newRow("empty amount") << "DziennikKwotaOperacji" << "  " << true << "" << "";
    QTest::newRow("integer") << "LpZapisuDziennika" << "42" << true << "42" << "";
    QTest::newRow("bad integer") << "LpZapisuDziennika" << "4x" << false << "7" << badAmount.arg("4x");
    // 3,000,000,000 is above INT_MAX (2,147,483,647), so it is refused although it is a proper
    // number.
    QTest::newRow("integer too big") << "LpZapisuDziennika" << "3000000000" << false << "7"
                                     << badAmount.arg("3000000000");
}

void LedgerModelTest::editsByTheFieldsRules()
{
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    QFETCH(QString, message);

    Workspace ws;
    auto& dz = ws.dziennik();
    const auto r = dz.append();
    dz.setString(r, dz.fieldIndex(u"OpisDziennika"), u"stary opis");
    dz.setDate(r, dz.fieldIndex(u"DataOperacji"), dateValueFromQDate(QDate(2024, 1, 15)));
    dz.setAmount(r, dz.fieldIndex(u"DziennikKwotaOperacji"), Amount::fromCents(9900));
    dz.setInteger(r, dz.fieldIndex(u"LpZapisuDziennika"), 7);
    dz.post();
    RecordingPrompter prompter;
    LedgerModel model(dz, prompter);
    // Made after the row is filled, so it counts only what setData() emits: one signal for an
    // accepted value, none for a refused one.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const int col = dz.fieldIndex(field);

    QCOMPARE(model.setData(model.index(0, col), input), accepted);
    QCOMPARE(model.index(0, col).data().toString(), shown);
    QCOMPARE(changed.size(), accepted ? 1 : 0);
    QCOMPARE(prompter.last(), message);
    // Clearing a cell stores null, for text as well as for dates and amounts.
    if (accepted && shown.isEmpty())
        QVERIFY(dz.isNull(0, col));
}

void LedgerModelTest::bulkDetachesTheViewsUntilItEnds()
{
    Workspace ws;
    auto& zois = ws.zois();
    fillRow(zois, 1);
    RecordingPrompter prompter;
    LedgerModel model(zois, prompter);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Causes the first of the two resets. From here to endBulk() the model reports no rows, so the
    // table can grow without a notification for each row.
    model.beginBulk();
    QCOMPARE(model.rowCount(), 0);
    const int kod = zois.fieldIndex(u"KodKonta");
    for (int i = 0; i < 1000; ++i) {
        const auto r = zois.append();
        zois.setString(r, kod, QString(100, u'k')); // cut to 80 on the way in
        zois.post();
    }
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(resets.size(), 1); // appending rows does not touch the views
    // Edits are refused during the bulk, although the table itself has rows by now.
    QVERIFY(!model.setData(model.index(0, kod), QStringLiteral("x")));
    model.endBulk();
    QCOMPARE(resets.size(), 2);
    // One row comes from fillRow() and 1000 from the loop.
    QCOMPARE(model.rowCount(), 1001);
    QCOMPARE(model.index(1000, kod).data().toString(), QString(80, u'k'));
    // maxLen() gives the longest length offered, before the cut: 100, while 80 characters are
    // stored.
    QCOMPARE(zois.maxLen(kod), 100);
}

void LedgerModelTest::insertPostCancelAndDelete()
{
    Workspace ws;
    auto& kz = ws.kontoZapis();
    RecordingPrompter prompter;
    LedgerModel model(kz, prompter);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int om = kz.fieldIndex(u"OpisZapisuMa");

    QCOMPARE(model.appendRow(), 0);
    QVERIFY(kz.inserting());
    model.cancel();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(kz.countLabel(), QStringLiteral("(*)")); // a cancelled row is no post

    model.appendRow();
    QVERIFY(model.setData(model.index(0, om), QStringLiteral("Zapłata")));
    model.post();
    QVERIFY(!kz.inserting());
    QCOMPARE(kz.countLabel(), QStringLiteral("Pozycji : 1"));

    // The row being inserted goes without a question.
    model.appendRow();
    QVERIFY(model.removeRow(1));
    QVERIFY(prompter.entries.empty());

    // Answers are used in order: the first removeRow() gets No and keeps the row, the second gets
    // Yes.
    prompter.answers = {false, true};
    QVERIFY(!model.removeRow(0));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(prompter.entries.size(), 1u);
    QCOMPARE(prompter.entries[0].title, QStringLiteral("Usunąć Zapis ?"));
    // The question quotes the row's OpisZapisuMa, which was set above.
    QCOMPARE(prompter.entries[0].text, QStringLiteral("Zapis: Zapłata"));
    QVERIFY(model.removeRow(0));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(prompter.entries.size(), 2u);
    // With no rows left the label counts 0; it does not go back to the text shown before the first
    // post.
    QCOMPARE(kz.countLabel(), QStringLiteral("Pozycji : 0"));
}

// A table that keeps UTF-8 shows and stores characters Windows-1250 lacks, cut by characters.
void LedgerModelTest::keepsEveryCharacterOfAUtf8Table()
{
    // This is a local copy, and it has to be changed before the Workspace is built from it.
    DocumentSpec document = jpkKr1();
    document.textUtf8 = true;
    Workspace ws(document);
    auto& kz = ws.kontoZapis();
    const int waluta = kz.fieldIndex(u"KodWalutyWinien");
    RecordingPrompter prompter;
    LedgerModel model(kz, prompter);
    model.appendRow();
    // Four characters for a field that keeps three. The emoji is one character but two UTF-16
    // units, so a cut after three units would split it.
    QVERIFY(model.setData(model.index(0, waluta), QStringLiteral("Ж中😀!")));
    model.post();
    QCOMPARE(model.index(0, waluta).data().toString(), QStringLiteral("Ж中😀"));
    // The table holds UTF-8 bytes: 2 + 3 + 4 = 9 for the three characters.
    QCOMPARE(kz.stringBytes(0, waluta), std::string_view("Ж中😀"));
    // The length before the cut, counted in characters: 4, not the 5 UTF-16 units.
    QCOMPARE(kz.maxLen(waluta), 4);
}

TABULO_UI_TEST(LedgerModelTest)
#include "test_ledgermodel.moc"
