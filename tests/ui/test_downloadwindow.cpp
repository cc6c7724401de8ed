/*
 * Runs the schema check against a loopback HTTP server and checks both what the download window
 * shows and what is left on disk. The two download tests wrap the host's observer in a lambda: it
 * forwards the change first, so that the window is up to date, and then reads or drives the
 * window. The progress test gathers snapshots during the call and compares them afterwards, while
 * the cancel test acts from inside the callback. The last test passes the observer unwrapped and
 * expects no window and no request.
 */
#include "schema/httpdownload.h"
#include "ui/downloadwindow.h"
#include "loopbackserver.h"
#include "uitest.h"
#include "windowfixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

using namespace tabulo;
using tabulo::test::LoopbackServer;
using tabulo::test::templateWith;

namespace {

// What the download window showed at one change of the download.
struct Shown
{
    // The flags start at values the test rejects while bytes are coming in, so a field that look()
    // did not fill would fail the checks instead of slipping through.
    bool visible = false;
    bool modal = true;
    QString title;
    QString pobierz;
    QString to;
    QString from;
    QString status;
    int value = 0;
    int maximum = 0;
    bool startVisible = true;
    bool cancelEnabled = false;
    bool hourglass = false;
};

// Copies the values out, so a snapshot stays valid after the window changes or is destroyed. The
// labels are found by object name and used at once, so they must exist under exactly these names.
Shown look(ui::DownloadWindow& w)
{
    Shown s;
    s.visible = w.isVisible();
    s.modal = w.isModal() || w.windowModality() != Qt::NonModal;
    s.title = w.windowTitle();
    s.pobierz = w.findChild<QLabel*>(QStringLiteral("Label_Pobierz_"))->text();
    s.to = w.findChild<QLabel*>(QStringLiteral("Label_to"))->text();
    s.from = w.findChild<QLabel*>(QStringLiteral("Label_From"))->text();
    s.status = w.statusLabel()->text();
    s.value = w.progressBar()->value();
    s.maximum = w.progressBar()->maximum();
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false when
    // merely its window is not shown.
    s.startVisible = !w.startButton()->isHidden();
    s.cancelEnabled = w.cancelButton()->isEnabled();
    // Null when no override cursor is set, hence the check before shape().
    const QCursor* c = QApplication::overrideCursor();
    s.hourglass = c != nullptr && c->shape() == Qt::WaitCursor;
    return s;
}

// "Pobieranie=50000/100000" gives the captures 50000 and 100000; a status such as "Pobrano" does
// not match.
const QRegularExpression kWorking(QStringLiteral("^Pobieranie=(\\d+)/(\\d+)$"));

} // namespace

// Qt Test runs the private slots and calls a test once for each row of the _data slot that shares
// its name.
class DownloadWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void showsProgressAndStoresTheFile_data();
    void showsProgressAndStoresTheFile();
    void cancelHalfwayLeavesNoFile_data();
    void cancelHalfwayLeavesNoFile();
    void presentSchemaNeedsNoWindow();
};

void DownloadWindowTest::showsProgressAndStoresTheFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("announced");
    QTest::newRow("size announced") << "/len" << 100000;
    // Without an announced size the status must end in "/0", and the bar is not compared while
    // bytes arrive.
    QTest::newRow("no size announced") << "/nolen" << 0;
}

