/*
 * Drives the main window by commands, shortcuts, mouse clicks and typed text, then checks command
 * states, message texts, the settings file and the generated JPK file. Most tests start from a
 * WindowFixture, which holds the window, a scratch directory, the settings path and the recorded
 * messages and file requests. Settings tests close a window or write the file by hand, then call
 * f.open() so that a new window reads it. The last two tests build their own window, one with a
 * prompter that throws and one with real message boxes. Code that installs a message box hook has
 * to put the previous one back, since the hook outlives the test that set it.
 */
#include "core/codepage.h"
#include "ui/dateedit.h"
#include "ui/enablingrules.h"
#include "ui/guiprompter.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/pagecontrol.h"
#include "uitest.h"
#include "windowfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableView>
#include <new>

using namespace tabulo;

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not a test of its own: it fills the table of rows for the slot it is named after, which then
// runs once per row.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void captionTabsAndCommands();
    void enablingRules_data();
    void enablingRules();
    void enablingRulesAfterRestore();
    void shortcutsStartEnabledCommandsOnly();
    void invalidDateAndCreationStamp();
    void tabVisibility_data();
    void tabVisibility();
    void settingsRoundTrip();
    void columnSumsAndLengthReport();
    void readsSettingsAtStartAndWritesThemAtClose();
    void aboutNamesTheSettingsFile();
    void memoryRunningOutEndsTheCommandOnly();
    void importWarningsInTheFinalMessageBox();
};

// Checks the window as built, before any user action: title, object name, default output name,
// page list and the text and shortcut of five commands. Sizes and the wrapping of the tabs are
// checked after f.show(), when the layout is real.
void MainWindowTest::captionTabsAndCommands()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tabulo JPK_KR(1).XML"));
    QCOMPARE(w.objectName(), QStringLiteral("Form_ImportJPK_KR1"));
    QCOMPARE(w.workspace().controlText(QStringLiteral("fn_JPK")), QStringLiteral("JPK_KR1.XML"));
    QCOMPARE(w.pages()->pageNames(), pageNames());
    QVERIFY(!w.pages()->isPageVisible("ts_XML"));
    // Names, captions and keys have to match exactly, including the ampersand that marks the menu
    // mnemonic. The empty key of act_SumaWgPola asserts that the command has no shortcut.
    const struct
    {
        const char* name;
        const char* caption;
        QKeySequence key;
    } commands[] = {{"act_LoadFromJPK", "Załaduj dane z pliku JPK_XML", QKeySequence("Ctrl+R")},
                    {"act_Generuj_JPK", "Generuj &JPK", QKeySequence("F7")},
                    {"Act_Koniec", "Zakończ pracę", QKeySequence("Ctrl+F10")},
                    {"act_Importuj", "Importuj &wszystkie dane", QKeySequence("F5")},
                    {"act_SumaWgPola", "Suma wg kolumny.", {}}};
    for (const auto& c : commands) {
        QAction* a = w.command(QString::fromLatin1(c.name));
        // Passing the name as the message tells which row of the table failed; a missing command
        // must stop the test here, before the pointer is used.
        QVERIFY2(a, c.name);
        QCOMPARE(a->text(), QString::fromUtf8(c.caption));
        QCOMPARE(a->shortcut(), c.key);
    }
    QVERIFY(f.show());
    QVERIFY(w.frameGeometry().width() >= 855);
    QVERIFY(w.frameGeometry().height() >= 600);
    // Asked after show(), because a child of a hidden window reports itself invisible anyway and
    // the check would prove nothing.
    QVERIFY(!w.gauge()->isVisible());
    // The eleven captions do not fit one line at the designed width: the tabs wrap.
    QVERIFY(w.pages()->tabRows()->rowCount() >= 2);
}

