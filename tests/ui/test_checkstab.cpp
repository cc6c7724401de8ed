#include "checks/bookchecks.h"
#include "ui/checkstab.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/pagecontrol.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>

using namespace tabulo;

namespace {

// The example books through the window's import, then three faults put into the tables:
// an account no trial balance lists (posting row 57), a booking date after the period
// (journal row 30) and a NIP with a wrong check digit.
bool importFaultyBooks(WindowFixture& f)
{
    f.answers = {kKr1ExampleBooks};
    f.window->command(QStringLiteral("act_Importuj"))->trigger();
    Workspace& ws = f.window->workspace();
    if (ws.kontoZapis().rowCount() != 150 || ws.dziennik().rowCount() != 50)
        return false;
    LedgerTable& kz = ws.kontoZapis();
    kz.setString(56, kz.fieldIndex(u"KodKontaWinien"), u"999");
    LedgerTable& dz = ws.dziennik();
    dz.setDate(29, dz.fieldIndex(u"DataKsiegowania"), dateValueFromQDate(QDate(2017, 2, 1)));
    ws.setControlText(QStringLiteral("ed_NIP"), QStringLiteral("5272684424"));
    f.window->showWorkspace();
    return true;
}

// The row of the list that shows the finding with this code.
int listRow(ui::ChecksTab* tab, const QString& code)
{
    for (int r = 0; r < tab->list()->model()->rowCount(); ++r)
        if (tab->findingAt(r)->code == code)
            return r;
    return -1;
}

void doubleClickRow(ui::ChecksTab* tab, int row)
{
    QTableView* list = tab->list();
    const QModelIndex index = list->model()->index(row, ui::FindingsModel::MessageColumn);
    list->scrollTo(index);
    // As a real double click comes: a click, then the second press as a double click.
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class ChecksTabTest : public QObject
{
    Q_OBJECT
private slots:
    void commandInMenuAndToolBar();
    void findingsFillTheListAndLeadToTheirRows();
    void listSortsAndSavesAsCsv();
};

// The command sits in the File menu and on the tool bar; its page appears with the first run.
void ChecksTabTest::commandInMenuAndToolBar()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QAction* a = w.command(QStringLiteral("act_SprawdzKsiegi"));
    QVERIFY(a);
    QCOMPARE(a->text(), QStringLiteral("Sprawdź księgi"));
    QCOMPARE(a->shortcut(), QKeySequence(Qt::Key_F8));
    QVERIFY(!a->icon().isNull());
    auto* plik = w.findChild<QMenu*>(QStringLiteral("mi_Plik"));
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    QVERIFY(plik && plik->actions().contains(a));
    QVERIFY(bar && bar->actions().contains(a));
    QCOMPARE(w.pages()->pageNames(), pageNames());
    QVERIFY(!w.checksTab());

    // Empty books: only the missing NIP.
    QVERIFY(f.show());
    a->trigger();
    QVERIFY(w.checksTab());
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_Kontrola"));
    QCOMPARE(w.pages()->pageNames(), pageNames() + QStringList{"ts_Kontrola"});
    QCOMPARE(w.checksTab()->list()->model()->rowCount(), 1);
    QCOMPARE(w.checksTab()->summary()->text().left(25), QStringLiteral("Błędy: 1, ostrzeżenia: 0 "));
    // A second run reuses the page.
    a->trigger();
    QCOMPARE(w.pages()->pageNames().count(QStringLiteral("ts_Kontrola")), 1);
}

void ChecksTabTest::findingsFillTheListAndLeadToTheirRows()
{
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QVERIFY(importFaultyBooks(f));

    w.command(QStringLiteral("act_SprawdzKsiegi"))->trigger();
    ui::ChecksTab* tab = w.checksTab();
    QVERIFY(tab);
    QAbstractItemModelTester tester(tab->list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_Kontrola"));
    QVERIFY2(tab->summary()->text().startsWith(u"Błędy: 3, ostrzeżenia: "), qPrintable(tab->summary()->text()));
    for (const char* code : {"NIP_CYFRA_KONTROLNA", "DATA_KSIEGOWANIA_POZA_OKRESEM", "KONTO_SPOZA_ZOIS"})
        QVERIFY2(listRow(tab, QString::fromLatin1(code)) >= 0, code);
    w.resize(1005, 549);
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath(QStringLiteral("tab_ts_Kontrola")));

    // The posting of an unknown account: its grid, its row, the account's column.
    const int account = listRow(tab, QStringLiteral("KONTO_SPOZA_ZOIS"));
    QCOMPARE(tab->list()->model()->index(account, ui::FindingsModel::PlaceColumn).data().toString(),
             QStringLiteral("KontoZapis, wiersz 57 [999]"));
    doubleClickRow(tab, account);
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_KontoZapis"));
    QTableView* kz = w.ledgerTab(QStringLiteral("dbg_KZ"))->grid();
    QCOMPARE(kz->currentIndex().row(), 56);
    QCOMPARE(kz->currentIndex().column(), w.workspace().kontoZapis().fieldIndex(u"KodKontaWinien"));
    QVERIFY(kz->selectionModel()->isSelected(kz->currentIndex()));
    QCOMPARE(kz->currentIndex().data().toString(), QStringLiteral("999"));
    w.grab().save(screenshotPath(QStringLiteral("checks_row_KontoZapis")));

    // The booking date after the period: the journal's row 30, its date column.
    w.pages()->setCurrentPage(QStringLiteral("ts_Kontrola"));
    doubleClickRow(tab, listRow(tab, QStringLiteral("DATA_KSIEGOWANIA_POZA_OKRESEM")));
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_Dziennik"));
    QTableView* dz = w.ledgerTab(QStringLiteral("dbg_DZ"))->grid();
    QCOMPARE(dz->currentIndex().row(), 29);
    QCOMPARE(dz->currentIndex().column(), w.workspace().dziennik().fieldIndex(u"DataKsiegowania"));

    // A header finding leads to its edit box.
    w.pages()->setCurrentPage(QStringLiteral("ts_Kontrola"));
    doubleClickRow(tab, listRow(tab, QStringLiteral("NIP_CYFRA_KONTROLNA")));
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_Naglowek"));
    QCOMPARE(w.focusWidget(), w.findChild<QLineEdit*>(QStringLiteral("ed_NIP")));

    // Rows gone since the check: the user is told to check again.
    w.workspace().kontoZapis().clear();
    w.ledgerTab(QStringLiteral("dbg_KZ"))->model()->beginBulk();
    w.ledgerTab(QStringLiteral("dbg_KZ"))->model()->endBulk();
    w.pages()->setCurrentPage(QStringLiteral("ts_Kontrola"));
    doubleClickRow(tab, listRow(tab, QStringLiteral("KONTO_SPOZA_ZOIS")));
    QVERIFY2(f.prompter.last().contains(u"sprawdź księgi ponownie"), qPrintable(f.prompter.last()));
}

void ChecksTabTest::listSortsAndSavesAsCsv()
{
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QVERIFY(importFaultyBooks(f));
    w.command(QStringLiteral("act_SprawdzKsiegi"))->trigger();
    ui::ChecksTab* tab = w.checksTab();
    const int n = tab->list()->model()->rowCount();
    QVERIFY(n >= 4); // three errors and the example's own warning

    // By place (the first order): the header, then the tables in file order.
    QCOMPARE(tab->findingAt(0)->section, checks::Section::Naglowek);
    QCOMPARE(tab->findingAt(n - 1)->code, QStringLiteral("KONTO_SPOZA_ZOIS"));
    // By severity, a click on its header: the errors first.
    QTest::mouseClick(tab->list()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(tab->list()->horizontalHeader()->sectionViewportPosition(ui::FindingsModel::SeverityColumn) + 5, 5));
    QCOMPARE(tab->list()->horizontalHeader()->sortIndicatorSection(), int(ui::FindingsModel::SeverityColumn));
    for (int r = 0; r < n; ++r)
        QCOMPARE(tab->findingAt(r)->severity, r < 3 ? checks::Severity::Error : checks::Severity::Warning);

    const QString csv = f.dir.filePath(QStringLiteral("uwagi.csv"));
    f.answers = {csv};
    const size_t asked = f.requests.size();
    tab->saveButton()->click();
    QCOMPARE(f.requests.size(), asked + 1);
    QCOMPARE(f.requests.back().mode, ui::FileRequest::Mode::Save);
    const QByteArray bytes = readFile(csv);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "code,severity,message,table,row,key\r\n"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), n + 1);
    QVERIFY2(lines[1].contains(u",error,"), qPrintable(lines[1]));
    QVERIFY2(lines.last().contains(u",warning,"), qPrintable(lines.last()));
    QVERIFY(lines.join(u'\n').contains(u",KontoZapis,57,999"));

    // A folder that cannot be written: a message, and no file.
    f.answers = {f.dir.filePath(QStringLiteral("brak/uwagi.csv"))};
    tab->saveButton()->click();
    QVERIFY2(f.prompter.last().startsWith(u"Nie zapisano listy uwag do pliku"), qPrintable(f.prompter.last()));
}

TABULO_UI_TEST(ChecksTabTest)
#include "test_checkstab.moc"