// The schema check downloads a missing schema with the window in view: not modal, the address,
// the bytes as they come, "Pobrano" at the end; the file holds the reply.
void DownloadWindowTest::showsProgressAndStoresTheFile()
{
    QFETCH(QString, path);
    QFETCH(int, announced);
    LoopbackServer server;
    QTemporaryDir dir;
    RecordingPrompter prompter;
    QWidget main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    std::vector<Shown> shown;
    // Turns null by itself when the window is destroyed, which lets the test check its lifetime
    // after the host has gone.
    QPointer<ui::DownloadWindow> seenWindow;
    {
        ui::DownloadWindowHost host(&main);
        // The host makes its window only once a change is reported.
        QVERIFY(host.window() == nullptr);
        auto observer = host.observer();
        const bool ok = schema::schemaFileCheck(
            dir.path(), templateWith(server.url(path)), prompter,
            [&](schema::PobieranieHttp& d) {
                observer(d);
                // A failure here returns from the lambda only: it is recorded and protects the
                // dereference below, but the download goes on.
                QVERIFY(host.window() != nullptr);
                seenWindow = host.window();
                shown.push_back(look(*host.window()));
            },
            5000);
        QVERIFY2(ok, qPrintable(prompter.last()));
        QVERIFY(!seenWindow.isNull());
        QCOMPARE(seenWindow->parentWidget(), &main);
    }
    QVERIFY(seenWindow.isNull()); // released with the host
    QVERIFY(prompter.entries.empty());
    QCOMPARE(readFile(QDir(dir.path()).filePath(schema::kSchemaFileName)), server.body);
    QCOMPARE(server.requests.size(), size_t(1));

    const QString url = server.url(path);
    QVERIFY(!shown.empty());
    // Starting at 0 with a strict comparison means that the first count must be at least 1 and
    // that no count may repeat or fall.
    qint64 last = 0;
    int working = 0;
    for (const Shown& s : shown) {
        QVERIFY(s.visible);
        QVERIFY(!s.modal);
        QCOMPARE(s.title, QStringLiteral("Pobieranie pliku Pobieranie:Schemat_JPK_KR(1)_v1-0.xsd"));
        QCOMPARE(s.pobierz, QStringLiteral("Pobieranie :"));
        QCOMPARE(s.to, QStringLiteral("Pobieranie:Schemat_JPK_KR(1)_v1-0.xsd"));
        QCOMPARE(s.from, url);
        QVERIFY(!s.startVisible);
        const auto m = kWorking.match(s.status);
        if (!m.hasMatch())
            continue;
        ++working;
        const qint64 bytes = m.captured(1).toLongLong();
        QVERIFY(bytes > last);
        last = bytes;
        QCOMPARE(m.captured(2).toInt(), announced);
        QVERIFY(s.cancelEnabled);
        QVERIFY(s.hourglass);
        if (announced > 0) {
            QCOMPARE(s.maximum, announced);
            QCOMPARE(s.value, int(bytes));
        }
    }
    // Without this, a run with no matching status would skip the checks above and still pass.
    QVERIFY(working >= 1);
    QCOMPARE(last, qint64(server.body.size()));
    const Shown& end = shown.back();
    QCOMPARE(end.status, QStringLiteral("Pobrano"));
    QVERIFY(!end.cancelEnabled);
    QVERIFY(!end.hourglass);
    QCOMPARE(end.value, end.maximum);
    // Rules out 0 of 0, which would also satisfy the equality above; the bar must end full even
    // when no size was announced.
    QVERIFY(end.maximum > 0);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void DownloadWindowTest::cancelHalfwayLeavesNoFile_data()
{
    // QDialog turns a close into reject(), so the second row calls that slot; both rows must end
    // alike.
    QTest::addColumn<bool>("byCloseBox");
    QTest::newRow("bb_Cancel") << false;
    QTest::newRow("closing the window") << true;
}

// Half the file has come and the rest waits: the user cancels. The status says "Przerwano", the
// two messages follow, no schema file is left, and the next try starts a new download.
void DownloadWindowTest::cancelHalfwayLeavesNoFile()
{
    QFETCH(bool, byCloseBox);
    LoopbackServer server;
    QTemporaryDir dir;
    RecordingPrompter prompter;
    const QString local = QDir(dir.path()).filePath(schema::kSchemaFileName);
    const QString url = server.url(QStringLiteral("/slow"));
    bool cancelled = false;
    bool enabledAtCancel = false;
    bool abortedAtEnd = false;
    bool ended = false;
    {
        ui::DownloadWindowHost host(nullptr);
        auto observer = host.observer();
        const bool ok = schema::schemaFileCheck(
            dir.path(), templateWith(url), prompter,
            [&](schema::PobieranieHttp& d) {
                observer(d);
                ui::DownloadWindow* w = host.window();
                // Only the first interrupted change counts, so later ones cannot overwrite the
                // recorded flag.
                if (d.stage == schema::DownloadStage::Interrupted && !ended) {
                    ended = true;
                    abortedAtEnd = d.Aborted; // a cancel, not a failure of the transfer
                }
                // Waits until the bar reaches one body length out of the two announced, and lets
                // later changes pass so that the cancel is queued just once.
                if (cancelled || w->progressBar()->value() < server.body.size())
                    return;
                cancelled = true;
                // Read now because the button must be disabled once the download has ended.
                enabledAtCancel = w->cancelButton()->isEnabled();
                QCOMPARE(w->progressBar()->maximum(), 2 * int(server.body.size()));
                // Taken before the cancel is queued, so the picture shows the half-filled bar; one
                // row is enough to write it.
                if (!byCloseBox)
                    w->grab().save(screenshotPath(QStringLiteral("dialog_download")));
                // Queued as a click would be: taken while the request waits for the rest.
                if (byCloseBox)
                    QMetaObject::invokeMethod(w, &QDialog::reject, Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(w->cancelButton(), &QPushButton::click, Qt::QueuedConnection);
            },
            20000);
        QVERIFY(!ok);
        QVERIFY(cancelled);
        QVERIFY(enabledAtCancel);
        QVERIFY(abortedAtEnd);
        ui::DownloadWindow* w = host.window();
        QVERIFY(w != nullptr);
        QCOMPARE(w->statusLabel()->text(), QStringLiteral("Przerwano"));
        QVERIFY(!w->cancelButton()->isEnabled());
        QVERIFY(w->isVisible());
    }
    const std::vector<QString> texts = prompter.texts();
    QCOMPARE(texts.size(), size_t(2));
    // Only the text up to the carriage return after the address is compared.
    QVERIFY2(texts[0].startsWith(QStringLiteral("Błąd pobierania z ") + url + u'\r'), qPrintable(texts[0]));
    QCOMPARE(texts[1], QStringLiteral("Brak pliku : ") + QDir::toNativeSeparators(local));
    QVERIFY(!QFile::exists(local));
    // Hidden files are listed too, so a leftover under a hidden name would also fail the test.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // nor a partial copy
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The next request for the schema downloads it anew.
    prompter.entries.clear();
    // Uses the same directory, so a file left by the cancelled run would be taken as present and
    // the request count below would stay at 1 instead of 2.
    ui::DownloadWindowHost again(nullptr);
    QVERIFY(schema::schemaFileCheck(dir.path(), templateWith(server.url(QStringLiteral("/len"))), prompter,
                                    again.observer(), 5000));
    QCOMPARE(again.window()->statusLabel()->text(), QStringLiteral("Pobrano"));
    QCOMPARE(readFile(local), server.body);
    QCOMPARE(server.requests.size(), size_t(2));
}

void DownloadWindowTest::presentSchemaNeedsNoWindow()
{
    LoopbackServer server;
    QTemporaryDir dir;
    // The content differs from the server's reply and must still be accepted; the server runs only
    // so that a needless request would be counted.
    QFile f(QDir(dir.path()).filePath(schema::kSchemaFileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<xsd:schema/>");
    f.close();
    RecordingPrompter prompter;
    ui::DownloadWindowHost host(nullptr);
    QVERIFY(schema::schemaFileCheck(dir.path(), templateWith(server.url(QStringLiteral("/len"))), prompter,
                                    host.observer(), 5000));
    QVERIFY(host.window() == nullptr);
    QCOMPARE(server.requests.size(), size_t(0));
    QVERIFY(prompter.entries.empty());
}

// The class has Q_OBJECT in a .cpp file, so the .moc include below must stay for its meta-object
// code to be built.
TABULO_UI_TEST(DownloadWindowTest)
#include "test_downloadwindow.moc"