// Radio buttons and check boxes in, command states out.
void MainWindowTest::enablingRules_data()
{
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<bool>("wyroznikClicked");
    QTest::addColumn<QString>("expected"); // name=E/D (enabled/disabled) or V/H (visible/hidden)
    QTest::addColumn<bool>("application"); // chb_Imp_Application afterwards

    // An empty set leaves the workspace at its initial values, so this row pins down the state the
    // form has by design. Rows list just the controls they care about; a name left out of the
    // expected string is not checked.
    QTest::newRow("designed") << QStringList{} << false
                              << "act_Importuj=E Act_ImportNaglowek=D Act_ImportujZOiS=D Act_ImportujDziennik=D "
                                 "Act_ImportujZapisy=D act_ImportujZAplikacji=H gb_Exe=V edx_Nag_Start=E "
                                 "edx_Nag_Koniec=E chb_nag_OdDrugiegoWiersza=D edx_ZOiS_start=E edx_Wyroznik=E"
                              << false;
    QTest::newRow("ZOiS from its own file")
        << QStringList{"rb_ZOiS_OsobnyPlik"} << false
        << "Act_ImportujZOiS=E edx_ZOiS_start=D edx_ZOiS_koniec=D act_Importuj=E edx_DZ_start=E" << false;
    QTest::newRow("nothing in the common file")
        << QStringList{"rb_sp_BrakPliku", "rb_ZOiS_OsobnyPlik", "rb_DZ_OsobnyPlik", "rb_KZ_OsobnyPlik"} << false
        << "act_Importuj=D Act_ImportNaglowek=D Act_ImportujZOiS=E Act_ImportujDziennik=E Act_ImportujZapisy=E "
           "gb_Exe=H edx_Nag_Start=D edx_Nag_Koniec=D"
        << false;
    QTest::newRow("header alone in the common file")
        << QStringList{"rb_ZOiS_OsobnyPlik", "rb_DZ_OsobnyPlik", "rb_KZ_OsobnyPlik"} << false << "act_Importuj=E"
        << false;
    // The box is ticked on input yet expected false afterwards: the rules do not just compute
    // states, they also clear chb_Imp_Application in the workspace when the header comes from its
    // own file.
    QTest::newRow("header from its own file clears the client application")
        << QStringList{"chb_Imp_Application", "rb_nag_OsobnyPlik"} << false
        << "Act_ImportNaglowek=E gb_Exe=H act_ImportujZAplikacji=H act_Importuj=E" << false;
    QTest::newRow("through the client application")
        << QStringList{"chb_Imp_Application"} << false << "act_ImportujZAplikacji=V act_Importuj=D gb_Exe=V" << true;
    QTest::newRow("header in row layout") << QStringList{"rb_nag_wiersz"} << false
                                          << "chb_nag_OdDrugiegoWiersza=E edx_Nag_Koniec=D edx_Nag_Start=E" << false;
    // The three marker rows separate "unticked" from "unticked by the user". With the box
    // unticked, edx_Wyroznik stays enabled until wyroznikClicked is true; after a click, the tick
    // decides.
    QTest::newRow("marker check untouched keeps its edit")
        << QStringList{} << false << "edx_Wyroznik=E" << false;
    QTest::newRow("marker check cleared by a click") << QStringList{} << true << "edx_Wyroznik=D" << false;
    QTest::newRow("marker check ticked") << QStringList{"chb_wyroznik"} << true << "edx_Wyroznik=E" << false;
}

// Runs the rules on a bare Workspace without a window. The returned map gives the control states,
// while changes the rules make to the inputs show up in the workspace itself, hence the separate
// check at the end.
void MainWindowTest::enablingRules()
{
    QFETCH(QStringList, set);
    QFETCH(bool, wyroznikClicked);
    QFETCH(QString, expected);
    QFETCH(bool, application);
    Workspace ws;
    for (const QString& name : set)
        ws.setControlChecked(name, true);
    const ui::EnablingState s = ui::applyEnablingRules(ws, wyroznikClicked);
    // Each item is split at the equals sign: "act_Importuj=E" gives the name act_Importuj and the
    // letter E. A letter other than E, D or V is treated as H.
    for (const QString& item : expected.split(u' ', Qt::SkipEmptyParts)) {
        const QString name = item.section(u'=', 0, 0);
        const QChar want = item.section(u'=', 1).at(0);
        // QHash and QMap alike answer value() for an unknown key with a default object, so without
        // this check a misspelt name could pass or fail for the wrong reason.
        QVERIFY2(s.contains(name), qPrintable(name));
        const ui::ControlState c = s.value(name);
        const bool ok = want == u'E' ? c.enabled : want == u'D' ? !c.enabled : want == u'V' ? c.visible : !c.visible;
        QVERIFY2(ok, qPrintable(item));
    }
    QCOMPARE(ws.controlChecked(QStringLiteral("chb_Imp_Application")), application);
}

