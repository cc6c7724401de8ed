/*
 * Drives the making of a JPK_KR_PD configuration out of a JPK_KR(1) window, and the filling of PD
 * tables from a JPK_KR(1) file, through the window's own commands. Outside the dialog's own test,
 * scripted answers stand in for the name dialog, and the messages recorded by the prompter are
 * compared with the expected Polish texts. Control runs from the name given, to the .ini file
 * written beside the current settings, to the reopenRequested signal, whose command line and path
 * are what the next window is built from. The JPK_KR(1) file to import is first written by the
 * engine from the example books, so its contents can be compared with the workspace it came from.
 */
#include "core/markerfile.h"
#include "core/settings.h"
#include "import/importdriver.h"
#include "import/mappingsession.h"
#include "import/mappingtables.h"
#include "markers/markertable.h"
#include "jpk/pdconvert.h"
#include "jpk/writer.h"
#include "pdschemalint.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"
#include "ui/mappinggrid.h"
#include "ui/newconfiguration.h"
#include "ui/pagecontrol.h"
#include "ui/postingsdetail.h"
#include "ui/windowhost.h"
#include "uitest.h"
#include "windowfixture.h"
#include "testfiles.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <optional>

using namespace tabulo;

namespace {

// The example's books as a JPK_KR(1) file written by the engine; kr1 keeps what was read.
QString exampleKr1File(const QString& folder, Workspace& kr1)
{
    SettingsFile settings;
    RecordingPrompter prompter;
    NullProgress progress;
    // The settings come first because the import works on the session they set up. If either step
    // fails the result is an empty string, which callers check before using the path.
    if (!loadSession(kr1, settings, CommandLine{}, kKr1ExampleSettings)
        || !ImportujWszystko(kr1, prompter, progress, kKr1ExampleBooks))
        return {};
    const QString out = QDir(folder).filePath(QStringLiteral("JPK_KR_2016.xml"));
    // The output path and the switched-off verification are set before outputRequest, which builds
    // the request from this workspace.
    kr1.setControlText(QStringLiteral("fn_JPK"), out);
    kr1.setControlChecked(QStringLiteral("chb_Weryfikuj"), false);
    jpk::OutputRequest request = jpk::outputRequest(kr1);
    (void)jpk::writeDocument(kr1, request, prompter, progress);
    // The prompter is local and its messages are dropped, so the file's existence is the sign of
    // success handed back.
    return QFile::exists(out) ? out : QString();
}

// The cells a user fills in a mapping table's row of this field name.
QStringList mappingRow(const StringGrid& grid, const QString& field)
{
    // Row 0 is passed over, and a row is recognised by the field name in column 0. The first match
    // wins.
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.cell(0, r) == field) {
            QStringList cells;
            // Columns 0 to 2 are left out, so two rows for differently named fields can still
            // compare equal.
            for (int c = 3; c < grid.colCount(); ++c)
                cells << grid.cell(c, r);
            return cells;
        }
    // A missing field gives an empty list. Two missing fields would therefore compare equal, so a
    // caller should first make sure that one side has content.
    return {};
}

