#include "checks/bookchecks.h"
#include "core/settings.h"
#include "pdschemalint.h"
#include "ui/checkstab.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/pagecontrol.h"
#include "ui/postingsdetail.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>

using namespace tabulo;

namespace {

QString statusText(ui::MainWindow& w)
{
    return w.findChild<QLabel*>(QStringLiteral("StatusBar"))->text();
}

// The window on the PD example with its books imported through F5's command.
void importExample(WindowFixture& f)
{
    f.answers = {kPdExampleBooks};
    f.window->command("act_Importuj")->trigger();
}

// The postings of an entry, found by walking the whole postings table (the index's independent judge).
std::vector<qsizetype> postingsOf(const LedgerTable& postings, const QString& entry)
{
    std::vector<qsizetype> out;
    const int col = postings.fieldIndex(u"D_1");
    for (qsizetype r = 0; r < postings.rowCount(); ++r)
        if (postings.string(r, col) == entry) out.push_back(r);
    return out;
}

ui::NestedRowsView* detailOf(ui::MainWindow& w)
{
    return w.findChild<ui::NestedRowsView*>();
}

void focusEntry(ui::MainWindow& w, int row)
{
    QTableView* grid = w.ledgerTab(QStringLiteral("dbg_DZ"))->grid();
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

} // namespace

class PdWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void settingsChooseTheDocument();
    void namedConfigurationOpensDirectly();
    void headerTabShowsThePdHeader();
    void postingsOfTheEntryInFocus();
    void postingsFollowEdits();
    void fileOfTheOtherDocumentLoadsNothing_data();
    void fileOfTheOtherDocumentLoadsNothing();
    void wholeRoadWithTheWindowsCommands();
};

// A PD settings file opens the window on PD, says so, and is written back as PD at close; the
// JPK_KR(1) window keeps its caption.
void PdWindowTest::settingsChooseTheDocument()
{
    {
        WindowFixture f({}, readFile(kKr1ExampleSettings));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Tabulo JPK_KR(1).XML"));
        QVERIFY(!statusText(*f.window).contains(QStringLiteral("JPK_KR")));
        QVERIFY(!f.window->command("Act_ImportujKontrahentow"));
    }
    WindowFixture f({}, readFile(kPdExampleSettings));
    ui::MainWindow& w = *f.window;
    QCOMPARE(&w.workspace().document(), &jpkKrPd());
    QCOMPARE(w.windowTitle(), QStringLiteral("Tabulo JPK_KR_PD(1).XML"));
    QCOMPARE(statusText(w), QStringLiteral("Tabulo JPK_KR_PD(1).XML"));
    QVERIFY(f.show());
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last())); // no refusal to write
    // Every section has its tab, grid, commands and import page; the Kontrahent one is PD's own.
    QCOMPARE(w.pages()->pageNames(), pageNames(jpkKrPd()));
    for (const char* page : {"ts_Kontrahent", "ts_ZOiS", "ts_Dziennik", "ts_KontoZapis", "ts_imp_KON",
                             "ts_imp_ZOiS", "ts_imp_DZ", "ts_Imp_KZ"})
        QVERIFY2(w.pages()->pageNames().contains(QString::fromLatin1(page)), page);
    QVERIFY(w.command("Act_ImportujKontrahentow"));
    QVERIFY(w.findChild<QTableView*>(QStringLiteral("tab_KON")));

    w.workspace().setControlText(QStringLiteral("ed_WariantZOiS"), QStringLiteral("3"));
    w.pages()->setCurrentPage(QStringLiteral("ts_Kontrahent"));
    w.close();
    QVERIFY(!w.settingsLost());
    const QByteArray written = readFile(f.settingsPath);
    QVERIFY(written.contains("Struktura=JPK_KR_PD"));
    QVERIFY(written.contains("ed_WariantZOiS_Text=3"));
    QCOMPARE(&settingsFileDocument(f.settingsPath), &jpkKrPd());

    // Opened again: on the page it was closed on.
    f.open();
    QVERIFY(f.show());
    QCOMPARE(f.window->pages()->currentPageName(), QStringLiteral("ts_Kontrahent"));
}

