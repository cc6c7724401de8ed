/*
 * Checks the validator window in its three uses: operated by hand, opened from the main window's
 * command, and run unseen on a written file through verifyInWindow() or the generate command. The
 * inputs come from the controls, the file dialogs or "ustawienia.xml", and the verdict goes to a
 * recording prompter. A check runs to its end inside the click or call that starts it, so the
 * tests look at messages, controls and stored settings straight afterwards. Whether an unseen
 * window existed is found from the list of top-level widgets and from an event filter.
 */
#include "schema/validator.h"
#include "ui/validatorwindow.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <set>

using namespace tabulo;

namespace {

// Expected in the ed_NameSpace edit, and in MSXML6 messages, which write an element as
// '{namespace}name'.
const QString kJpkNs = QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/");
const QString kValid = QStringLiteral(TABULO_TEST_DATA "/schema/jpk_valid.xml");

// Absolute, because the schema edit and the head of the IXMLDOM message are compared with it as
// text.
QString localSchema()
{
    return QFileInfo(QStringLiteral(TABULO_SHARED_DIR "/schemas/Schemat_JPK_KR(1)_v1-0.xsd")).absoluteFilePath();
}

// Uses the schemas of the source tree and no network, so that a verdict does not depend on the
// machine. Tests that look at the stored settings pass a path in their own temporary directory.
schema::ValidationOptions offline(const QString& settingsFile = {})
{
    schema::ValidationOptions o;
    o.schemasDir = QStringLiteral(TABULO_SHARED_DIR "/schemas");
    o.allowNetwork = false;
    o.settingsFile = settingsFile;
    return o;
}

// The valid file with a wrong amount on line 11 and a second fault further down, which must not show.
QString brokenCopy(const QTemporaryDir& dir)
{
    QByteArray data = readFile(kValid);
    // replace() does nothing when the text is not found, so both patterns must keep matching
    // jpk_valid.xml; otherwise the copy would stay valid. The first fault has three decimals
    // instead of two, the second is no number at all.
    data.replace("<KwotaMa>10.00</KwotaMa>", "<KwotaMa>10.123</KwotaMa>");
    data.replace("<SumaMa>50.00</SumaMa>", "<SumaMa>x</SumaMa>");
    const QString path = dir.filePath(QStringLiteral("JPK_zly.xml"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

// Gives null when no descendant has both this name and this type. controlsAndCaptions() tests for
// that with the caption table; the other callers use the result directly.
template <typename T> T* child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}

// The windows named name that exist now, and how many of them are visible.
std::pair<int, int> windowsNamed(const QString& name)
{
    int all = 0, visible = 0;
    // The list includes hidden windows, which is how a window that was never shown can be counted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) {
            ++all;
            visible += w->isVisible() ? 1 : 0;
        }
    return {all, visible};
}

// Answers the file dialogs from a list and records the requests.
struct Chooser
{
    // The chooser made by fn() works on these two lists themselves: tests set the answers after
    // the window has been built and read the requests after the clicks. A Chooser therefore has to
    // outlive the window that uses it.
    std::vector<ui::FileRequest> requests;
    std::vector<QString> answers;
    ui::FileChooser fn() { return scriptedChooser(requests, answers); }
};

// Records a message together with whether a validator window was visible when it came.
class WatchingPrompter : public RecordingPrompter
{
public:
    // Counts at the moment the message arrives, because the window is already gone when
    // verifyInWindow() returns and could not be counted then.
    void message(const QString& text) override
    {
        const auto [all, visible] = windowsNamed(QStringLiteral("Form_WalidatorXML"));
        windowsAtMessage.push_back(all);
        visibleAtMessage.push_back(visible);
        RecordingPrompter::message(text);
    }
    // Both lists get one number for each message, in the order of the messages.
    std::vector<int> windowsAtMessage;
    std::vector<int> visibleAtMessage;
};

} // namespace

class ValidatorWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void controlsAndCaptions();
    void validates_data();
    void validates();
    void settingsSurviveCloseAndReopen();
    void hiddenRunForWrittenFiles();
    void hiddenRunForPdFiles();
    void commandOpensTheWindowWithTheFile();
    void generationChecksInAHiddenWindow();
};

