#include "core/ledgertable.h"
#include "ui/guiprompter.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/pagecontrol.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace tabulo;

namespace {

// The next message box is saved as a picture and closed instead of waiting for the user.
void grabNextBox(const QString& name)
{
    ui::GuiPrompter::setBoxHook([name](QMessageBox& box) {
        box.show();
        box.grab().save(screenshotPath(name));
        box.close();
    });
}

// The next modal dialog is saved as a picture and closed; it is looked for until it comes.
void grabNextDialog(const QString& name)
{
    QTimer::singleShot(20, [name] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            grabNextDialog(name);
            return;
        }
        dialog->grab().save(screenshotPath(name));
        dialog->reject();
    });
}

} // namespace

class WholeRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void importGenerateValidateLoad();
    void verdictFromTheBuiltInSchemaWithoutNetwork();
    void longWorkKeepsTheWindowAlive();
};

// An accountant's road on the example books: import through the window's command, look at the
// grids, generate with the check ticked, load the file back. Every tab is saved as a picture.
void WholeRoadTest::importGenerateValidateLoad()
{
    WindowFixture f({"-xml"}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());

    f.answers = {kKr1ExampleBooks};
    w.command("act_Importuj")->trigger();
    QCOMPARE(f.requests.size(), size_t(1));
    QCOMPARE(f.requests[0].title, QStringLiteral("Wskaż plik z danymi do importu ..."));
    QCOMPARE(f.requests[0].filter,
             QStringLiteral("Tekstowe pliki importu [TXT,CSV]|*.TXT;*.CSV|Wszystkie pliki [*.*]|*.*"));
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QCOMPARE(rows(w, "grid_ZOiS"), 33);
    QCOMPARE(rows(w, "dbg_DZ"), 50);
    QCOMPARE(rows(w, "dbg_KZ"), 150);
    QVERIFY(w.findChild<QLineEdit*>("ed_PelnaNazwa")->text().startsWith(QStringLiteral("Meblarnia \"Dębowy Kąt\"")));
    QVERIFY(!w.gauge()->isVisible());
    QVERIFY(w.command("act_Importuj")->isEnabled());

    // The pictures, with the books in place.
    w.resize(1005, 549);
    for (const QString& tab : w.pages()->pageNames()) {
        if (!w.pages()->setCurrentPage(tab))
            continue;
        QCoreApplication::processEvents();
        w.grab().save(screenshotPath(QStringLiteral("tab_") + tab));
    }
    grabNextBox(QStringLiteral("about"));
    w.command("act_About")->trigger();
    ui::GuiPrompter::setBoxHook({});
    w.pages()->setCurrentPage(QStringLiteral("ts_KontoZapis"));
    w.findChild<QPushButton*>("b_SumaWinien")->click();
    const QString sum = f.prompter.last();
    QCOMPARE(sum, QStringLiteral("Suma wg pola [Kwota Winien] = 587\u00a0284,48\rNazwaXML: <KwotaWinien/>"));
    ui::GuiPrompter boxes(&w);
    grabNextBox(QStringLiteral("message_sum"));
    boxes.message(sum);
    ui::GuiPrompter::setBoxHook({});
    grabNextBox(QStringLiteral("question_delete"));
    boxes.question(QStringLiteral("Usunąć Zapis ?"), QStringLiteral("Zapis: Zapłata za fakturę FV/12/2016"));
    ui::GuiPrompter::setBoxHook({});
    grabNextDialog(QStringLiteral("dialog_calendar"));
    w.findChild<QToolButton*>("ed_DataOd_button")->click();

    // Generate with the check after writing; the verdict comes from the schema in ../shared.
    const QString out = f.dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    w.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    w.workspace().setControlChecked(QStringLiteral("chb_Weryfikuj"), true);
    w.showWorkspace();
    f.prompter.entries.clear();
    w.command("act_Generuj_JPK")->trigger();
    QVERIFY(QFile::exists(out));
    QCOMPARE(f.prompter.last(), QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(out));
    QVERIFY(!w.findChild<QLineEdit*>("ed_DataWytworzeniaJPK")->text().isEmpty());
#ifdef Q_OS_UNIX
    // The official set's own check (a shell script; the Windows build's files are compared with
    // the Linux build's byte for byte instead).
    QProcess validate;
    validate.start(QStringLiteral(TABULO_SHARED_DIR "/schemas/validate.sh"), {out});
    QVERIFY(validate.waitForFinished(60000));
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardError().constData());
#endif

    // Back from the file: the tables are replaced by what it holds.
    w.workspace().zois().clear();
    w.workspace().setControlText(QStringLiteral("ed_PelnaNazwa"), QString());
    w.showWorkspace();
    f.answers = {out};
    w.command("act_LoadFromJPK")->trigger();
    QCOMPARE(f.prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:33, Dziennik:50, Zapisy:150"));
    QCOMPARE(rows(w, "grid_ZOiS"), 33);
    QCOMPARE(rows(w, "dbg_DZ"), 50);
    QCOMPARE(rows(w, "dbg_KZ"), 150);
    QVERIFY(w.findChild<QLineEdit*>("ed_PelnaNazwa")->text().startsWith(QStringLiteral("Meblarnia")));
    QVERIFY(w.command("act_LoadFromJPK")->isEnabled());
}