QStringList folderEntries(const QString& folder)
{
    // Lists names, hidden ones included, so a stray new file shows up. Changed contents do not,
    // and have to be compared separately.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The PD-only header values of a workspace, as text.
QStringList pdOnlyValues(const Workspace& ws)
{
    QStringList out;
    // Walks the header in the document's own order, so two lists taken from the same document line
    // up entry by entry.
    for (const HeaderFieldSpec& h : ws.document().header) {
        if (!jpk::pdOnly(h))
            continue;
        const QString box = headerBox(h);
        // The box name goes in front so that a failed comparison tells which field differs. A date
        // that is not set leaves nothing after the equals sign, and a check box gives 1 or 0.
        out << box + u'='
                   + (h.kind == ControlKind::Date    ? ws.controlDate(box).value_or(QDate()).toString(Qt::ISODate)
                      : h.kind == ControlKind::Check ? QString::number(ws.controlChecked(box))
                                                     : ws.controlText(box));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared and feeds the rows of a _data slot to the
// slot of the same name. Each test builds its own window or dialog and folder, so none depends on
// what another left behind. Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class NewConfigurationTest : public QObject
{
    Q_OBJECT
private slots:
    void unusableNameIsRefused_data();
    void unusableNameIsRefused();
    void dialogShowsTheFileAndWhatStandsInTheWay();
    void derivedConfigurationReopensTheWindowOnPd();
    void importFromJpkKr1ReplacesWhatTheFileHolds();
    void hostPutsTheNewWindowInTheOldOnesPlace();
};

void NewConfigurationTest::unusableNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    // Holds a fragment of the expected message, since the test looks for it with contains.
    QTest::addColumn<QString>("said");
    QTest::newRow("empty") << QString() << QStringLiteral("Podaj nazwę nowej konfiguracji.");
    // Blanks alone get the same message as no name at all, while a blank before a real name, as in
    // the next row, gets one of its own.
    QTest::newRow("spaces only") << QStringLiteral("   ") << QStringLiteral("Podaj nazwę nowej konfiguracji.");
    QTest::newRow("leading space") << QStringLiteral(" ROCZNY") << QStringLiteral("odstępem");
    QTest::newRow("path delimiter") << QStringLiteral("../ROCZNY") << QStringLiteral("nie może zawierać znaków");
    QTest::newRow("colon") << QStringLiteral("C:PD") << QStringLiteral("nie może zawierać znaków");
    QTest::newRow("control character") << QStringLiteral("PD\t2025") << QStringLiteral("znaków sterujących");
    QTest::newRow("too long") << QString(300, u'x') << QStringLiteral("za długa");
    // The text stops at the opening bracket because the path that follows depends on the test's
    // folder.
    QTest::newRow("exists") << QStringLiteral("ISTNIEJE") << QStringLiteral("Konfiguracja ISTNIEJE już istnieje (plik ");
}

// A name that cannot be used is said, and nothing is written: neither a new file, nor the one
// in the way, nor the current settings; the window stays.
void NewConfigurationTest::unusableNameIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, said);
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    const QString existing = f.dir.filePath(QStringLiteral("JPK_KR1_ConfigISTNIEJE.ini"));
    {
        // The inner block closes the file, so its bytes are on disk before the folder is listed
        // and the command runs.
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[Form_ImportJPK_KR1]\r\n") > 0);
    }
    // Taken after the file in the way is created, so that file counts as part of the state that
    // must not change.
    const QStringList before = folderEntries(f.dir.path());
    const QByteArray settings = readFile(f.settingsPath);
    // The lambda answers in place of the dialog, so names the dialog would not let through still
    // reach the command's own check. It holds name by reference, which is fine because name lives
    // until the test ends.
    w.setConfigurationNamer([&name](const QString&) { return std::optional<QString>(name); });
    int requests = 0;
    connect(&w, &ui::MainWindow::reopenRequested, this, [&requests] { ++requests; });

    w.command(QStringLiteral("act_NowaKonfiguracjaPD"))->trigger();
    // Exactly one message: a refusal must neither pass in silence nor be reported twice.
    QCOMPARE(f.prompter.entries.size(), size_t(1));
    QVERIFY2(f.prompter.last().contains(said), qPrintable(f.prompter.last()));
    QCOMPARE(requests, 0);
    QCOMPARE(folderEntries(f.dir.path()), before);
    QCOMPARE(readFile(existing), QByteArray("[Form_ImportJPK_KR1]\r\n"));
    QCOMPARE(readFile(f.settingsPath), settings);
    // The window still owns its settings: it writes them at close.
    w.workspace().setControlText(QStringLiteral("ed_Gmina"), QStringLiteral("Po odmowie"));
    QVERIFY(w.close());
    QVERIFY(readFile(f.settingsPath).contains("ed_Gmina_Text=Po odmowie"));
}