// Compares a fresh window with the expected captions and initial inputs, then tries the browse
// buttons. The prompter and the chooser are declared before the window so that they are destroyed
// after it.
void ValidatorWindowTest::controlsAndCaptions()
{
    RecordingPrompter prompter;
    Chooser chooser;
    ui::ValidatorWindow w(prompter, offline(), chooser.fn());
    QCOMPARE(w.objectName(), QStringLiteral("Form_WalidatorXML"));
    QCOMPARE(w.windowTitle(), QStringLiteral("qzWalidatorXML (0.3)"));
    QVERIFY(w.minimumWidth() >= 350 && w.minimumHeight() >= 184);

    const struct
    {
        const char* name;
        const char* caption;
    } captions[] = {
        {"JvFilenameEdit_XML_label", "Plik XML"},
        {"ed_NameSpace_label", "NameSpace"},
        {"fn_ShematXSD_label", "Schemat XSD (Jeżeli nie ma w bloku <Dokument>)"},
        {"cbh_GetFromXML", "Pobierz NameSpace i Schemat XSD z pliku XML"},
        {"rg_MetodaWalidacji", "Metoda walidacji"},
        {"xsd_1", "MSXML6"},
        {"xsd_2", "IXMLDOM"},
        {"chb_noDek", "inny niż deklaracje"},
        {"b_Walidatuj", "Walidatuj"},
    };
    for (const auto& c : captions) {
        // Looked up as a plain QWidget, because the table mixes labels, buttons and a group box,
        // which keep their captions in different properties.
        QWidget* widget = child<QWidget>(w, c.name);
        QVERIFY2(widget, c.name);
        // Stays empty for any other kind of widget, which then fails the comparison below.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(widget))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(widget))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(widget))
            text = g->title();
        QCOMPARE(text, QString::fromUtf8(c.caption));
    }
    // The initial inputs.
    for (const char* edit : {"JvFilenameEdit_XML", "ed_NameSpace", "fn_ShematXSD"})
        QVERIFY(child<QLineEdit>(w, edit)->text().isEmpty());
    QVERIFY(child<QCheckBox>(w, "cbh_GetFromXML")->isChecked());
    QVERIFY(child<QRadioButton>(w, "xsd_2")->isChecked());
    QVERIFY(!child<QRadioButton>(w, "xsd_1")->isChecked());
    QVERIFY(!child<QCheckBox>(w, "chb_noDek")->isChecked());
    QVERIFY(w.validateButton()->isEnabled());
    // The model behind the controls is compared as well, so controls and inputs are known to start
    // from the same values.
    QCOMPARE(w.walidator().inputs, schema::ValidatorInputs());

    // The browse buttons ask with their filters and fill their edits.
    chooser.answers = {kValid, QString()};
    // The answers are used in order: the first click gets kValid, the second an empty name, which
    // stands for a cancelled dialog and leaves its edit as it was.
    child<QToolButton>(w, "JvFilenameEdit_XML_button")->click();
    child<QToolButton>(w, "fn_ShematXSD_button")->click();
    // The cancelled question is recorded too.
    QCOMPARE(chooser.requests.size(), size_t(2));
    QCOMPARE(chooser.requests[0].filter, QStringLiteral("Pliki XML|*.XML|Wszystkie (*.*)|*.*"));
    QCOMPARE(w.xmlFileEdit()->text(), QDir::toNativeSeparators(kValid));
    // The chosen name reaches the inputs at once, without the check being started.
    QCOMPARE(w.walidator().inputs.xmlFile, QDir::toNativeSeparators(kValid));
    QVERIFY(w.schemaEdit()->text().isEmpty()); // cancelled
}