// A fresh desktop: the program's folder holds its settings and no schema file, and there is no
// network. F5 imports the example, F7 writes the file, and with "Zweryfukuj po wygenerowaniu"
// ticked the verdict, in the window's own message box, comes from the official schema built
// into the program. Nothing is downloaded or written beside the program.
void WholeRoadTest::verdictFromTheBuiltInSchemaWithoutNetwork()
{
    QTemporaryDir programFolder, documents;
    const QString settings = programFolder.filePath(QStringLiteral("JPK_KR1_Ustawienia.ini"));
    {
        QFile f(settings);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(readFile(kKr1ExampleSettings)) > 0);
    }
    QStringList boxes;
    const QString picture = screenshotPath(QStringLiteral("verdict_builtin_schema"));
    QFile::remove(picture);
    ui::GuiPrompter::setBoxHook([&](QMessageBox& box) {
        boxes << box.text();
        box.show();
        if (box.text().contains(QStringLiteral("schem")))
            box.grab().save(picture);
        box.close();
    });
    std::vector<ui::FileRequest> requests;
    std::vector<QString> answers{kKr1ExampleBooks};
    ui::MainWindow w(CommandLine::parse({}), settings, nullptr);
    w.setFileChooser(scriptedChooser(requests, answers));
    auto& v = w.validationOptions();
    v.schemasDir = programFolder.path();
    v.allowNetwork = false;
    v.settingsFile.clear();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(rows(w, "dbg_KZ"), 150);
    const QString out = documents.filePath(QStringLiteral("JPK_KR_2016.xml"));
    w.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    w.workspace().setControlChecked(QStringLiteral("chb_Weryfikuj"), true);
    w.showWorkspace();
    QVERIFY(w.findChild<QCheckBox*>("chb_Weryfikuj")->isChecked());
    QTest::keyClick(&w, Qt::Key_F7);
    ui::GuiPrompter::setBoxHook({});

    QVERIFY(QFile::exists(out));
    QVERIFY2(!boxes.isEmpty(), "no verdict");
    QCOMPARE(boxes.back(), QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(out));
    QVERIFY(QFile::exists(picture));

    // "Opis pól:" shows the same schema at once.
    boxes.clear();
    ui::GuiPrompter::setBoxHook([&](QMessageBox& box) {
        boxes << box.text();
        box.close();
    });
    QVERIFY(w.pages()->setCurrentPage(QStringLiteral("ts_Help")));
    auto* load = w.findChild<QPushButton*>("b_LoadXSD");
    QVERIFY(load && load->isVisible());
    load->click();
    ui::GuiPrompter::setBoxHook({});
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
    QVERIFY(!load->isVisible());
    const QString view = w.findChild<QPlainTextEdit*>("MemoXSD")->toPlainText();
    QVERIFY(view.contains(QStringLiteral("targetNamespace=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\"")));
    w.grab().save(screenshotPath(QStringLiteral("tab_ts_Help_builtin_schema")));

    // Only the settings file and, while the window holds it, its lock.
    QStringList beside = QDir(programFolder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    beside.removeAll(QStringLiteral("JPK_KR1_Ustawienia.ini.lock"));
    QCOMPARE(beside, QStringList{QStringLiteral("JPK_KR1_Ustawienia.ini")});
}