// The dialog names the file a name gives, refuses one in the way, and answers the name typed.
void NewConfigurationTest::dialogShowsTheFileAndWhatStandsInTheWay()
{
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("JPK_KR1_ConfigISTNIEJE.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ui::NewConfigurationDialog d(dir.path());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("b_Utworz"));
    auto* problem = d.findChild<QLabel*>(QStringLiteral("lb_Problem"));
    auto* file = d.findChild<QLabel*>(QStringLiteral("lb_PlikKonfiguracji"));
    QVERIFY(ok && problem && file);
    // With nothing typed the button is disabled but no problem is shown, so an untouched dialog
    // does not greet the user with an error.
    QVERIFY(!ok->isEnabled());
    QVERIFY(problem->text().isEmpty());

    typeText(d.nameEdit(), QStringLiteral("ISTNIEJE"));
    QVERIFY(!ok->isEnabled());
    QVERIFY2(problem->text().contains(QStringLiteral("już istnieje")), qPrintable(problem->text()));
    d.grab().save(screenshotPath(QStringLiteral("dialog_new_configuration_exists")));

    d.nameEdit()->clear();
    typeText(d.nameEdit(), QStringLiteral("Roczny_2025"));
    QVERIFY(ok->isEnabled());
    QVERIFY(problem->text().isEmpty());
    // The label shows the path with the platform's separators, so the expected path is converted
    // before comparing.
    QCOMPARE(file->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("JPK_KR1_ConfigRoczny_2025.ini"))));
    d.grab().save(screenshotPath(QStringLiteral("dialog_new_configuration")));
    ok->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.name(), QStringLiteral("Roczny_2025"));
}