// "-cnf:NAZWA" names a PD configuration: the window opens on PD at once.
void PdWindowTest::namedConfigurationOpensDirectly()
{
    QTemporaryDir dir;
    const CommandLine cl = CommandLine::parse({QStringLiteral("-cnf:ROCZNY")});
    const QString path = dir.filePath(cl.settingsFileName());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(readFile(kPdExampleSettings)) > 0);
    }
    RecordingPrompter prompter;
    ui::MainWindow w(cl, path, &prompter);
    QCOMPARE(w.windowTitle(), QStringLiteral("Tabulo JPK_KR_PD(1).XML"));
    QCOMPARE(statusText(w), QStringLiteral("Zadana konfiguracja [ROCZNY] | Tabulo JPK_KR_PD(1).XML"));
}

// The PD header: the address boxes of the form the country code picks, the ZOiS variant named in a
// drop-down, the entity's marks and RPD under the schema's descriptions.
void PdWindowTest::headerTabShowsThePdHeader()
{
    WindowFixture f({}, readFile(kPdExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    w.pages()->setCurrentPage(QStringLiteral("ts_Naglowek"));

    auto* country = w.findChild<QLineEdit*>(QStringLiteral("ed_KodKraju"));
    auto* province = w.findChild<QLineEdit*>(QStringLiteral("ed_Wojewodztwo"));
    auto* street = w.findChild<QLineEdit*>(QStringLiteral("ed_Ulica"));
    auto* form = w.findChild<QLabel*>(QStringLiteral("lb_FormaAdresu"));
    QVERIFY(country && province && street && form);
    struct Case
    {
        const char* country;
        bool provinceShown;
        const char* form;
    };
    for (const Case& c : {Case{"PL", true, "AdresPol"}, Case{"DE", false, "AdresZagr"},
                          Case{"pl", true, "AdresPol"}, Case{"", true, "AdresPol"}}) {
        country->selectAll();
        country->del();
        typeText(country, QString::fromLatin1(c.country));
        QCOMPARE(w.workspace().controlText(QStringLiteral("ed_KodKraju")), QString::fromLatin1(c.country));
        QCOMPARE(province->isVisible(), c.provinceShown);
        QVERIFY(street->isVisible()); // both forms have a street
        QVERIFY2(form->text().endsWith(QString::fromLatin1(c.form)), qPrintable(form->text()));
    }
    // Set from the workspace (a loaded file): the form follows too.
    w.workspace().setControlText(QStringLiteral("ed_KodKraju"), QStringLiteral("CZ"));
    w.showWorkspace();
    QVERIFY(!province->isVisible());
    w.workspace().setControlText(QStringLiteral("ed_KodKraju"), QStringLiteral("PL"));
    w.showWorkspace();

    auto* variant = w.findChild<QComboBox*>(QStringLiteral("ed_WariantZOiS"));
    QVERIFY(variant);
    QCOMPARE(variant->count(), 8);
    QCOMPARE(variant->currentText(), QStringLiteral("7 – jednostki pozostałe")); // the settings' 7
    QCOMPARE(variant->itemText(0), QStringLiteral("1 – banki"));
    QCOMPARE(variant->itemText(7), QStringLiteral("8 – jednostki stosujące MSSF"));
    variant->setCurrentIndex(5);
    emit variant->activated(5);
    QCOMPARE(w.workspace().controlText(QStringLiteral("ed_WariantZOiS")), QStringLiteral("6"));
    w.workspace().setControlText(QStringLiteral("ed_WariantZOiS"), QStringLiteral("2"));
    w.showWorkspace();
    QCOMPARE(variant->currentIndex(), 1);

    auto* est = w.findChild<QCheckBox*>(QStringLiteral("ed_Znacznik_EST"));
    QVERIFY(est);
    est->click();
    QVERIFY(w.workspace().controlChecked(QStringLiteral("ed_Znacznik_EST")));

    auto* rpd = w.findChild<QGroupBox*>(QStringLiteral("gb_RPD"));
    QVERIFY(rpd);
    QStringList texts;
    for (const QLabel* l : rpd->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("K_8")));
    QVERIFY(texts.contains(QStringLiteral(
        "Koszty uznawane za koszty uzyskania przychodów nie ujmowane w księgach rachunkowych")));
    auto* k4 = rpd->findChild<QLineEdit*>(QStringLiteral("ed_K_4"));
    QVERIFY(k4);
    QCOMPARE(k4->text(), QStringLiteral("0"));
    k4->selectAll();
    k4->del();
    typeText(k4, QStringLiteral("125,40"));
    QCOMPARE(w.workspace().controlText(QStringLiteral("ed_K_4")), QStringLiteral("125,40"));

    w.resize(1005, 549);
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath(QStringLiteral("pd_tab_ts_Naglowek")));
    // The RPD group, scrolled into view.
    if (auto* scroll = w.findChild<QAbstractScrollArea*>(QStringLiteral("sb_Naglowek")))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath(QStringLiteral("pd_tab_ts_Naglowek_RPD")));
}