// The rules follow restored values in the commands themselves: menu, tool bar and buttons.
void MainWindowTest::enablingRulesAfterRestore()
{
    // Both radio buttons of the ZOiS pair are stored, one TRUE and one FALSE, as well as the
    // client application box. This matches two rows of the table above combined: ZOiS gets its own
    // import, and act_Importuj gives way to act_ImportujZAplikacji.
    WindowFixture f({}, "[Form_ImportJPK_KR1]\r\nrb_ZOiS_OsobnyPlik_Checked=TRUE\r\n"
                        "rb_ZOiS_WspolnyPlik_Checked=FALSE\r\nchb_Imp_Application_Checked=TRUE\r\n");
    ui::MainWindow& w = *f.window;
    QVERIFY(w.command("Act_ImportujZOiS")->isEnabled());
    QVERIFY(!w.command("act_Importuj")->isEnabled());
    QVERIFY(w.command("act_ImportujZAplikacji")->isVisible());
    QVERIFY(!w.command("Act_ImportujDziennik")->isEnabled());
    // The same states are checked before and after showing, because showing activates the window
    // and the activation restores the stored values again. A rule applied just once, at
    // construction, could be undone by that.
    QVERIFY(f.show());
    QVERIFY(w.command("Act_ImportujZOiS")->isEnabled());
    QVERIFY(!w.command("act_Importuj")->isEnabled());
    // A widget counts as visible only when its parents are shown too, so the buttons can be
    // checked only from here on, unlike the actions above.
    auto* button = w.findChild<QToolButton*>("bb_Imp_Aplikacja");
    QVERIFY(button && button->isVisible());
    auto* importAll = w.findChild<QToolButton*>("bb_act_Importuj");
    QVERIFY(importAll && !importAll->isEnabled());
}

void MainWindowTest::shortcutsStartEnabledCommandsOnly()
{
    WindowFixture f({}, "[Form_ImportJPK_KR1]\r\nrb_ZOiS_OsobnyPlik_Checked=TRUE\r\n");
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    // Qt matches window shortcuts against the active window; key clicks sent earlier could be
    // ignored.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.pages()->setCurrentPage("ts_KontoZapis");

    // The test sees a started command by its file request: f.requests grows by one for each import
    // or load that gets as far as asking for a file.
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(f.requests.size(), size_t(1));
    QCOMPARE(f.requests.back().title, QStringLiteral("Wskaż plik z danymi do importu ..."));
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(f.requests.size(), size_t(2));
    QCOMPARE(f.requests.back().filter, QStringLiteral("Pliki JPK*.XML|*JPK*.XML|Pliki XML|*.XML"));

    // F7 writes the (empty) books into fn_JPK.
    const QString out = f.dir.filePath("JPK_KR1.xml");
    // The output name goes straight into the workspace, so F7 writes into the scratch directory
    // and not to the default relative name.
    w.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    QTest::keyClick(&w, Qt::Key_F7);
    QVERIFY2(QFile::exists(out), qPrintable(f.prompter.last()));
    QCOMPARE(f.prompter.last(), QStringLiteral("Utworzono plik JPK_KR\r") + out);
    QVERIFY(w.command("Act_ImportujZOiS")->isEnabled());

    // All sections of their own: F5 is disabled and starts nothing.
    w.workspace().setControlChecked(QStringLiteral("rb_KZ_OsobnyPlik"), true);
    w.workspace().setControlChecked(QStringLiteral("rb_DZ_OsobnyPlik"), true);
    w.workspace().setControlChecked(QStringLiteral("rb_sp_BrakPliku"), true);
    // With rb_ZOiS_OsobnyPlik already set by the stored settings, these values make up the row
    // "nothing in the common file", where act_Importuj is disabled. They were written to the
    // workspace directly, so the window is told to show them before the command is checked.
    w.showWorkspace();
    QVERIFY(!w.command("act_Importuj")->isEnabled());
    QTest::keyClick(&w, Qt::Key_F5);
    // Still two, one from the first F5 and one from Ctrl+R: the disabled command did not ask for a
    // file.
    QCOMPARE(f.requests.size(), size_t(2));

    QTest::keyClick(&w, Qt::Key_F10, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
    QVERIFY(QFile::exists(f.settingsPath));
}

// Types dates the way a user does and checks three things for each: the value stored in the
// workspace, whether a message appeared, and whether a refused text was cleared. The creation
// stamp, filled by a double click, is checked at the end.
void MainWindowTest::invalidDateAndCreationStamp()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    auto* od = w.findChild<ui::DateEdit*>("ed_DataOd");
    QVERIFY(od);
    // Two notations are accepted, year first with dashes and day first with dots. A well-formed
    // but impossible day such as 2016-02-31 is refused like plain words, while an empty field
    // stores no date and raises no message.
    const struct
    {
        const char* typed;
        std::optional<QDate> stored;
        bool refused;
    } cases[] = {{"2016-01-31", QDate(2016, 1, 31), false},
                 {"31.12.2016", QDate(2016, 12, 31), false},
                 {"2016-02-31", std::nullopt, true},
                 {"jutro", std::nullopt, true},
                 {"", std::nullopt, false}};
    for (const auto& c : cases) {
        const size_t before = f.prompter.entries.size();
        od->lineEdit()->setFocus();
        od->lineEdit()->selectAll();
        QTest::keyClicks(od->lineEdit(), QString::fromUtf8(c.typed));
        // keyClicks() sends nothing for an empty string, so Delete is what removes any selected
        // text in that case.
        if (QString::fromUtf8(c.typed).isEmpty())
            QTest::keyClick(od->lineEdit(), Qt::Key_Delete);
        // Tab takes the focus away and so ends the editing; the checks below depend on it.
        QTest::keyClick(od->lineEdit(), Qt::Key_Tab);
        QCOMPARE(w.workspace().controlDate(QStringLiteral("ed_DataOd")), c.stored);
        if (c.refused) {
            QCOMPARE(f.prompter.entries.size(), before + 1);
            // The message quotes the text as typed, although the field itself is empty by the time
            // it is checked.
            QCOMPARE(f.prompter.last(),
                     QStringLiteral("Wprowadzona data \"%1\" nie jest właściwą").arg(QString::fromUtf8(c.typed)));
            QVERIFY(od->lineEdit()->text().isEmpty());
        } else {
            QCOMPARE(f.prompter.entries.size(), before);
        }
    }

    auto* stamp = w.findChild<QLineEdit*>("ed_DataWytworzeniaJPK");
    QVERIFY(stamp);
    QTest::mouseDClick(stamp, Qt::LeftButton);
    // The pattern fixes the form, for example 2016-01-31T08:05:00, with no zone and no fractions
    // of a second. The time itself is then compared with the clock, allowing less than a minute
    // either way.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(form.match(stamp->text()).hasMatch(), qPrintable(stamp->text()));
    QCOMPARE(w.workspace().controlText(QStringLiteral("ed_DataWytworzeniaJPK")), stamp->text());
    const QDateTime when = QDateTime::fromString(stamp->text(), Qt::ISODate);
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
}