// From the JPK_KR(1) window: the PD configuration written beside it, the current settings written
// and given up, and the next window on PD with the note on its postings' mapping; there the
// example's JPK_KR(1) file fills the tables, and F7 writes a PD file the schema takes.
void NewConfigurationTest::derivedConfigurationReopensTheWindowOnPd()
{
    WindowFixture f({}, readFile(kKr1ExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    // A command the window does not have comes back as null, which is how the absence of a menu
    // entry is tested here and below.
    QVERIFY(!w.command(QStringLiteral("act_ImportujZJpkKr1")));
    // Two-sided postings need no note on their mapping's defaults.
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("lb_DomyslneZapisy")));
    // The value is changed in memory and not saved, so finding it in the settings file later
    // proves that the command wrote the file.
    w.workspace().setControlText(QStringLiteral("ed_Gmina"), QStringLiteral("Przed nowa konfiguracja"));
    w.showWorkspace();
    QString askedIn;
    w.setConfigurationNamer([&askedIn](const QString& folder) {
        askedIn = folder;
        return std::optional<QString>(QStringLiteral("ROCZNY"));
    });
    int requests = 0;
    CommandLine nextCl;
    QString nextPath;
    // The signal's arguments are copied out, because the next window is built from them long after
    // the handler has returned.
    connect(&w, &ui::MainWindow::reopenRequested, this, [&](const CommandLine& cl, const QString& path) {
        ++requests;
        nextCl = cl;
        nextPath = path;
    });

    w.command(QStringLiteral("act_NowaKonfiguracjaPD"))->trigger();
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QCOMPARE(requests, 1);
    // The namer is handed the folder of the current settings, which is where the new file must
    // appear.
    QCOMPARE(askedIn, f.dir.path());
    const QString path = f.dir.filePath(QStringLiteral("JPK_KR1_ConfigROCZNY.ini"));
    QCOMPARE(nextPath, path);
    QVERIFY(nextCl.hasCnf);
    QCOMPARE(nextCl.cnf, QStringLiteral("ROCZNY"));
    // Documents are compared by address: the file must lead to the very object jpkKrPd() returns,
    // not to one that looks like it.
    QCOMPARE(&settingsFileDocument(path), &jpkKrPd());
    QVERIFY(readFile(path).contains("Struktura=JPK_KR_PD"));
    // The current settings were written and given up: another claim takes them, and the old
    // window writes them no more.
    QVERIFY(readFile(f.settingsPath).contains("ed_Gmina_Text=Przed nowa konfiguracja"));
    {
        SettingsFile probe;
        QCOMPARE(probe.claim(f.settingsPath), SettingsFile::Claim::Taken);
    }
    // This change comes after the settings were given up, so closing the old window must leave no
    // trace of it in the file.
    w.workspace().setControlText(QStringLiteral("ed_Gmina"), QStringLiteral("Po oddaniu"));
    QVERIFY(w.close());
    QVERIFY(!readFile(f.settingsPath).contains("Po oddaniu"));

    // The new file: the ZOiS and Dziennik rows of their JPK_KR(1) counterparts, the postings' defaults.
    {
        // Reads the new file back independently of any window. The workspace and its settings
        // object end with this block, before the next window opens the same path.
        Workspace pd(jpkKrPd());
        SettingsFile settings;
        QVERIFY(loadSession(pd, settings, nextCl, path));
        const StringGrid& kr1Zois = w.workspace().mappingTable(MappingTable::ZOiS);
        // Guards the comparison below, which would also hold if both rows were missing or blank.
        QVERIFY(!mappingRow(kr1Zois, QStringLiteral("KodKonta")).join(QString()).isEmpty());
        QCOMPARE(mappingRow(pd.mappingTable(MappingTable::ZOiS), QStringLiteral("S_1")),
                 mappingRow(kr1Zois, QStringLiteral("KodKonta")));
        QCOMPARE(mappingRow(pd.mappingTable(MappingTable::DZ), QStringLiteral("D_1")),
                 mappingRow(w.workspace().mappingTable(MappingTable::DZ), QStringLiteral("NrZapisuDziennika")));
        // Works on a copy: the defaults are applied to it and the bytes compared. Equality means
        // that applying them changed nothing, so the file already held the defaults.
        StringGrid defaults = pd.mappingTable(MappingTable::KZ);
        setSectionDefaults(defaults, pd.ledger(MappingTable::KZ));
        QCOMPARE(ccvBytes(pd.mappingTable(MappingTable::KZ)), ccvBytes(defaults));
    }

    // The next window, as the program makes it.
    ui::MainWindow next(nextCl, nextPath, &f.prompter);
    // The next window shares the fixture's chooser lists and prompter, so f.answers steers it and
    // f.prompter collects its messages together with the first window's.
    next.setFileChooser(scriptedChooser(f.requests, f.answers));
    // Verification reads the schemas from the shared folder with the network off, so the result
    // does not depend on a connection.
    next.validationOptions().schemasDir = QStringLiteral(TABULO_SHARED_DIR "/schemas");
    next.validationOptions().allowNetwork = false;
    next.validationOptions().settingsFile.clear();
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    QCOMPARE(next.windowTitle(), QStringLiteral("Tabulo JPK_KR_PD(1).XML"));
    QCOMPARE(next.findChild<QLabel*>(QStringLiteral("StatusBar"))->text(),
             QStringLiteral("Zadana konfiguracja [ROCZNY] | Tabulo JPK_KR_PD(1).XML"));
    // The two commands are mirror images: a JPK_KR(1) window offers the new PD configuration, a PD
    // window offers the import from JPK_KR(1).
    QVERIFY(!next.command(QStringLiteral("act_NowaKonfiguracjaPD")));
    QVERIFY(next.command(QStringLiteral("act_ImportujZJpkKr1")));

    // The postings' page says why its table holds the defaults, while it does.
    QCOMPARE(next.findChildren<QLabel*>(QStringLiteral("lb_DomyslneZapisy")).size(), qsizetype(1));
    // The page has to be shown and current first, because isVisible() is false for a label whose
    // page is hidden.
    next.pages()->setPageVisible(QStringLiteral("ts_Imp_KZ"), true);
    next.pages()->setCurrentPage(QStringLiteral("ts_Imp_KZ"));
    auto* note = next.findChild<QLabel*>(QStringLiteral("lb_DomyslneZapisy"));
    QVERIFY(note->isVisible());
    QVERIFY(note->text().contains(QStringLiteral("„Importuj z pliku JPK_KR(1)…”")));
    QVERIFY(note->parentWidget()->objectName() == QStringLiteral("ts_Imp_KZ"));
    next.resize(1005, 549);
    // Lets the resize and its layout take effect before the picture is taken.
    QCoreApplication::processEvents();
    next.grab().save(screenshotPath(QStringLiteral("pd_tab_ts_Imp_KZ_new_configuration")));
    auto* mapping = note->parentWidget()->findChild<ui::MappingGrid*>();
    QVERIFY(mapping);
    // One cell filled makes the table differ from the defaults and hides the note, and emptying it
    // brings the note back. The note thus follows the table's contents, not the mere fact that it
    // was edited.
    const QModelIndex position = mapping->model()->index(1, 3);
    QVERIFY(mapping->model()->setData(position, QStringLiteral("4")));
    QVERIFY(!note->isVisible());
    QVERIFY(mapping->model()->setData(position, QString()));
    QVERIFY(note->isVisible());

    // The example's JPK_KR(1) file into the PD tables: each two-sided line gives its sides.
    Workspace kr1;
    // The workspace is kept besides the file, so the entity's name read by the window can be
    // compared with its source.
    const QString kr1File = exampleKr1File(f.dir.path(), kr1);
    QVERIFY(!kr1File.isEmpty());
    f.answers = {kr1File};
    next.command(QStringLiteral("act_ImportujZJpkKr1"))->trigger();
    // A successful import reports too, so the last message is checked for its opening words and
    // not for being absent.
    QVERIFY2(f.prompter.last().startsWith(QStringLiteral("Przeniesiono z pliku JPK_KR(1) pozycji")),
             qPrintable(f.prompter.last()));
    QCOMPARE(rows(next, "grid_ZOiS"), 33);
    QCOMPARE(rows(next, "dbg_DZ"), 50);
    QCOMPARE(rows(next, "dbg_KZ"), 294);
    QCOMPARE(next.findChild<QLineEdit*>(QStringLiteral("ed_PelnaNazwa"))->text(),
             kr1.controlText(QStringLiteral("ed_PelnaNazwa")));

    // With the accounts' markers given, F7 writes a PD file the official schema takes.
    QString error;
    const std::optional<MarkerTable> markers = readMarkerFile(kKr1ExampleMarkers, &error);
    QVERIFY2(markers, qPrintable(error));
    // The markers are first stored in the workspace and then applied to its tables. Both steps
    // must come before F7, which writes the file from those tables.
    next.workspace().markers = *markers;
    markers::applyMarkerTable(next.workspace());
    const QString out = f.dir.filePath(QStringLiteral("JPK_KR_PD_2016.xml"));
    next.workspace().setControlText(QStringLiteral("fn_JPK"), out);
    next.workspace().setControlChecked(QStringLiteral("chb_Weryfikuj"), true);
    next.showWorkspace();
    // Cleared so that the last message checked below can only come from F7.
    f.prompter.entries.clear();
    QTest::keyClick(&next, Qt::Key_F7);
    QVERIFY2(QFile::exists(out), qPrintable(f.prompter.last()));
    QCOMPARE(f.prompter.last(), QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(out));
    const testing::Lint lint = testing::xmllint(out);
    // When xmllint is not available this second opinion is skipped, and the program's own
    // verification message above is the remaining proof.
    if (lint.available)
        QVERIFY2(lint.valid, qPrintable(lint.output));
}