// The entry in focus shows its postings under the journal, with their Winien and Ma sums.
void PdWindowTest::postingsOfTheEntryInFocus()
{
    WindowFixture f({}, readFile(kPdExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    importExample(f);
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    ui::NestedRowsView* detail = detailOf(w);
    QVERIFY(detail);
    const LedgerTable& journal = w.workspace().dziennik();
    const LedgerTable& postings = w.workspace().kontoZapis();
    QCOMPARE(journal.rowCount(), 9);
    QCOMPARE(postings.rowCount(), 20);

    struct Case
    {
        int row;
        const char* debit;
        const char* credit;
    };
    // Entries with two, three and two postings, one of them in a foreign currency.
    for (const Case& c :
         {Case{0, "24\u00a0600,00", "24\u00a0600,00"}, Case{2, "17\u00a0240,00", "17\u00a0240,00"},
          Case{4, "3\u00a0936,00", "3\u00a0936,00"}, Case{8, "10\u00a0312,50", "10\u00a0312,50"}}) {
        focusEntry(w, c.row);
        const QString entry = journal.string(c.row, journal.fieldIndex(u"D_1"));
        QCOMPARE(detail->model()->rows(), postingsOf(postings, entry));
        QCOMPARE(detail->debitLabel()->text(), QStringLiteral("Winien: ") + QString::fromUtf8(c.debit));
        QCOMPARE(detail->creditLabel()->text(), QStringLiteral("Ma: ") + QString::fromUtf8(c.credit));
        // The grid shows the postings' own cells.
        const int z2 = postings.fieldIndex(u"Z_2");
        QCOMPARE(detail->grid()->model()->index(0, z2).data().toString(),
                 postings.string(detail->model()->rows().front(), z2));
    }
    QCOMPARE(detail->model()->rowCount(), 2);

    // The control sums' buttons add up the whole column, as on the JPK_KR(1) tabs.
    struct Sum
    {
        const char* button;
        const char* said;
    };
    for (const Sum& c : {Sum{"b_C_2", "Suma wg pola [Kwota operacji] = 112\u00a0678,50"},
                         Sum{"b_C_4", "Suma wg pola [Kwota Winien] = 112\u00a0678,50"},
                         Sum{"b_C_5", "Suma wg pola [Kwota Ma] = 112\u00a0678,50"}}) {
        auto* button = w.findChild<QPushButton*>(QString::fromLatin1(c.button));
        QVERIFY2(button, c.button);
        button->click();
        QVERIFY2(f.prompter.last().startsWith(QString::fromUtf8(c.said)), qPrintable(f.prompter.last()));
    }

    w.resize(1005, 549);
    w.pages()->setCurrentPage(QStringLiteral("ts_Dziennik"));
    focusEntry(w, 1);
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath(QStringLiteral("pd_tab_ts_Dziennik")));
    // Every other page with the books in place (the header's pictures come from its own test).
    for (const QString& tab : w.pages()->pageNames()) {
        if (tab == u"ts_Dziennik" || tab == u"ts_Naglowek" || !w.pages()->setCurrentPage(tab)) continue;
        QCoreApplication::processEvents();
        w.grab().save(screenshotPath(QStringLiteral("pd_tab_") + tab));
    }
    // The ZOiS grid at its marker columns.
    w.pages()->setCurrentPage(QStringLiteral("ts_ZOiS"));
    ui::LedgerTab* zois = w.ledgerTab(QStringLiteral("grid_ZOiS"));
    zois->selectColumn(QStringLiteral("S_12_3"));
    zois->grid()->scrollTo(zois->grid()->currentIndex());
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath(QStringLiteral("pd_tab_ts_ZOiS_znaczniki")));
}