void MainWindowTest::tabVisibility_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("zaslon");
    QTest::addColumn<QStringList>("hidden");
    // With chb_zaslon ticked and no -k these pages are hidden and ts_XML is shown, with or without
    // -xml. With -k the box hides nothing, and ts_XML depends on -xml again, as it does when the
    // box is clear.
    const QStringList config{"ts_Konfigurator", "ts_imp_ZOiS", "ts_imp_DZ", "ts_Imp_KZ", "ts_Config", "ts_Help"};
    QTest::newRow("plain") << QStringList{} << false << QStringList{"ts_XML"};
    QTest::newRow("-xml") << QStringList{"-xml"} << false << QStringList{};
    QTest::newRow("zaslon") << QStringList{} << true << config;
    QTest::newRow("zaslon -k") << QStringList{"-k"} << true << QStringList{"ts_XML"};
    // The slash and the capitals are deliberate: this row and the last one expect switches to work
    // with either prefix and in either case.
    QTest::newRow("zaslon -k -xml") << QStringList{"-k", "/XML"} << true << QStringList{};
    QTest::newRow("zaslon -xml") << QStringList{"-xml"} << true << config;
    QTest::newRow("-k") << QStringList{"-K"} << false << QStringList{"ts_XML"};
}

void MainWindowTest::tabVisibility()
{
    QFETCH(QStringList, args);
    QFETCH(bool, zaslon);
    QFETCH(QStringList, hidden);
    WindowFixture f(args, zaslon ? "[Form_ImportJPK_KR1]\r\nchb_zaslon_Checked=TRUE\r\n" : "");
    QVERIFY(f.show());
    // Every page is checked, not just the hidden ones. The inequality works as an exclusive or: a
    // page passes when it is visible and not listed, or listed and not visible.
    for (const QString& tab : pageNames())
        QVERIFY2(f.window->pages()->isPageVisible(tab) != hidden.contains(tab), qPrintable(tab));
}