// On the PD example: a PD file is refused, a broken JPK_KR(1) file changes nothing, and a good
// one replaces the tables it has while the counterparties and the PD-only header values stay.
void NewConfigurationTest::importFromJpkKr1ReplacesWhatTheFileHolds()
{
    WindowFixture f({}, readFile(kPdExampleSettings));
    ui::MainWindow& w = *f.window;
    QVERIFY(f.show());
    f.answers = {kPdExampleBooks};
    w.command(QStringLiteral("act_Importuj"))->trigger();
    QVERIFY2(f.prompter.entries.empty(), qPrintable(f.prompter.last()));
    // Counts afresh at each call, in the order counterparties, ZOiS, journal, postings. The import
    // below takes {4, 21, 9, 20} to {4, 33, 50, 294}: the first number stays because the
    // counterparties are kept.
    const auto counts = [&w] {
        return QList<int>{rows(w, "grid_KON"), rows(w, "grid_ZOiS"), rows(w, "dbg_DZ"), rows(w, "dbg_KZ")};
    };
    const QList<int> imported = counts();
    QCOMPARE(imported, (QList<int>{4, 21, 9, 20}));
    const QString name = w.workspace().controlText(QStringLiteral("ed_PelnaNazwa"));
    // Taken before any JPK_KR(1) import, so it can be compared with the values after the good one.
    const QStringList pdOwn = pdOnlyValues(w.workspace());

    Workspace kr1;
    const QString kr1File = exampleKr1File(f.dir.path(), kr1);
    QVERIFY(!kr1File.isEmpty());
    const QByteArray whole = readFile(kr1File);
    const QString broken = f.dir.filePath(QStringLiteral("JPK_KR_ucięty.xml"));
    {
        QFile file(broken);
        // Half the bytes leave the root element without its closing tag, so the XML is certain to
        // be malformed.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(whole.left(whole.size() / 2)) > 0);
    }
    // A file and the opening words of its refusal. Matching the start alone leaves the parser's
    // details of the broken file open.
    struct Refused
    {
        QString file;
        QString said;
    };
    const std::vector<Refused> refused{
        {kPdSample, QStringLiteral("Plik %1 jest plikiem JPK_KR_PD(1), a polecenie „Importuj z pliku JPK_KR(1)…” "
                                   "wczytuje plik JPK_KR(1) - nic nie wczytano.")
                        .arg(QDir::toNativeSeparators(kPdSample))},
        {broken, QStringLiteral("Błąd wczytania pliku XML")},
    };
    for (const Refused& r : refused) {
        // Cleared in each round, so a message from the previous file cannot pass for this one's.
        f.prompter.entries.clear();
        f.answers = {r.file};
        w.command(QStringLiteral("act_ImportujZJpkKr1"))->trigger();
        QVERIFY2(f.prompter.last().startsWith(r.said), qPrintable(f.prompter.last()));
        // Checked after each refusal: a file that fails halfway must not leave some tables
        // replaced and others not.
        QCOMPARE(counts(), imported);
        QCOMPARE(w.workspace().controlText(QStringLiteral("ed_PelnaNazwa")), name);
    }

    f.prompter.entries.clear();
    f.answers = {kr1File};
    w.command(QStringLiteral("act_ImportujZJpkKr1"))->trigger();
    QCOMPARE(f.requests.back().filter, QStringLiteral("Pliki JPK*.XML|*JPK*.XML|Pliki XML|*.XML"));
    QCOMPARE(counts(), (QList<int>{4, 33, 50, 294}));
    QCOMPARE(w.workspace().controlText(QStringLiteral("ed_PelnaNazwa")), kr1.controlText(QStringLiteral("ed_PelnaNazwa")));
    QCOMPARE(pdOnlyValues(w.workspace()), pdOwn);
    // The entry in focus shows the postings read for it, not those of the tables before.
    const LedgerTable& entries = w.workspace().dziennik();
    const LedgerTable& postings = w.workspace().kontoZapis();
    const QString entry = entries.string(0, entries.fieldIndex(u"D_1"));
    // Finds the entry's postings by walking the whole table, independently of the way the view
    // finds them.
    std::vector<qsizetype> expected;
    for (qsizetype r = 0; r < postings.rowCount(); ++r)
        if (postings.string(r, postings.fieldIndex(u"D_1")) == entry)
            expected.push_back(r);
    // Without this, an empty detail view would match an empty expectation and the comparison would
    // prove nothing.
    QVERIFY(!expected.empty());
    QTableView* journal = w.ledgerTab(QStringLiteral("dbg_DZ"))->grid();
    // Going to row 1 first makes the return to row 0 a real change of the current index, since Qt
    // signals nothing when the index set is already current.
    journal->setCurrentIndex(journal->model()->index(1, 0));
    journal->setCurrentIndex(journal->model()->index(0, 0));
    auto* detail = w.findChild<ui::NestedRowsView*>();
    QVERIFY(detail);
    // The model's rows are row numbers in the postings table, so this compares which postings are
    // shown and in what order.
    QCOMPARE(detail->model()->rows(), expected);
}

