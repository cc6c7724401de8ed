// "Importuj z aplikacji" in the window: the input checks, the import of what the client writes,
// the failures that import nothing, and a window that stays alive (and can close) meanwhile.
#include "clientscript.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/pagecontrol.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QAbstractButton>
#include <QTimer>

using namespace tabulo;

namespace {

QByteArray exampleSettings()
{
    return readFile(QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini"));
}

// The client application set up in the window: program, exchange file, period, the box ticked
// by a click as the user does.
void setUpClient(WindowFixture& f, const QString& program, const QString& exchange)
{
    Workspace& ws = f.window->workspace();
    ws.setControlText(QStringLiteral("fn_Imp_Aplikacja"), program);
    ws.setControlText(QStringLiteral("fn_Imp_PlikWymiany"), exchange);
    ws.setControlDate(QStringLiteral("ed_DataOd"), QDate(2016, 1, 1));
    ws.setControlDate(QStringLiteral("ed_DataDo"), QDate(2016, 12, 31));
    // The values above went into the workspace only; they have to be shown before the box is asked
    // for its state.
    f.window->showWorkspace();
    auto* box = f.window->findChild<QCheckBox*>("chb_Imp_Application");
    // A click toggles, so clicking a ticked box would untick it. The guard lets the tests call
    // this function again for each of their cases.
    if (!box->isChecked())
        box->click();
}

QAbstractButton* clientButton(ui::MainWindow& w) { return w.findChild<QAbstractButton*>("bb_Imp_Aplikacja"); }

} // namespace

// Each test opens its own WindowFixture and writes its client script into that fixture's folder,
// so no test relies on the window or the script of another.
class ClientImportTest : public QObject
{
    Q_OBJECT
private slots:
    void inputChecks();
    void importsWhatTheClientWrites();
    void failuresImportNothing();
    void closingEndsTheWait();
};

// Each case leaves one input missing or wrong and expects one message, the page that holds the
// input and the focus in it. The order of the cases does not matter, as setUpClient fills in all
// inputs anew.
void ClientImportTest::inputChecks()
{
    WindowFixture f({}, exampleSettings());
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const QString program = clientScriptPath(f.dir.path(), QStringLiteral("klient"));
    QVERIFY(writeClientScript(program, clientExits()));
    const struct
    {
        QString program, exchange;
        // False clears that end of the period after setUpClient has set it.
        bool from, to;
        const char* page;
        const char* control;
        QString message;
    } cases[] = {
        {"", "x.txt", true, true, "ts_Config", "fn_Imp_Aplikacja",
         "Uzupełnij ścieżkę dostępu do wywoływanej aplikacji"},
        {f.dir.filePath("brak.sh"), "x.txt", true, true, "ts_Config", "fn_Imp_Aplikacja",
         "Niepoprawna ścieżka dostępu do aplikacji jaka ma zostać wywołana"},
        {program, "", true, true, "ts_Config", "fn_Imp_PlikWymiany", "Wprowadź nazwę pliku wymiany danych"},
        {program, "x.txt", false, true, "ts_Naglowek", "ed_DataOd", "Uzupełnij \"Datę od\""},
        {program, "x.txt", true, false, "ts_Naglowek", "ed_DataDo", "Uzupełnij \"Datę do\""},
    };
    for (const auto& c : cases) {
        // Sets both dates again, so a date cleared for the case before does not leak into this
        // one. The clearing below therefore has to come after this call.
        setUpClient(f, c.program, c.exchange);
        Workspace& ws = w.workspace();
        if (!c.from)
            ws.setControlDate(QStringLiteral("ed_DataOd"), std::nullopt);
        if (!c.to)
            ws.setControlDate(QStringLiteral("ed_DataDo"), std::nullopt);
        w.showWorkspace();
        // Started from another tab, so that the move to the input's tab shows.
        w.pages()->setCurrentPage(c.page == QLatin1String("ts_Config") ? "ts_ZOiS" : "ts_Config");
        // The prompter gathers messages over the whole test; emptied here, it holds those of this
        // case alone.
        f.prompter.entries.clear();
        w.command("act_ImportujZAplikacji")->trigger();
        QCOMPARE(f.texts(), std::vector<QString>{c.message});
        QCOMPARE(w.pages()->currentPageName(), QString::fromLatin1(c.page));
        // A date box holds the focus in its text part.
        const QWidget* focus = w.focusWidget();
        QVERIFY(focus);
        // For ed_DataOd the focused widget may be a child whose parent bears the name; a plain
        // edit box matches by its own name.
        const bool focused = focus->objectName() == QLatin1String(c.control) ||
                             (focus->parentWidget() && focus->parentWidget()->objectName() == QLatin1String(c.control));
        QVERIFY2(focused, qPrintable(focus->objectName()));
        QVERIFY(w.command("act_ImportujZAplikacji")->isEnabled());
    }
    // The script leaves args.txt behind when it runs, so its absence shows that none of the cases
    // got as far as starting the client.
    QVERIFY(!QFile::exists(f.dir.filePath("args.txt")));
}

// The example books written by the client land in the tables; the client saw the worked
// example's arguments.
void ClientImportTest::importsWhatTheClientWrites()
{
    WindowFixture f({}, exampleSettings());
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const QString program = clientScriptPath(f.dir.path(), QStringLiteral("klient"));
    const QString exchange = f.dir.filePath("jpk.txt");
    QVERIFY(writeClientScript(program, clientCopies(kKr1ExampleBooks)));

    // Ticking the box swaps the two ways of importing all data.
    QVERIFY(!w.command("act_ImportujZAplikacji")->isVisible());
    QVERIFY(!clientButton(w)->isVisible());
    QVERIFY(w.command("act_Importuj")->isEnabled());
    setUpClient(f, program, exchange);
    QVERIFY(w.command("act_ImportujZAplikacji")->isVisible());
    QVERIFY(!w.command("act_Importuj")->isEnabled());
    QVERIFY(clientButton(w)->isVisible());
    w.pages()->setCurrentPage("ts_Config");
    // Lets the page change be laid out and painted before the picture is taken.
    QCoreApplication::processEvents();
    w.grab().save(screenshotPath("client_application_settings"));

    w.pages()->setCurrentPage("ts_Naglowek");
    // This test goes through the button, the others through the command. The click returns only
    // when the client has ended and its file is imported, so the results are read below without
    // waiting.
    clientButton(w)->click();
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    // The dates set as 2016-01-01 and 2016-12-31 arrive with the day first, as 01-01-2016 and
    // 31-12-2016, in the places of %0:s and %1:s in e_Params; the exchange file takes the place of
    // %2:s.
    QCOMPARE(clientArgumentsSeen(f.dir.path()),
             QStringList({"-JPK_KR", "-od:01-01-2016", "-do:31-12-2016", "-plik:" + exchange}));
    QCOMPARE(rows(w, "grid_ZOiS"), 33);
    QCOMPARE(rows(w, "dbg_DZ"), 50);
    QCOMPARE(rows(w, "dbg_KZ"), 150);
    QVERIFY(w.findChild<QLineEdit*>("ed_PelnaNazwa")->text().startsWith(QStringLiteral("Meblarnia \"Dębowy Kąt\"")));
    QVERIFY(w.command("act_ImportujZAplikacji")->isEnabled());
    QVERIFY2(QFile::exists(exchange), "the exchange file is left in place");

    // Unticking swaps them back.
    w.findChild<QCheckBox*>("chb_Imp_Application")->click();
    QVERIFY(!w.command("act_ImportujZAplikacji")->isVisible());
    QVERIFY(!clientButton(w)->isVisible());
    QVERIFY(w.command("act_Importuj")->isEnabled());
}

// Each case must end with one message, empty tables and the command enabled again.
void ClientImportTest::failuresImportNothing()
{
    WindowFixture f({}, exampleSettings());
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const QString program = clientScriptPath(f.dir.path(), QStringLiteral("klient"));
    const QString exchange = f.dir.filePath("jpk.txt");
    const struct
    {
        const char* name;
        ClientBody body;
        bool runnable;
        QString params;
        QString message;
        // Whether the client gets to run at all, which is read from args.txt.
        bool started;
    } cases[] = {
        {"writes nothing", clientExits(), true, {}, "Błąd imporu danych:", true},
        {"writes zero bytes", clientWritesNothing(), true, {}, "Błąd imporu danych:Plik jest \"pusty\"", true},
#ifdef Q_OS_UNIX
        // The books an earlier run left behind are not this period's: nothing is imported. (Windows
        // has no right to run to take away.)
        {"cannot start", clientExits(), false, {}, "<the system's text>", false},
#endif
        {"index 3", clientExits(), true, "-od:%0:s -plik:%3:s",
         "Błąd wywołania polecenia " + program + ",\r\nBrak argumentu dla formatu \"-od:%0:s -plik:%3:s\"", false},
    };
    for (const auto& c : cases) {
        // All cases share one folder. An args.txt left from the case before would make a client
        // that never ran look started, and an old exchange file could be taken for new output.
        QFile::remove(f.dir.filePath("args.txt"));
        QFile::remove(exchange);
        // Where the client is not to run, valid books already lie in the exchange file. The tables
        // staying at 0 rows then shows that the file was left unread, not that there was nothing
        // to read.
        if (!c.started)
            QVERIFY(QFile::copy(kKr1ExampleBooks, exchange));
        QVERIFY(writeClientScript(program, c.body, c.runnable));
        QString message = c.message;
        // The text of a failed start comes from the system and can differ between machines, so the
        // expected one is obtained by failing to start the same program here.
        if (!c.runnable) {
            QProcess probe;
            probe.start(program, {});
            QVERIFY(!probe.waitForStarted());
            message = probe.errorString();
        }
        setUpClient(f, program, exchange);
        // The format has arguments 0 to 2, the two dates and the file. "%3:s" asks for a fourth,
        // so the call is refused before a client starts.
        if (!c.params.isEmpty())
            w.workspace().setControlText(QStringLiteral("e_Params"), c.params);
        f.prompter.entries.clear();
        w.command("act_ImportujZAplikacji")->trigger();
        QVERIFY2(f.texts().size() == 1, c.name);
        QVERIFY2(f.prompter.last().contains(message), qPrintable(f.prompter.last()));
        QCOMPARE(QFile::exists(f.dir.filePath("args.txt")), c.started);
        QCOMPARE(rows(w, "grid_ZOiS"), 0);
        QCOMPARE(rows(w, "dbg_KZ"), 0);
        QVERIFY(w.command("act_ImportujZAplikacji")->isEnabled());
        // setUpClient does not touch e_Params, so the next case would inherit this one's format if
        // the usual one were not put back.
        w.workspace().setControlText(QStringLiteral("e_Params"), "-JPK_KR -od:%0:s -do:%1:s -plik:%2:s");
    }
}

// While the client runs the window works and only this command waits; closing the window ends
// the wait at once, imports nothing and leaves the client running.
void ClientImportTest::closingEndsTheWait()
{
    WindowFixture f({}, exampleSettings());
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const QString program = clientScriptPath(f.dir.path(), QStringLiteral("klient"));
    const QString exchange = f.dir.filePath("jpk.txt");
    // The client waits for a file named "go", copies the books and then writes "done", so the test
    // decides when it ends. The first text is the shell script, the second the batch file.
    const ClientBody body{"while [ ! -e \"$here/go\" ]; do sleep 0.05; done\n"
                          "cp '" + kKr1ExampleBooks.toUtf8() + "' \"$plik\"\n"
                          "echo done > \"$here/done\"",
                          ":wait\r\n"
                          "if not exist \"%here%go\" goto wait\r\n"
                          "copy /y \"" + QDir::toNativeSeparators(kKr1ExampleBooks).toUtf8() + "\" \"%plik%\" > nul\r\n"
                          "echo done> \"%here%done\""};
    QVERIFY(writeClientScript(program, body));
    setUpClient(f, program, exchange);

    bool waitingSeen = false;
    // trigger() below does not return while the client runs, so the waiting state is looked at
    // from a timer that fires during that call. The result goes into a variable because a QVERIFY
    // in here would leave only the lambda, not the test.
    QTimer::singleShot(300, &w, [&] {
        waitingSeen = !w.command("act_ImportujZAplikacji")->isEnabled() &&
                      w.command("act_Generuj_JPK")->isEnabled() && w.command("act_LoadFromJPK")->isEnabled() &&
                      QFile::exists(f.dir.filePath("args.txt"));
        w.pages()->setCurrentPage("ts_Naglowek");
        QCoreApplication::processEvents();
        w.grab().save(screenshotPath("client_waiting"));
        w.close();
    });
    w.command("act_ImportujZAplikacji")->trigger();
    // Stays false also when the timer did not fire before trigger() returned, that is, when there
    // was no wait.
    QVERIFY(waitingSeen);
    QVERIFY(!w.isVisible());
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QCOMPARE(rows(w, "dbg_KZ"), 0);

    // The client is released only after the window has closed, so "done" can appear only if the
    // client outlived the closing.
    QFile go(f.dir.filePath("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    // Events are handled while this polls, so an import set off by the late file would have its
    // chance to run before the rows are counted again.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.dir.filePath("done")), 20000);
    QVERIFY(QFile::exists(exchange));
    QCOMPARE(rows(w, "dbg_KZ"), 0);
}

TABULO_UI_TEST(ClientImportTest)
#include "test_clientimport.moc"