// What the user changes in one run comes back in the next: values, page, place, grid layout.
void MainWindowTest::settingsRoundTrip()
{
    WindowFixture f;
    QRect outer;
    QList<GridColumnLayout> layout;
    {
        // The reference to the first window lives in this inner block, so it cannot be used by
        // mistake after f.open() has set up the next one.
        ui::MainWindow& w = *f.window;
        QVERIFY(f.show());
        auto* nip = w.findChild<QLineEdit*>("ed_NIP");
        nip->setFocus();
        QTest::keyClicks(nip, "5260250274");
        auto* verify = w.findChild<QAbstractButton*>("chb_Weryfikuj");
        // A check box reacts to clicks on its indicator and label, not on its whole width, so the
        // click goes to the left edge at half height and not to the centre.
        QTest::mouseClick(verify, Qt::LeftButton, {}, QPoint(5, verify->height() / 2));
        QVERIFY(w.workspace().controlChecked(QStringLiteral("chb_Weryfikuj")));
        w.pages()->setCurrentPage("ts_Dziennik");
        w.setGeometry(QRect(40, 30, 960, 640));
        // The window system may apply a new size with a delay, so the comparison is retried until
        // it holds or times out.
        QTRY_COMPARE(w.geometry().size(), QSize(960, 640));
        QTableView* grid = w.ledgerTab("dbg_KZ")->grid();
        grid->setColumnHidden(2, true);
        grid->setColumnWidth(4, 77);
        // moveSection() takes visual positions: the section at 5 goes to 1, and those at 1 to 4
        // each move one place right. Together with the hidden column and the width of 77, this
        // covers order, visibility and size.
        grid->horizontalHeader()->moveSection(5, 1);
        // Layout and outer frame are captured before close(), which writes the settings; the
        // second run is compared with these values.
        layout = w.ledgerTab("dbg_KZ")->layout();
        outer = w.frameGeometry();
        QVERIFY(w.close());
    }
    // The file is read back as text in Windows-1250 to check its keys and CRLF line ends, apart
    // from how the window would interpret them.
    const QString text = decodeText(readFile(f.settingsPath), TextEncoding::Windows1250);
    QVERIFY(text.contains("ed_NIP_Text=5260250274\r\n"));
    QVERIFY(text.contains("PageControl_ActivePage=ts_Dziennik\r\n"));
    QVERIFY(text.contains("dbg_KZ.KodKontaWinien="));

    f.open();
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QCOMPARE(w.findChild<QLineEdit*>("ed_NIP")->text(), QStringLiteral("5260250274"));
    QVERIFY(w.findChild<QAbstractButton*>("chb_Weryfikuj")->isChecked());
    QCOMPARE(w.pages()->currentPageName(), QStringLiteral("ts_Dziennik"));
    QTRY_COMPARE(w.frameGeometry(), outer);
    QCOMPARE(w.ledgerTab("dbg_KZ")->layout(), layout);
}