// The program's host: the window on the new configuration takes the old one's place, and it is
// the one that writes its settings at close.
void NewConfigurationTest::hostPutsTheNewWindowInTheOldOnesPlace()
{
    QTemporaryDir dir;
    const QString kr1Path = dir.filePath(QStringLiteral("JPK_KR1_Ustawienia.ini"));
    // Works on a copy, because the windows write their settings and the example must stay as it
    // is.
    QVERIFY(QFile::copy(kKr1ExampleSettings, kr1Path));
    RecordingPrompter prompter;
    // The host makes its windows through this function, so the second one gets the same prompter
    // and namer as the first. The prompter is declared before the host and therefore outlives it
    // and the windows it holds.
    ui::WindowHost host([&prompter](const CommandLine& cl, const QString& path) {
        auto w = std::make_unique<ui::MainWindow>(cl, path, &prompter);
        w->setConfigurationNamer([](const QString&) { return std::optional<QString>(QStringLiteral("ROCZNY")); });
        return w;
    });
    host.open(CommandLine{}, kr1Path);
    // A QPointer turns null when the window is destroyed, so its end can be observed without
    // touching a dangling pointer.
    const QPointer<ui::MainWindow> first = host.window();
    QVERIFY(QTest::qWaitForWindowExposed(first.data()));
    first->command(QStringLiteral("act_NowaKonfiguracjaPD"))->trigger();
    // Keeps the event loop running until the old window is gone, as it need not be destroyed by
    // the time trigger() returns. The host is asked for its window after that.
    QTRY_VERIFY(first.isNull());
    ui::MainWindow* second = host.window();
    QVERIFY(second && second->isVisible());
    QCOMPARE(second->windowTitle(), QStringLiteral("Tabulo JPK_KR_PD(1).XML"));
    const QString pdPath = dir.filePath(QStringLiteral("JPK_KR1_ConfigROCZNY.ini"));
    QCOMPARE(second->settings().path(), pdPath);
    second->workspace().setControlText(QStringLiteral("ed_Gmina"), QStringLiteral("Po zamknięciu"));
    QVERIFY(second->close());
    QVERIFY(!second->settingsLost());
    // The value has a letter outside ASCII, so the bytes are decoded as UTF-8 before the search.
    QVERIFY(QString::fromUtf8(readFile(pdPath)).contains(QStringLiteral("ed_Gmina_Text=Po zamknięciu")));
    // Checked last, so it covers both windows from opening to close.
    QVERIFY2(prompter.entries.empty(), qPrintable(prompter.last()));
}

#include "test_newconfiguration.moc"
TABULO_UI_TEST(NewConfigurationTest)