// Qt Test finds this function by its name and runs validates() once for each row: three files,
// each with both methods.
void ValidatorWindowTest::validates_data()
{
    QTest::addColumn<QString>("file"); // empty: a broken copy of the valid file
    QTest::addColumn<QString>("method");

    QTest::newRow("valid, IXMLDOM") << kValid << "xsd_2";
    QTest::newRow("valid, MSXML6") << kValid << "xsd_1";
    QTest::newRow("sample, IXMLDOM") << kKr1Sample << "xsd_2";
    QTest::newRow("sample, MSXML6") << kKr1Sample << "xsd_1";
    QTest::newRow("broken, IXMLDOM") << QString() << "xsd_2";
    QTest::newRow("broken, MSXML6") << QString() << "xsd_1";
}

// The user fills the window, picks a method and presses the button; the button tells the steps,
// the hourglass shows while the file is checked, the verdict comes as a message.
void ValidatorWindowTest::validates()
{
    QFETCH(QString, file);
    QFETCH(QString, method);
    QTemporaryDir dir;
    // The broken copy is made here and not in the data function, because it lives in a temporary
    // directory that is removed when this run ends.
    const bool broken = file.isEmpty();
    if (broken)
        file = brokenCopy(dir);
    const bool ixmldom = method == QLatin1String("xsd_2");

    RecordingPrompter prompter;
    Chooser chooser;
    ui::ValidatorWindow w(prompter, offline(), chooser.fn());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    chooser.answers = {file, localSchema()};
    child<QToolButton>(w, "JvFilenameEdit_XML_button")->click();
    child<QToolButton>(w, "fn_ShematXSD_button")->click();
    QCheckBox* getFromXml = child<QCheckBox>(w, "cbh_GetFromXML");
    // A check box reacts only over its indicator and text, so a click in the middle of a stretched
    // one could miss. Five pixels from the left edge hits the indicator. The box starts ticked, so
    // this click clears it and the schema chosen above stays in use.
    QTest::mouseClick(getFromXml, Qt::LeftButton, {}, QPoint(5, getFromXml->height() / 2));
    QRadioButton* radio = child<QRadioButton>(w, method.toLatin1().constData());
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(5, radio->height() / 2));
    // Makes sure the click took effect, since xsd_2 is the initial choice and a missed click on
    // xsd_1 would test the wrong method.
    QVERIFY(radio->isChecked());

    struct Shown
    {
        QString caption;
        bool enabled;
        bool hourglass;
    };
    std::vector<Shown> shown;
    // Takes a snapshot each time the window reports a new state. The slot runs during the click
    // below, so the list holds the whole course of the check once the click returns.
    connect(&w, &ui::ValidatorWindow::stateShown, &w, [&] {
        // Null when no override cursor is set, so it is tested before its shape is read.
        const QCursor* c = QApplication::overrideCursor();
        shown.push_back({w.validateButton()->text(), w.validateButton()->isEnabled(),
                         c != nullptr && c->shape() == Qt::WaitCursor});
    });
    QTest::mouseClick(w.validateButton(), Qt::LeftButton);

    // Exactly one message, already there when the click returns.
    QCOMPARE(prompter.entries.size(), size_t(1));
    const QString msg = prompter.last();
    if (!broken) {
        // Only the IXMLDOM verdict names the file; the MSXML6 one is a fixed sentence.
        QCOMPARE(msg, ixmldom ? QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(QDir::toNativeSeparators(file))
                              : QStringLiteral("Plik XML zgodny ze schemą xsd"));
    } else {
        // The first error only, with its line; the schema location heads the IXMLDOM message.
        const QString head = ixmldom ? QDir::toNativeSeparators(localSchema()) + QStringLiteral("\r\n\r\nErrorCode: ")
                                     : QStringLiteral("Element '{") + kJpkNs + QStringLiteral("}KwotaMa'");
        // The parts of the message are checked in turn: its head, the wrong value 10.123 and the
        // ending with line and file. The text between them comes from the schema checker and is
        // left open.
        QVERIFY2(msg.startsWith(head), qPrintable(msg));
        QVERIFY2(msg.contains(QLatin1String("10.123")), qPrintable(msg));
        QVERIFY2(msg.endsWith(QStringLiteral("\r\nLine: 11\r\nPlik: ") + QDir::toNativeSeparators(file)), qPrintable(msg));
        // brokenCopy() put a second fault in SumaMa, so its absence shows that only the first
        // error is told.
        QVERIFY(!msg.contains(QLatin1String("SumaMa")));
    }
    // The block's namespace reaches its edit although cbh_GetFromXML is clear.
    QCOMPARE(child<QLineEdit>(w, "ed_NameSpace")->text(), kJpkNs);
    QCOMPARE(w.schemaEdit()->text(), QDir::toNativeSeparators(localSchema()));

    // The expected course is: loading with the button disabled, then the method's caption, and at
    // the end the initial caption with the button enabled. States between these may come in any
    // number.
    QVERIFY(!shown.empty());
    QCOMPARE(shown.front().caption, QStringLiteral("Wczytywanie pliku XML ..."));
    QVERIFY(!shown.front().enabled);
    const QString methodCaption
        = ixmldom ? QStringLiteral("Weryfikacja f(IXML) XML ...") : QStringLiteral("Weryfikacja f(MsOle) XML ...");
    QVERIFY(std::any_of(shown.begin(), shown.end(), [&](const Shown& s) { return s.caption == methodCaption; }));
    // The hourglass shows while the file is checked: under the method's caption for IXMLDOM, after
    // the button came back for MSXML6.
    const auto busy = std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.hourglass; });
    // The first state with the hourglass decides, as its caption and button differ between the two
    // methods.
    QVERIFY(busy != shown.end());
    QCOMPARE(busy->caption, ixmldom ? methodCaption : QStringLiteral("Walidatuj"));
    QCOMPARE(busy->enabled, !ixmldom);
    QCOMPARE(shown.back().caption, QStringLiteral("Walidatuj"));
    QVERIFY(shown.back().enabled);
    QVERIFY(!shown.back().hourglass);
    // Override cursors form a stack, so one left over would mean a set without its restore.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(w.validateButton()->isEnabled());

    // One row is enough for the picture. The tag is compared through QLatin1String, which compares
    // the text and not the pointers.
    if (QTest::currentDataTag() == QLatin1String("broken, IXMLDOM"))
        w.grab().save(screenshotPath(QStringLiteral("dialog_validator")));
}