void MainWindowTest::readsSettingsAtStartAndWritesThemAtClose()
{
    // The Polish letters in the value are not plain ASCII, so reading the file in a wrong encoding
    // would change the text and fail the check on ed_Gmina.
    const QByteArray stored =
        encodeText(u"[Form_ImportJPK_KR1]\r\ned_NIP_Text=5260250274\r\ned_Gmina_Text=Żółkiewka\r\n"
                   u"fn_JPK_Text=\r\n",
                   TextEncoding::Windows1250);
    WindowFixture f({"-cnf:05"}, {});
    // The path has to be changed and the file written before f.open(), because the window reads
    // its settings while starting.
    f.settingsPath = f.dir.filePath("JPK_KR1_Config05.ini");
    {
        // The block closes the file, and so flushes it, before the new window opens.
        QFile file(f.settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    f.open({"-cnf:05"});
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QCOMPARE(w.findChild<QLineEdit*>("ed_Gmina")->text(), QStringLiteral("Żółkiewka"));
    // A stored empty output name stays empty: the activation restores it over the default.
    QCOMPARE(w.findChild<QLineEdit*>("fn_JPK")->text(), QString());
    QCOMPARE(w.findChild<QLabel*>("Label_cnf")->text(), QStringLiteral("wywołano konfigurację -cnf:05"));
    QCOMPARE(w.findChild<QLabel*>("StatusBar")->text(), QStringLiteral("Zadana konfiguracja [05] | "));
    auto* gmina = w.findChild<QLineEdit*>("ed_Gmina");
    gmina->setFocus();
    // Selecting the old text first makes the typed name replace it and not join it.
    gmina->selectAll();
    typeText(gmina, QStringLiteral("Łęczna"));
    QVERIFY(w.close());
    const QString text = decodeText(readFile(f.settingsPath), TextEncoding::Windows1250);
    QVERIFY(text.contains(QStringLiteral("ed_Gmina_Text=Łęczna\r\n")));
    // A value the user did not touch must survive the rewrite, next to the changed one and the
    // newly added NormPos.
    QVERIFY(text.contains(QStringLiteral("ed_NIP_Text=5260250274\r\n")));
    QVERIFY(text.contains(QStringLiteral("NormPos=")));
}

// "O programie" names the settings file in use: beside the program or in the user's folder.
void MainWindowTest::aboutNamesTheSettingsFile()
{
    WindowFixture f({"-cnf:Biuro"});
    f.settingsPath = f.dir.filePath("JPK_KR1_ConfigBiuro.ini");
    f.open({"-cnf:Biuro"});
    QString title, text;
    // The hook receives the box in place of a user: it copies the texts and ends the box with Ok,
    // so trigger() returns without anyone clicking.
    const auto previous = ui::GuiPrompter::setBoxHook([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        box.done(QMessageBox::Ok);
    });
    f.window->command("act_About")->trigger();
    // The lambda refers to local variables of this test, so it must be replaced before they go out
    // of scope.
    ui::GuiPrompter::setBoxHook(previous);
    QCOMPARE(title, QStringLiteral("O programie"));
    QVERIFY2(text.startsWith(QStringLiteral("Program do generowania pliku JPK_KR1.XML\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("\n\nPlik ustawień: ") + QDir::toNativeSeparators(f.settingsPath)),
             qPrintable(text));
}

// The sums add up the column of the focused journal or postings grid and keep its current row.
void MainWindowTest::columnSumsAndLengthReport()
{
    WindowFixture f;
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    QVERIFY(QTest::qWaitForWindowActive(&w));
    LedgerTable& dz = w.workspace().dziennik();
    const int amount = dz.fieldIndex(u"DziennikKwotaOperacji");
    const int text = dz.fieldIndex(u"OpisDziennika");
    // The rows hold 1234.50, no amount and -0.50, in cents. The expected sum is 123450 - 50 =
    // 123400 cents, shown as 1 234,00, which proves that a missing amount is skipped and a
    // negative one subtracted.
    for (const std::optional<std::int64_t> v :
         {std::optional<std::int64_t>(123450), std::optional<std::int64_t>(), std::optional<std::int64_t>(-50)}) {
        const qsizetype r = dz.append();
        dz.setString(r, text, u"Sprzedaż");
        if (v)
            dz.setAmount(r, amount, Amount::fromCents(*v));
        dz.post();
    }
    ui::LedgerTab* tab = w.ledgerTab("dbg_DZ");
    // The rows were appended to the table behind the model's back; the refresh lets the model
    // offer indexes for them.
    tab->model()->refresh();
    w.pages()->setCurrentPage("ts_Dziennik");
    QTableView* grid = tab->grid();
    grid->setFocus();
    // The command takes its column from the focused grid, so the test waits until the focus has
    // really arrived.
    QTRY_VERIFY(grid->hasFocus());

    // A text column is refused with a message naming the column caption. Row 1 is chosen because
    // it is neither the first nor the last, so a sum that moved the current row would be noticed
    // below.
    grid->setCurrentIndex(tab->model()->index(1, text));
    w.command("act_SumaWgPola")->trigger();
    QCOMPARE(f.prompter.last(), QStringLiteral("Aktywna kolumna [Opis Dziennika] nie jest klasy \"KWOTA\""));

    grid->setCurrentIndex(tab->model()->index(1, amount));
    w.command("act_SumaWgPola")->trigger();
    // The thousands are separated by a no-break space, so an ordinary space in the output would
    // fail here.
    QCOMPARE(f.prompter.last(),
             QStringLiteral("Suma wg pola [Wartość Operacji] = 1\u00a0234,00\rNazwaXML: <DziennikKwotaOperacji/>"));
    QCOMPARE(grid->currentIndex().row(), 1);

    // The ZOiS grid adds up nothing, whatever column is selected.
    const size_t said = f.prompter.entries.size();
    w.pages()->setCurrentPage("ts_ZOiS");
    w.ledgerTab("grid_ZOiS")->grid()->setFocus();
    QTRY_VERIFY(w.ledgerTab("grid_ZOiS")->grid()->hasFocus());
    w.command("act_SumaWgPola")->trigger();
    QCOMPARE(f.prompter.entries.size(), said);

    // An empty table adds up to zero.
    w.pages()->setCurrentPage("ts_KontoZapis");
    w.findChild<QPushButton*>("b_SumaMa")->click();
    QCOMPARE(f.prompter.last(), QStringLiteral("Suma wg pola [Kwota Ma] = 0,00\rNazwaXML: <KwotaMa/>"));

    // The number in round brackets follows the stored texts: OpisDziennika shows 8, the characters
    // of "Sprzedaż", and fields without text show 0. The lengths count characters, not bytes.
    w.findChild<QPushButton*>("Button1")->click();
    const QString report = f.prompter.last();
    QVERIFY(report.startsWith(QStringLiteral("ZOiS:\r\nKodKonta:[80](0)\r\n")));
    QVERIFY(report.contains(QStringLiteral("Dziennik:\r\nNrZapisuDziennika:[120](0)\r\nOpisDziennika:[120](8)\r\n")));
    QVERIFY(report.endsWith(QStringLiteral("Zapisy:\r\nNrZapisu:[120](0)\r\nKodKontaWinien:[80](0)\r\n"
                                           "KodWalutyWinien:[3](0)\r\nOpisZapisuWinien:[256](0)\r\n"
                                           "KodKontaMa:[80](0)\r\nKodWalutyMa:[3](0)\r\nOpisZapisuMa:[256](0)\r\n"
                                           ".koniec")));
}

namespace {

// Memory runs out once, just as the load reports its counts.
class ScarcePrompter : public RecordingPrompter
{
public:
    void message(const QString& text) override
    {
        // The flag is cleared before the throw, so the next load gets its message through. Other
        // messages are recorded as usual.
        if (scarce && text.startsWith(u"Wczytano pozycji")) {
            scarce = false;
            throw std::bad_alloc();
        }
        RecordingPrompter::message(text);
    }
    bool scarce = true;
};

} // namespace

// The exception leaves message() in the middle of a command. The test expects it to be caught
// there and turned into an error entry, with the window and the command still usable.
void MainWindowTest::memoryRunningOutEndsTheCommandOnly()
{
    QTemporaryDir dir;
    // Declared before the window, which keeps a pointer to it, so that it is destroyed after the
    // window.
    ScarcePrompter prompter;
    ui::MainWindow w(CommandLine{}, dir.filePath(QStringLiteral("JPK_KR1_Ustawienia.ini")), &prompter);
    std::vector<ui::FileRequest> requests;
    const QString sample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml");
    // One answer for each of the two loads.
    std::vector<QString> answers{sample, sample};
    w.setFileChooser(scriptedChooser(requests, answers));

    w.command("act_LoadFromJPK")->trigger();
    QVERIFY(!prompter.entries.empty());
    QCOMPARE(prompter.entries.back().kind, RecordingPrompter::Kind::Error);
    QCOMPARE(prompter.last(), QStringLiteral("Za mało pamięci"));
    // The window goes on: the command is free to run again, and does.
    QVERIFY(w.command("act_LoadFromJPK")->isEnabled());
    w.command("act_LoadFromJPK")->trigger();
    QVERIFY2(prompter.last().startsWith(QStringLiteral("Wczytano pozycji")), qPrintable(prompter.last()));
}

// The example books cut short in their last block (the postings), with line 111's amount written
// with a decimal point: everything up to the cut comes in, and one box at the end says both.
void MainWindowTest::importWarningsInTheFinalMessageBox()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("JPK_KR1_Ustawienia.ini"));
    // A copy is used because the window may write its settings, and the example must stay as it
    // is.
    QVERIFY(QFile::copy(QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini"), settings));
    QByteArray books = readFile(QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt"));
    // Requiring exactly one match guards the replacement below: had the example changed, replace()
    // would silently alter nothing or too much.
    QCOMPARE(books.count("\n2;DZ/001/2016;201;3 392,40;"), 1);
    books.replace("\n2;DZ/001/2016;201;3 392,40;", "\n2;DZ/001/2016;201;3392.40;");
    const QByteArray cutAfter = "731;3 817,83;;;Koszt sprzedanych";
    QCOMPARE(books.count(cutAfter), 1);
    // Keeps everything up to and including the phrase. The rest of that line, its line end and the
    // closing marker of the block are gone, which is what the first warning reports.
    books.truncate(books.indexOf(cutAfter) + cutAfter.size());
    const QString file = dir.filePath(QStringLiteral("ksiegi.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(books), books.size());
    }

    QStringList shown;
    const auto previous = ui::GuiPrompter::setBoxHook([&](QMessageBox& box) {
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        shown << box.text();
        box.grab().save(screenshotPath(QStringLiteral("import_warnings")));
        box.button(QMessageBox::Ok)->click();
    });
    // A failed check returns from the test at once, so the old hook is put back by a destructor
    // and not by a call at the end.
    struct Restore
    {
        ui::GuiPrompter::BoxHook hook;
        ~Restore() { ui::GuiPrompter::setBoxHook(hook); }
    } restore{previous};
    // No prompter is passed, so messages go to real boxes and reach the hook.
    ui::MainWindow w(CommandLine{}, settings);
    std::vector<ui::FileRequest> requests;
    std::vector<QString> answers{file};
    w.setFileChooser(scriptedChooser(requests, answers));
    w.command("act_Importuj")->trigger();

    // The row that was cut short counts as well: it is number 150, the one quoted in the warning.
    QCOMPARE(w.workspace().kontoZapis().rowCount(), 150);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0], QStringLiteral("Blok \"Zapisy na koncie\" nie ma znacznika końca \"[Konta_Koniec]\" - wczytano go "
                                      "do końca pliku. Ostatni wiersz pliku (wiersz 259) nie kończy się znakiem końca "
                                      "wiersza - może być urwany: \"150;DZ/050/2016;731;3 817,83;;;Koszt sprzedanych\"\n"
                                      "Kwoty zaokrąglone lub nieczytelne: 1 - plik JPK nie powstanie bez potwierdzenia "
                                      "tych błędów:\n"
                                      "Zapisy na koncie, pole KwotaWinien, wiersz 2 (plik %1, wiersz 111): \"3392.40\" nie "
                                      "jest poprawną wartością pola - pole pozostało puste")
                           .arg(file));
    // Row index 1 is the message's row 2, since the table counts from zero. The unreadable amount
    // is left null, not zero and not a guess at 3392.40.
    QVERIFY(w.workspace().kontoZapis().isNull(1, w.workspace().kontoZapis().fieldIndex(u"KwotaWinien")));

    // Generating asks first, naming the value; No writes nothing, Yes writes the file.
    const QString output = dir.filePath(QStringLiteral("JPK_KR.xml"));
    w.workspace().setControlText(QStringLiteral("fn_JPK"), output);
    // No comes first on purpose: once Yes has written the file, a later check that it does not
    // exist could not hold.
    for (const bool yes : {false, true}) {
        shown.clear();
        QStringList asked;
        // This hook refers to variables of the current pass, so each pass installs its own. The
        // returned hook is ignored because the Restore object already holds the one to go back to.
        ui::GuiPrompter::setBoxHook([&](QMessageBox& box) {
            shown << box.text();
            // button() returns null when the box has no such button. That tells the question,
            // which is answered and noted in asked, from plain messages, which are closed with Ok.
            if (QAbstractButton* answer = box.button(yes ? QMessageBox::Yes : QMessageBox::No)) {
                asked << box.windowTitle() + u'|' + box.text();
                if (yes)
                    box.grab().save(screenshotPath(QStringLiteral("generate_value_problems")));
                answer->click();
            } else {
                box.button(QMessageBox::Ok)->click();
            }
        });
        w.command("act_Generuj_JPK")->trigger();
        QVERIFY(!asked.isEmpty());
        QVERIFY2(asked[0].startsWith(QStringLiteral("Zapisz mimo błędów|Kwoty zaokrąglone lub nieczytelne: 1\n\n"
                                                    "Zapisy na koncie, pole KwotaWinien, wiersz 2")),
                 qPrintable(asked[0]));
        QVERIFY(asked[0].endsWith(QStringLiteral("Zapisz mimo błędów? Kwoty zaokrąglone trafią do pliku po "
                                                 "zaokrągleniu, pola nieczytelne pozostaną puste.")));
        QCOMPARE(QFileInfo::exists(output), yes);
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its meta-object
// code has to be included below.
TABULO_UI_TEST(MainWindowTest)
#include "test_mainwindow.moc"