// The example's postings repeated until the books are large enough to take a while.
QByteArray bigBooks(int copies)
{
    const QByteArray books = readFile(kKr1ExampleBooks);
    const qsizetype start = books.indexOf("[Konta_Start]");
    const qsizetype first = books.indexOf('\n', start) + 1;
    const qsizetype end = books.indexOf("[Konta_Koniec]");
    QByteArray out = books.left(first);
    const QByteArray postings = books.mid(first, end - first);
    for (int i = 0; i < copies; ++i)
        out += postings;
    out += books.mid(end);
    return out;
}

// While a long command runs the window keeps handling events (a timer here stands for the user
// and the window system), shows the gauge, detaches the grids and refuses a second command.
void WholeRoadTest::longWorkKeepsTheWindowAlive()
{
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    const QString big = f.dir.filePath(QStringLiteral("big.txt"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bigBooks(1000)); // 150,000 postings
    }
    struct Seen
    {
        int ticks = 0;
        bool gauge = false;
        bool detached = true;
        bool commandsOff = true;
    } seen;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!w.busy())
            return;
        ++seen.ticks;
        seen.gauge = seen.gauge || w.gauge()->isVisible();
        seen.detached = seen.detached && rows(w, "dbg_KZ") == 0;
        seen.commandsOff = seen.commandsOff && !w.command("act_Generuj_JPK")->isEnabled() &&
                           !w.command("act_Importuj")->isEnabled();
        w.command("act_Importuj")->trigger(); // refused while busy: no second file dialog
    });
    timer.start();

    f.answers = {big};
    w.command("act_Importuj")->trigger();
    QCOMPARE(f.requests.size(), size_t(1));
    QVERIFY2(seen.ticks >= 1, qPrintable(QString::number(seen.ticks)));
    QVERIFY(seen.gauge);
    QVERIFY(seen.detached);
    QVERIFY(seen.commandsOff);
    QCOMPARE(rows(w, "dbg_KZ"), 150000);
    QVERIFY(!w.gauge()->isVisible());

    const QString out = f.dir.filePath(QStringLiteral("JPK_KR_duzy.xml"));
    w.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    w.showWorkspace();
    seen = {};
    w.command("act_Generuj_JPK")->trigger();
    QVERIFY(QFile::exists(out));
    QVERIFY2(seen.ticks >= 1, qPrintable(QString::number(seen.ticks)));
    QVERIFY(seen.gauge);
    QVERIFY(seen.commandsOff);

    seen = {};
    f.answers = {out};
    w.command("act_LoadFromJPK")->trigger();
    QCOMPARE(f.prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:33, Dziennik:50, Zapisy:150000"));
    QVERIFY2(seen.ticks >= 1, qPrintable(QString::number(seen.ticks)));
    QVERIFY(seen.gauge && seen.detached && seen.commandsOff);
    QCOMPARE(rows(w, "dbg_KZ"), 150000);
    QCOMPARE(f.requests.size(), size_t(2));
}

TABULO_UI_TEST(WholeRoadTest)
#include "test_wholeroad.moc"