// "ustawienia.xml" is read when the window opens and written when it closes (by its close box
// or by Esc): the seven inputs and the placement.
void ValidatorWindowTest::settingsSurviveCloseAndReopen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ustawienia.xml"));
    RecordingPrompter prompter;
    Chooser chooser;
    // Kept outside the scopes, because the file and the second window are both compared with it.
    QRect placement;
    {
        ui::ValidatorWindow w(prompter, offline(path), chooser.fn());
        QCOMPARE(w.settingsFile(), path);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(child<QCheckBox>(w, "cbh_GetFromXML")->isChecked()); // no file yet: the initial values
        w.xmlFileEdit()->setFocus();
        QTest::keyClicks(w.xmlFileEdit(), "/dane/JPK_KR.xml");
        QTest::keyClicks(child<QLineEdit>(w, "ed_NameSpace"), "urn:test");
        // Nothing is validated in this test, so the file and the address need not exist.
        QTest::keyClicks(w.schemaEdit(), "http://example.invalid/s.xsd");
        // After these clicks all seven inputs differ from their initial values, as choosing xsd_1
        // also clears xsd_2. An input that was not stored would come back as its initial value and
        // be noticed.
        child<QCheckBox>(w, "cbh_GetFromXML")->click();
        child<QRadioButton>(w, "xsd_1")->click();
        child<QCheckBox>(w, "chb_noDek")->click();
        w.resize(520, 300);
        w.move(40, 30);
        // Lets the pending move and resize events be handled before the placement is read.
        QCoreApplication::processEvents();
        // pos() counts the window frame and size() does not; the reopened window is measured by
        // the same pair.
        placement = QRect(w.pos(), w.size());
        // The window is destroyed at the end of this scope, so the next one can get these values
        // from the file only.
        QVERIFY(w.close());
        QVERIFY(QFile::exists(path));
    }
    schema::ValidatorSettings stored;
    // Read without a window first, so a fault in storing can be told from one in loading.
    QVERIFY(schema::loadValidatorSettings(path, stored));
    schema::ValidatorInputs expected;
    expected.xmlFile = QStringLiteral("/dane/JPK_KR.xml");
    expected.nameSpace = QStringLiteral("urn:test");
    expected.schemaXsd = QStringLiteral("http://example.invalid/s.xsd");
    expected.getFromXml = false;
    expected.msxml6 = true;
    expected.ixmldom = false;
    expected.noDek = true;
    QCOMPARE(stored.inputs, expected);
    QCOMPARE(stored.placement, placement);

    {
        ui::ValidatorWindow w(prompter, offline(path), chooser.fn());
        QVERIFY(w.xmlFileEdit()->text().isEmpty()); // read when shown, not before
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.walidator().inputs, expected);
        QCOMPARE(w.xmlFileEdit()->text(), expected.xmlFile);
        QCOMPARE(child<QLineEdit>(w, "ed_NameSpace")->text(), expected.nameSpace);
        QCOMPARE(w.schemaEdit()->text(), expected.schemaXsd);
        QVERIFY(!child<QCheckBox>(w, "cbh_GetFromXML")->isChecked());
        QVERIFY(child<QRadioButton>(w, "xsd_1")->isChecked());
        QVERIFY(!child<QRadioButton>(w, "xsd_2")->isChecked());
        QVERIFY(child<QCheckBox>(w, "chb_noDek")->isChecked());
        QCOMPARE(QRect(w.pos(), w.size()), placement);

        // The file still says MSXML6 here, so finding IXMLDOM in it afterwards proves that closing
        // by Esc wrote it too.
        child<QRadioButton>(w, "xsd_2")->click();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }
    QVERIFY(schema::loadValidatorSettings(path, stored));
    QVERIFY(stored.inputs.ixmldom && !stored.inputs.msxml6);
    QCOMPARE(stored.placement, placement);
}