// Edits reach the detail: an amount changes the sums, a posting moved to another entry leaves,
// a table emptied empties it.
void PdWindowTest::postingsFollowEdits()
{
    WindowFixture f({}, readFile(kPdExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    importExample(f);
    ui::NestedRowsView* detail = detailOf(w);
    focusEntry(w, 0); // DZ-S/1/2025: three postings
    QCOMPARE(detail->model()->rowCount(), 3);

    // An amount typed into the detail grid is stored in the postings table.
    const LedgerTable& postings = w.workspace().kontoZapis();
    const int z4 = postings.fieldIndex(u"Z_4");
    QVERIFY(detail->model()->setData(detail->model()->index(0, z4), QStringLiteral("24500,00")));
    QCOMPARE(postings.amount(detail->model()->rows()[0], z4).cents(), 2450000);
    QCOMPARE(detail->debitLabel()->text(), QStringLiteral("Winien: 24\u00a0500,00"));

    // A posting of the second entry given the first entry's number on the postings' tab.
    ui::LedgerModel* all = w.ledgerTab(QStringLiteral("dbg_KZ"))->model();
    const int d1 = postings.fieldIndex(u"D_1");
    QVERIFY(all->setData(all->index(3, d1), QStringLiteral("DZ-S/1/2025")));
    QCOMPARE(detail->model()->rowCount(), 4);
    focusEntry(w, 1);
    QCOMPARE(detail->model()->rowCount(), 1);

    f.prompter.answers = {true};
    w.command("act_Erase_KZ")->trigger();
    QCOMPARE(detail->model()->rowCount(), 0);
    QCOMPARE(detail->debitLabel()->text(), QStringLiteral("Winien: 0,00"));
}

void PdWindowTest::fileOfTheOtherDocumentLoadsNothing_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fileDocument");
    QTest::addColumn<QString>("windowDocument");
    QTest::newRow("JPK_KR(1) file on PD")
        << kPdExampleSettings << QStringLiteral(TABULO_SOURCE_DIR "/tests/data/schema/jpk_valid.xml") << "JPK_KR(1)"
        << "JPK_KR_PD(1)";
    QTest::newRow("PD file on JPK_KR(1)") << kKr1ExampleSettings << kPdSample << "JPK_KR_PD(1)"
                                          << "JPK_KR(1)";
}

// Ctrl+R on a file of the other document says so and leaves the tables as they were.
void PdWindowTest::fileOfTheOtherDocumentLoadsNothing()
{
    QFETCH(QString, settings);
    QFETCH(QString, file);
    QFETCH(QString, fileDocument);
    QFETCH(QString, windowDocument);
    WindowFixture f({}, readFile(settings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    w.workspace().setControlText(QStringLiteral("ed_PelnaNazwa"), QStringLiteral("Bez zmian"));
    LedgerTable& journal = w.workspace().dziennik();
    int text = 0;
    while (journal.field(text).type != FieldType::String)
        ++text;
    journal.append();
    journal.setString(0, text, u"X/1");
    journal.post();
    w.showWorkspace();
    f.answers = {file};
    w.command("act_LoadFromJPK")->trigger();
    QCOMPARE(f.prompter.last(),
             QStringLiteral("Plik %1 jest plikiem %2, a otwarta konfiguracja dotyczy %3 - nic nie wczytano.")
                 .arg(QDir::toNativeSeparators(file), fileDocument, windowDocument));
    QCOMPARE(journal.rowCount(), 1);
    QCOMPARE(journal.string(0, text), QStringLiteral("X/1"));
    QCOMPARE(w.workspace().controlText(QStringLiteral("ed_PelnaNazwa")), QStringLiteral("Bez zmian"));
}

// The yearly road with the window's own commands: F5 import, the book checks, F7 with the check
// after writing, the file valid by the official schema, Ctrl+R back.
void PdWindowTest::wholeRoadWithTheWindowsCommands()
{
    WindowFixture f({}, readFile(kPdExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    importExample(f);
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QCOMPARE(rows(w, "grid_KON"), 4);
    QCOMPARE(rows(w, "grid_ZOiS"), 21);
    QCOMPARE(rows(w, "dbg_DZ"), 9);
    QCOMPARE(rows(w, "dbg_KZ"), 20);
    QVERIFY(!w.findChild<QLineEdit*>(QStringLiteral("ed_PelnaNazwa"))->text().isEmpty());

    // The PD checks: an entry naming a contractor the list lacks is found, and found no more
    // once put right.
    LedgerTable& journal = w.workspace().dziennik();
    const int d3 = journal.fieldIndex(u"D_3");
    const QString contractor = journal.string(0, d3);
    journal.setString(0, d3, u"K999");
    w.command("act_SprawdzKsiegi")->trigger();
    QVERIFY(w.checksTab());
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_Kontrola"));
    const auto findings = [&w] {
        std::vector<checks::Finding> out;
        for (int r = 0; r < w.checksTab()->list()->model()->rowCount(); ++r)
            out.push_back(*w.checksTab()->findingAt(r));
        return out;
    };
    const std::vector<checks::Finding> found = findings();
    QVERIFY(std::any_of(found.begin(), found.end(), [](const checks::Finding& x) {
        return x.row == 1 && x.field == u"D_3" && x.message.contains(QStringLiteral("K999"));
    }));
    w.resize(1005, 549);
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath(QStringLiteral("pd_tab_ts_Kontrola")));
    journal.setString(0, d3, contractor);
    w.command("act_SprawdzKsiegi")->trigger();
    const std::vector<checks::Finding> after = findings();
    QVERIFY(std::none_of(after.begin(), after.end(),
                         [](const checks::Finding& x) { return x.severity == checks::Severity::Error; }));

    const QString out = f.dir.filePath(QStringLiteral("JPK_KR_PD_2025.xml"));
    w.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    w.workspace().setControlChecked(QStringLiteral("chb_Weryfikuj"), true);
    w.showWorkspace();
    f.prompter.entries.clear();
    QTest::keyClick(&w, Qt::Key_F7);
    QVERIFY2(QFile::exists(out), qPrintable(f.prompter.last()));
    QCOMPARE(f.prompter.last(), QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(out));
    const testing::Lint lint = testing::xmllint(out);
    if (lint.available)
        QVERIFY2(lint.valid, qPrintable(lint.output));

    // Back from the file into emptied tables.
    for (LedgerTable& t : w.workspace().ledgers())
        t.clear();
    w.workspace().setControlText(QStringLiteral("ed_PelnaNazwa"), QString());
    w.showWorkspace();
    f.answers = {out};
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(rows(w, "grid_KON"), 4);
    QCOMPARE(rows(w, "grid_ZOiS"), 21);
    QCOMPARE(rows(w, "dbg_DZ"), 9);
    QCOMPARE(rows(w, "dbg_KZ"), 20);
    QVERIFY(!w.findChild<QLineEdit*>(QStringLiteral("ed_PelnaNazwa"))->text().isEmpty());

    // The length report names the counterparties' texts too, with the longest read.
    w.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    QVERIFY2(f.prompter.last().startsWith(QStringLiteral("Kontrahent:\r\nT_1:[256](4)\r\n")),
             qPrintable(f.prompter.last()));
    QVERIFY(f.prompter.last().contains(QStringLiteral("\r\nZOiS:\r\nS_1:[256](5)\r\n")));

    // "Opis pól:" shows the PD schema built into the program.
    w.pages()->setPageVisible(QStringLiteral("ts_Help"), true);
    w.findChild<QPushButton*>(QStringLiteral("b_LoadXSD"))->click();
    const QString view = w.findChild<QPlainTextEdit*>(QStringLiteral("MemoXSD"))->toPlainText();
    QVERIFY(view.contains(QStringLiteral("Zestawienie obrotów i sald dla jednostek stosujących MSSF")));
}

#include "test_pdwindow.moc"
TABULO_UI_TEST(PdWindowTest)