// A written JPK_KR file is checked by a validator window that nobody sees: method IXMLDOM from
// the initial inputs whatever the settings hold, the local schema for a file without hints, the
// last inputs stored afterwards with the placement untouched.
void ValidatorWindowTest::hiddenRunForWrittenFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ustawienia.xml"));
    schema::ValidatorSettings before;
    // Stored inputs that contradict the expected run: with MSXML6 the verdict would have the other
    // wording, and the namespace is not that of the files.
    before.inputs.msxml6 = true;
    before.inputs.ixmldom = false;
    before.inputs.nameSpace = QStringLiteral("urn:inny");
    before.placement = QRect(15, 25, 480, 260);
    QVERIFY(schema::saveValidatorSettings(path, before));

    const struct
    {
        QString file;
        bool valid;
    } cases[] = {{kValid, true}, {kKr1Sample, true}, {brokenCopy(dir), false}};
    // All cases share one settings file, so the second and third start from what the run before
    // them stored, while the placement must stay that of the first save.
    for (const auto& c : cases) {
        WatchingPrompter prompter;
        // The verdict comes twice, as the return value and as the one message, and both are
        // checked.
        QCOMPARE(ui::verifyInWindow(nullptr, c.file, prompter, offline(path)), c.valid);
        QCOMPARE(prompter.entries.size(), size_t(1));
        if (c.valid)
            QCOMPARE(prompter.last(), QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(c.file));
        else
            QVERIFY2(prompter.last().startsWith(localSchema() + QStringLiteral("\r\n\r\nErrorCode: ")),
                     qPrintable(prompter.last()));
        QCOMPARE(prompter.windowsAtMessage, std::vector<int>{1}); // through a window...
        QCOMPARE(prompter.visibleAtMessage, std::vector<int>{0}); // ...that is never shown
        QCOMPARE(windowsNamed(QStringLiteral("Form_WalidatorXML")).first, 0); // and is released
        QVERIFY(QApplication::overrideCursor() == nullptr);

        schema::ValidatorSettings after;
        QVERIFY(schema::loadValidatorSettings(path, after));
        // The settings saved above had neither this schema nor this namespace, so the values found
        // here were put in by the run itself.
        QCOMPARE(after.inputs.xmlFile, c.file);
        QCOMPARE(after.inputs.schemaXsd, localSchema());
        QCOMPARE(after.inputs.nameSpace, kJpkNs);
        QVERIFY(!after.inputs.getFromXml);
        QVERIFY(after.inputs.ixmldom && !after.inputs.msxml6);
        QCOMPARE(after.placement, before.placement);
    }
}

// A JPK_KR_PD file written by a window on JPK_KR_PD is checked against its own schema, named by
// the file, although the schema folder holds the JPK_KR(1) schema that a JPK_KR(1) file gets.
void ValidatorWindowTest::hiddenRunForPdFiles()
{
    // Runs one sample under both document kinds and a spoilt copy under its own.
    QTemporaryDir dir;
    const QString sample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/schema_probe.xml");
    QByteArray bytes = readFile(sample);
    QVERIFY(!bytes.isEmpty());
    const QString broken = dir.filePath(QStringLiteral("JPK_KR_PD_zly.xml"));
    {
        QFile f(broken);
        // Makes sure there is something to replace; without a match the "broken" copy would be
        // valid. The "<" at the end of the pattern keeps it from matching a longer value that
        // starts with 1.
        QVERIFY(bytes.contains("<WariantFormularza>1<"));
        QVERIFY(f.open(QIODevice::WriteOnly)
                && f.write(bytes.replace("<WariantFormularza>1<", "<WariantFormularza>2<")) > 0);
    }
    const struct
    {
        QString file;
        // Points at the object the function returns by reference, so the table holds no copy.
        const DocumentSpec* document;
        bool valid;
        QString said; // a part of the verdict
    } cases[] = {{sample, &jpkKrPd(), true, QStringLiteral("zgodna ze schemą XSD")},
                 {broken, &jpkKrPd(), false, QStringLiteral("ErrorCode: ")},
                 // The JPK_KR(1) preset takes the folder's JPK_KR(1) schema: the fault this avoids.
                 {sample, &jpkKr1(), false, QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd")}};
    // The first and the last case check the same file and differ only in the document passed, so
    // that argument alone turns the verdict.
    for (const auto& c : cases) {
        WatchingPrompter prompter;
        // hiddenRunForWrittenFiles() leaves the last argument at its default; here the document
        // has to be named.
        QCOMPARE(ui::verifyInWindow(nullptr, c.file, prompter, offline(), *c.document), c.valid);
        QCOMPARE(prompter.entries.size(), size_t(1));
        QVERIFY2(prompter.last().contains(c.said), qPrintable(prompter.last()));
    }
}

// "Weryfikuj gotowy JPK-KR(1).XML" asks for a file and opens the validator window with it; the
// user presses the button. Cancelling the question opens nothing.
void ValidatorWindowTest::commandOpensTheWindowWithTheFile()
{
    WindowFixture f;
    QVERIFY(f.show());
    // What the timer saw, copied out, because the window no longer exists when the checks run. The
    // flags start with the opposite of the expected values, so a window that was not inspected
    // cannot pass.
    struct Seen
    {
        QString name;
        bool modal = false;
        bool visible = false;
        QString file;
        QString schema;
        bool getFromXml = true;
        QString verdict;
    } seen;
    // Has to be called before the command: trigger() does not return while the modal window is
    // open, so the inspection runs from a timer inside that window's event loop.
    auto inspectNextModal = [&] {
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // No modal window means that nothing was opened; seen then keeps its initial values,
            // which is what the cancelled case looks for.
            if (modal == nullptr)
                return;
            seen.name = modal->objectName();
            seen.modal = modal->isModal();
            seen.visible = modal->isVisible();
            seen.file = child<QLineEdit>(*modal, "JvFilenameEdit_XML")->text();
            // Read before the button is pressed, so it shows what the window was opened with and
            // not what the check filled in.
            seen.schema = child<QLineEdit>(*modal, "fn_ShematXSD")->text();
            seen.getFromXml = child<QCheckBox>(*modal, "cbh_GetFromXML")->isChecked();
            QTest::mouseClick(child<QPushButton>(*modal, "b_Walidatuj"), Qt::LeftButton);
            seen.verdict = f.prompter.last();
            // Ends the modal loop; without it trigger() would not return.
            modal->close();
        });
    };

    f.answers = {kValid};
    inspectNextModal();
    f.window->command(QStringLiteral("act_SprawdzPlikJPK"))->trigger();
    QCOMPARE(f.requests.size(), size_t(1));
    QCOMPARE(f.requests[0].filter, QStringLiteral("Pliki JPK*.XML|*JPK*.XML|Pliki XML|*.XML"));
    QCOMPARE(seen.name, QStringLiteral("Form_WalidatorXML"));
    QVERIFY(seen.modal && seen.visible);
    QCOMPARE(seen.file, kValid);
    QCOMPARE(seen.schema, localSchema());
    QVERIFY(!seen.getFromXml);
    QCOMPARE(seen.verdict, QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(kValid));
    // Opening the window says nothing by itself; the one message is the verdict for the click.
    QCOMPARE(f.prompter.entries.size(), size_t(1));
    QCOMPARE(windowsNamed(QStringLiteral("Form_WalidatorXML")).first, 0);

    // Clears what the first half left. No new answer is set, so the second question counts as
    // cancelled.
    seen = {};
    f.prompter.entries.clear();
    inspectNextModal();
    f.window->command(QStringLiteral("act_SprawdzPlikJPK"))->trigger();
    // With no modal loop run, the timer may still be waiting. This lets it fire now, before the
    // checks and while the variables it refers to still exist.
    QCoreApplication::processEvents();
    QCOMPARE(f.requests.size(), size_t(2));
    QVERIFY(seen.name.isEmpty());
    QVERIFY(f.prompter.entries.empty());
}

// The events that reached validator windows, by type.
class ValidatorWindowEvents : public QObject
{
public:
    // The filter sits on the application, so it sees the events of every object in the main thread
    // from here until this object is destroyed.
    ValidatorWindowEvents() { qApp->installEventFilter(this); }
    ~ValidatorWindowEvents() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events are counted only once the window has its object name; what comes earlier in its
        // construction is passed over.
        if (watched->isWidgetType() && watched->objectName() == QLatin1String("Form_WalidatorXML"))
            seen.insert(event->type());
        // Watches only: false lets each event go on to its receiver.
        return false;
    }
    // A set, so count() tells whether a type came at all, not how often.
    std::set<QEvent::Type> seen;
};

// Generating with "Zweryfukuj po wygenerowaniu" ticked checks the written file in a validator
// window that never shows; the verdict is the IXMLDOM one.
void ValidatorWindowTest::generationChecksInAHiddenWindow()
{
    // Goes the whole way of a user: example settings, import, then generation with the check
    // ticked.
    WindowFixture f({}, readFile(QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini")));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    // The answer to the file question of the import command.
    f.answers = {QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt")};
    w.command(QStringLiteral("act_Importuj"))->trigger();
    // The import must say nothing, so that the single message compared below can only come from
    // the generation.
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));

    const QString out = f.dir.filePath(QStringLiteral("JPK_KR_2016.xml"));
    w.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    w.workspace().setControlChecked(QStringLiteral("chb_Weryfikuj"), true);
    w.showWorkspace();
    // Installed just before the command, so it records nothing from the import.
    ValidatorWindowEvents events;
    w.command(QStringLiteral("act_Generuj_JPK"))->trigger();
    QVERIFY(QFile::exists(out));
    // Compares the whole list: exactly one message, in the IXMLDOM wording that names the file.
    QCOMPARE(f.prompter.texts(), std::vector<QString>{QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(out)});
    // The window is gone by now, so the recorded events are the trace that it existed. Its title
    // change proves that it was built, and the missing Show that it stayed hidden.
    QVERIFY(events.seen.count(QEvent::WindowTitleChange) == 1); // a window was made...
    QVERIFY(events.seen.count(QEvent::Show) == 0);              // ...and never shown
    QCOMPARE(windowsNamed(QStringLiteral("Form_WalidatorXML")).first, 0);
}

TABULO_UI_TEST(ValidatorWindowTest)
#include "test_validatorwindow.moc"
