/*
 * Builds the main window around one workspace and connects its pages, menus and tool bar to it.
 * The constructor makes the actions first, then the menus and pages that look them up by name,
 * then loads the settings; the stored page, column layouts and window position wait for the first
 * show. Commands come from a table chosen by the document, and those that work on the tables for
 * long go through runLong, which blocks other commands, refreshes the pages afterwards and carries
 * out a close asked for meanwhile. On closing, the window state goes back into the workspace and
 * from there into the settings file, unless this window may not write it.
 */
#include "mainwindow.h"

#include "sectionview.h"
#include "binder.h"
#include "checks/bookchecks.h"
#include "checkstab.h"
#include "configtabs.h"
#include "core/documentfile.h"
#include "core/error.h"
#include "core/ledgercommands.h"
#include "core/session.h"
#include "downloadwindow.h"
#include "guiprogress.h"
#include "guiprompter.h"
#include "headertab.h"
#include "icons.h"
#include "import/clientapp.h"
#include "import/importdriver.h"
#include "import/mappingsession.h"
#include "jpk/jpktemplate.h"
#include "jpk/pdconvert.h"
#include "jpk/reader.h"
#include "jpk/writer.h"
#include "ledgermodel.h"
#include "markers/markertable.h"
#include "ledgertab.h"
#include "mappinggrid.h"
#include "markerstab.h"
#include "pagecontrol.h"
#include "postingsdetail.h"
#include "schema/schemaview.h"
#include "schema/validator.h"
#include "validatorwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <new>
#include <utility>

namespace tabulo::ui {

namespace {

// With no screen present the result is an invalid size, so callers need no null check. The same
// size is used for restoring in activate and for saving in storeSettings, which keeps both on the
// same desktop's values.
QSize desktopSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize();
}

// The configuration tabs that "zasłoń zakładki konfiguracji" hides.
const QStringList& configTabs()
{
    static const QStringList tabs{"ts_Konfigurator", "ts_imp_ZOiS", "ts_imp_DZ", "ts_Imp_KZ", "ts_Help", "ts_Config"};
    return tabs;
}

// In these filters captions and patterns alternate, separated by "|", and the patterns of one
// entry are separated by ";". The import filter thus has two entries: TXT or CSV files, and all
// files.
const QString kImportFilter = QStringLiteral("Tekstowe pliki importu [TXT,CSV]|*.TXT;*.CSV|Wszystkie pliki [*.*]|*.*");
const QString kJpkFilter = QStringLiteral("Pliki JPK*.XML|*JPK*.XML|Pliki XML|*.XML");

// The field descriptions of a document other than JPK_KR(1): its schema as the program carries it.
bool builtInSchemaView(const DocumentSpec& doc, Prompter& prompter, QString& view)
{
    // An unknown schema location gives a null pointer and from it a null byte array, so the one
    // isNull test below covers both that case and a schema that returns null bytes. In either case
    // view stays as the caller passed it.
    const schema::OfficialSchema* builtIn = schema::officialSchemaAt(QString::fromLatin1(doc.schemaLocation));
    const QByteArray bytes = builtIn ? builtIn->builtInBytes() : QByteArray();
    if (bytes.isNull()) {
        prompter.error(QStringLiteral("Brak wbudowanego schematu %1").arg(QString::fromLatin1(doc.name)));
        return false;
    }
    const schema::FormattedXml formatted = schema::formatXmlText(QString::fromUtf8(bytes));
    // The text is handed over even when formatting reports a failure; only the return value tells
    // the caller whether the load counts as done.
    view = formatted.text;
    return formatted.ok;
}

// "JPK_KR(1)" -> "JPK_KR(1).XML", the file the window makes.
QString documentFileName(const DocumentSpec& doc) { return QString::fromLatin1(doc.name) + QStringLiteral(".XML"); }

} // namespace

QString documentCaption(const DocumentSpec& doc) { return QStringLiteral("Tabulo ") + documentFileName(doc); }

// The document is settled in the initializer list, from the settings file, because the title,
// commands, pages and captions built in the body all depend on it. It is compared by address
// throughout, so a DocumentSpec must not be copied for such a test. A prompter passed in is not
// owned and must outlive the window; with null the window makes and owns one.
MainWindow::MainWindow(const CommandLine& commandLine, const QString& settingsPath, Prompter* prompter,
                       QWidget* parent)
    : QMainWindow(parent), m_cl(commandLine), m_ws(settingsFileDocument(settingsPath))
{
    setObjectName(QStringLiteral("Form_ImportJPK_KR1"));
    setWindowTitle(documentCaption(m_ws.document()));
    if (!prompter) {
        m_ownPrompter = std::make_unique<GuiPrompter>(this);
        prompter = m_ownPrompter.get();
    }
    m_prompter = prompter;
    m_chooser = [this](const FileRequest& r) { return showFileDialog(this, r); };
    m_namer = [this](const QString& folder) { return NewConfigurationDialog::ask(this, folder); };
    m_validation.settingsFile = schema::validatorSettingsPath();
    setMinimumSize(855, 600);
    resize(1005, 549); // the minimum (outer) height is larger and wins

    // The order matters: the menus, tool bar and pages take their actions from m_actions, which
    // createActions fills. An action looked up earlier would come back as null.
    createActions();
    createMenusAndToolBar();
    createPages();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(m_status, 1);

    // Creation: defaults, the settings restored, the mapping tables loaded, the output name completed.
    // Claimed before it is read: of two programs on one file only the first writes it at close.
    if (m_settings.claim(settingsPath) == SettingsFile::Claim::InUse)
        m_startProblems.append(settingsInUseMessage(settingsPath));
    loadSession(m_ws, m_settings, m_cl, settingsPath, false, &m_startProblems);
    // Writing this window's values over another document's settings would spoil them.
    if (const DocumentSpec& held = settingsDocument(m_settings.ini); &held != &m_ws.document()) {
        // This flag holds for the life of the window: storeSettings still collects the values into
        // the workspace but leaves the file on disk alone.
        m_otherDocument = true;
        m_startProblems.append(QStringLiteral("Plik ustawień %1 zawiera ustawienia %2, a okno obsługuje %3 - plik "
                                              "nie zostanie zapisany.")
                                   .arg(QDir::toNativeSeparators(settingsPath), QString::fromLatin1(held.name),
                                        QString::fromLatin1(m_ws.document().name)));
    }
    // Put in front of the other problems, so that activate reports an unusable settings file
    // before anything that may follow from it.
    if (!m_settings.fault().isEmpty())
        m_startProblems.prepend(QStringLiteral("Plik ustawień %1 nie nadaje się do użycia: %2 - obowiązują "
                                               "ustawienia domyślne, a plik nie zostanie zapisany.")
                                    .arg(QDir::toNativeSeparators(settingsPath), m_settings.fault()));
    if (m_cl.hasCnf)
        if (auto* l = findChild<QLabel*>(QStringLiteral("Label_cnf")))
            l->setText(QStringLiteral("wywołano konfigurację -cnf:") + m_cl.cnf);
    m_status->setText(statusLine());
    m_memoXsd->setPlainText(&m_ws.document() == &jpkKr1()
                                ? schema::schemaViewPlaceholder(dataDir())
                                : QStringLiteral("Wczytaj opis pól ze schematu %1")
                                      .arg(QString::fromLatin1(m_ws.document().name)));
    showWorkspace();
}

// Clearing the focus first lets an open editor commit while the workspace and all pages still
// exist. Deleting the page control then also takes it off the window's child list, so the base
// class does not destroy it a second time.
MainWindow::~MainWindow()
{
    // The pages read and write the workspace, a member that is gone before the base class
    // destroys its children: an open cell editor would otherwise commit into freed tables.
    // The focus leaves first, while every page is whole.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    delete m_pages;
}

QString MainWindow::statusLine() const
{
    // A window on another document than JPK_KR(1) says which one it works on.
    if (&m_ws.document() == &jpkKr1())
        return m_ws.statusText();
    return m_ws.statusText() + documentCaption(m_ws.document());
}

// Finds a tab by the object name of its grid, not of the page. The match is exact, and the result
// is null when no grid has that name.
LedgerTab* MainWindow::ledgerTab(const QString& gridName) const
{
    for (LedgerTab* t : m_ledgerTabs)
        if (t->grid()->objectName() == gridName)
            return t;
    return nullptr;
}

// One table drives the actions, both menus, the tool bar and the header page's buttons, in table
// order. Both tables are built at the first call and live until the program ends; createActions
// keeps references to their entries, so they must stay where they are. Every document other than
// the PD one gets the JPK_KR(1) table.
const std::vector<CommandDef>& MainWindow::commands(const DocumentSpec& doc)
{
    using W = MainWindow;
    using Import = bool (*)(Workspace&, Prompter&, Progress&, const QString&);
    // Being static, the pointer can be used in the lambda below without a capture. Its declared
    // type also settles which signature of the function is meant.
    static const Import importAll = &ImportujWszystko;
    const auto make = [](const DocumentSpec& described) {
        // The numbers in plik, toolBar and header are group numbers: 0 means the command has no
        // place there, and in the menu and tool bar a change of number from one placed command to
        // the next draws a separator. Commands with a section have no run function, because
        // runSectionCommand carries them out. The enabled and visible values hold only until a
        // rule of the same name overrides them in updateActions.
        std::vector<CommandDef> d{
            {.name = "act_Importuj", .caption = "Importuj &wszystkie dane", .shortcut = QKeySequence(Qt::Key_F5),
             .image = "import", .enabled = true, .visible = true,
             .run = [](W& w) { w.importWith("...", std::nullopt, importAll); }, .plik = 1, .toolBar = 1, .header = 1},
            {.name = "act_ImportujZAplikacji", .caption = "Importuj z aplikacji", .shortcut = {}, .image = nullptr,
             .enabled = true, .visible = false, .run = [](W& w) { w.importFromApplication(); }, .header = 1},
            {.name = "Act_ImportNaglowek", .caption = "Importuj &Naglowek", .shortcut = {}, .image = "import-header",
             .enabled = false, .visible = true,
             .run = [](W& w) { w.importWith("NAGŁÓWEK", MappingTable::NAG, &ImportujNaglowek); }, .plik = 1,
             .toolBar = 2, .header = 2},
        };
        // Each section's import from a file of its own.
        for (const SectionSpec& s : described.sections)
            d.push_back({.name = sectionView(s.mapping).importAction, .caption = sectionView(s.mapping).importCaption,
                         .shortcut = {}, .image = sectionView(s.mapping).importImage,
                         .enabled = false, .visible = true, .run = nullptr, .plik = 1, .toolBar = 2, .header = 2,
                         .section = &s, .onSection = CommandDef::OnSection::Import});
        d.insert(d.end(), {
            {.name = "act_LoadFromJPK", .caption = "Załaduj dane z pliku JPK_XML",
             .shortcut = QKeySequence(Qt::CTRL | Qt::Key_R), .image = "load", .enabled = true, .visible = true,
             .run = [](W& w) { w.loadFromJpk(); }, .plik = 1},
        });
        // The PD tables come from a JPK_KR(1) file; a PD configuration from JPK_KR(1) settings.
        if (&described == &jpkKrPd())
            d.push_back({.name = "act_ImportujZJpkKr1", .caption = "Importuj z pliku JPK_KR(1)…", .shortcut = {},
                         .image = nullptr, .enabled = true, .visible = true,
                         .run = [](W& w) { w.importFromJpkKr1(); }, .plik = 1});
        d.insert(d.end(), {
            {.name = "act_SprawdzPlikJPK", .caption = "Weryfikuj gotowy JPK-KR(1).XML", .shortcut = {},
             .image = "verify", .enabled = true, .visible = true, .run = [](W& w) { w.verifyFile(); }, .plik = 1},
            {.name = "act_SprawdzKsiegi", .caption = "Sprawdź księgi", .shortcut = QKeySequence(Qt::Key_F8),
             .image = "check-books", .enabled = true, .visible = true, .run = [](W& w) { w.checkBooks(); },
             .plik = 1, .toolBar = 3},
            {.name = "act_Generuj_JPK", .caption = "Generuj &JPK", .shortcut = QKeySequence(Qt::Key_F7),
             .image = "generate", .enabled = true, .visible = true, .run = [](W& w) { w.generate(); }, .plik = 2,
             .toolBar = 3, .header = 1},
        });
        // Emptying each section's table (from its grid's bar).
        for (const SectionSpec& s : described.sections)
            d.push_back({.name = sectionView(s.mapping).eraseAction, .caption = sectionView(s.mapping).eraseCaption,
                         .shortcut = {}, .image = nullptr,
                         .enabled = true, .visible = true, .run = nullptr, .section = &s,
                         .onSection = CommandDef::OnSection::Erase});
        d.insert(d.end(), {
            {.name = "act_SumaWgPola", .caption = "Suma wg kolumny.", .shortcut = {}, .image = nullptr,
             .enabled = true, .visible = true, .run = [](W& w) { w.sumColumn(); }},
            {.name = "act_About", .caption = "o Programie", .shortcut = {}, .image = "about", .enabled = true,
             .visible = true, .run = [](W& w) { w.about(); }, .program = true},
        });
        // Group 4 stands before the exit command's group 3. This works because placeCommands looks
        // only for a change of group, not for rising numbers.
        if (&described == &jpkKr1())
            d.push_back({.name = "act_NowaKonfiguracjaPD", .caption = "Nowa konfiguracja JPK_KR_PD…", .shortcut = {},
                         .image = nullptr, .enabled = true, .visible = true,
                         .run = [](W& w) { w.newPdConfiguration(); }, .plik = 4});
        d.insert(d.end(), {
            {.name = "Act_Koniec", .caption = "Zakończ pracę", .shortcut = QKeySequence(Qt::CTRL | Qt::Key_F10),
             .image = "exit", .enabled = true, .visible = true, .run = [](W& w) { w.close(); }, .plik = 3,
             .program = true},
        });
        return d;
    };
    static const std::vector<CommandDef> kr1 = make(jpkKr1());
    static const std::vector<CommandDef> pd = make(jpkKrPd());
    return &doc == &jpkKrPd() ? pd : kr1;
}

void MainWindow::createActions()
{
    // The entry must be taken by reference: the section commands below capture it by address and
    // use it long after the loop has ended.
    for (const CommandDef& d : commands(m_ws.document())) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setShortcut(d.shortcut);
        a->setEnabled(d.enabled);
        a->setVisible(d.visible);
        // The icon is looked up by the object name, so the name has to be set before this line.
        a->setIcon(commandIcon(a->objectName()));
        addAction(a); // shortcuts work from every tab
        m_actions.insert(a->objectName(), a);
        // A section entry has no run function to call, so it is passed whole to runSectionCommand.
        // For the others the function is copied into the connection and called with this window.
        if (d.section)
            connect(a, &QAction::triggered, this, [this, &d] { runSectionCommand(d); });
        else
            connect(a, &QAction::triggered, this, [this, run = d.run] { run(*this); });
    }
}

// Reached only for entries with a section, hence the dereference without a test. Every section of
// the document has its ledger tab from createPages, so the lookup for erasing finds one. Whatever
// is not an erase is handled as an import of the section from a file the user picks.
void MainWindow::runSectionCommand(const CommandDef& command)
{
    const SectionSpec& s = *command.section;
    if (command.onSection == CommandDef::OnSection::Erase) {
        eraseTable(ledgerTabOf(s.mapping));
        return;
    }
    importCommand(QString::fromUtf8(sectionView(s.mapping).importTitle), s.mapping, [this, t = s.mapping](const QString& f) {
        return ImportujBlok(m_ws, *m_prompter, *m_progress, t, f);
    });
}

// Compares the addresses of the tables, so it relies on the workspace returning the same table
// object for a section each time. During createPages it finds only the tabs added so far.
LedgerTab* MainWindow::ledgerTabOf(MappingTable t) const
{
    for (LedgerTab* tab : m_ledgerTabs)
        if (&tab->table() == &m_ws.ledger(t))
            return tab;
    return nullptr;
}

// Adapts a plain import function to importCommand by binding this window's workspace, prompter and
// progress. Without a block the import concerns all of them, and every mapping preview then shows
// the chosen file.
void MainWindow::importWith(const char* word, std::optional<MappingTable> block,
                            bool (*run)(Workspace&, Prompter&, Progress&, const QString&))
{
    importCommand(QString::fromUtf8(word), block,
                  [this, run](const QString& f) { return run(m_ws, *m_prompter, *m_progress, f); });
}

namespace {

// Adds the commands of one place in table order, with a separator where the group changes.
template<typename Add>
void placeCommands(const DocumentSpec& doc, const QHash<QString, QAction*>& actions, int CommandDef::*place,
                   Add add, const std::function<void()>& separate)
{
    // Zero stands for "nothing placed yet", which keeps a separator from opening the list. In the
    // JPK_KR(1) File menu the groups run 1 several times, then 2, 4 and 3, so separators come
    // before the generate, new configuration and exit commands: three in all.
    int group = 0;
    for (const CommandDef& d : MainWindow::commands(doc)) {
        // The member pointer chooses the column of the table, so the same loop serves the File
        // menu and the tool bar.
        const int g = d.*place;
        if (g == 0)
            continue;
        if (group != 0 && g != group)
            separate();
        group = g;
        add(actions.value(QString::fromLatin1(d.name)));
    }
}

} // namespace

void MainWindow::createMenusAndToolBar()
{
    QMenu* plik = menuBar()->addMenu(QStringLiteral("Plik"));
    plik->setObjectName(QStringLiteral("mi_Plik"));
    placeCommands(m_ws.document(), m_actions, &CommandDef::plik, [plik](QAction* a) { plik->addAction(a); },
                  [plik] { plik->addSeparator(); });
    QMenu* program = menuBar()->addMenu(QStringLiteral("Program"));
    program->setObjectName(QStringLiteral("mi_Program"));
    // This menu goes by a plain flag and has no groups, so no separators are drawn. The exit
    // command carries the flag as well as a File group and appears in both menus.
    for (const CommandDef& d : commands(m_ws.document()))
        if (d.program)
            program->addAction(m_actions.value(QString::fromLatin1(d.name)));

    QToolBar* bar = addToolBar(QStringLiteral("Pasek narzędzi"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setFixedHeight(33);
    // Qt offers this action in the main window's context menu; disabled, it cannot be used to hide
    // the tool bar, which also holds the progress gauge.
    bar->toggleViewAction()->setEnabled(false);
    placeCommands(m_ws.document(), m_actions, &CommandDef::toolBar, [bar](QAction* a) { bar->addAction(a); },
                  [bar] { bar->addSeparator(); });
    bar->addSeparator();
    m_gauge = new QProgressBar(bar);
    m_gauge->setObjectName(QStringLiteral("Gauge_JPK"));
    m_gauge->setFixedSize(349, 22);
    m_gauge->setTextVisible(false);
    m_gauge->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #8f8f8f; background: white; }"
                                          "QProgressBar::chunk { background: lime; }"));
    // A widget in a tool bar is shown and hidden through the action that addWidget returns, not by
    // its own setVisible. That is why the progress object made below is given both the gauge and
    // the action.
    m_gaugeAction = bar->addWidget(m_gauge);
    m_gaugeAction->setVisible(false);
    m_progress = std::make_unique<GuiProgress>(m_gauge, m_gaugeAction);
}

// Pages get their place by the order of the addPage calls: header, one ledger per section,
// markers, then the configuration pages and the field help. Moving a call moves the tab.
void MainWindow::createPages()
{
    m_pages = new PageControl(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    setCentralWidget(m_pages);

    QList<std::pair<QAction*, int>> buttons;
    for (const CommandDef& d : commands(m_ws.document()))
        if (d.header != 0)
            buttons.append({m_actions.value(QString::fromLatin1(d.name)), d.header});
    m_header = new HeaderTab(m_ws, *m_prompter, buttons, [this](const FileRequest& r) { return chooseFile(r); });
    m_pages->addPage(m_header, QStringLiteral("Naglowek, Podmiot"));

    const auto a = [this](const char* name) { return m_actions.value(QString::fromLatin1(name)); };
    // The one sum action is shared by all ledger tabs, so it cannot tell which grid is meant;
    // sumColumn finds that out from the focus.
    QAction* sum = a("act_SumaWgPola");
    for (const SectionSpec& s : m_ws.document().sections) {
        // Only fields with a positive gridWidth are listed. A field left out here gets no default
        // width from the document.
        QHash<QString, int> widths;
        for (const FieldSpec& f : s.fields)
            if (f.gridWidth > 0)
                widths.insert(QString::fromLatin1(f.name), f.gridWidth);
        const SectionView& view = sectionView(s.mapping);
        auto* tab = new LedgerTab(m_ws.ledger(s.mapping), gridName(s.mapping), *m_prompter, a(view.importAction),
                                  a(view.eraseAction), sum, widths);
        tab->setObjectName(ledgerPageName(s.mapping));
        // The texts of a view are C strings, and the dereference tests the first character: an
        // empty string means no tool tip. The pointer itself must not be null. The control sum
        // captions below are tested the same way, so a control with an empty caption gets no
        // button.
        if (*view.tabToolTip)
            tab->setToolTip(QString::fromUtf8(view.tabToolTip));
        // A button per control sum: the grid's sum of the summed field.
        for (const ControlSpec& c : s.controls)
            if (*sumButtonCaption(c.element))
                connect(tab->addBarButton(QStringLiteral("b_") + QString::fromLatin1(c.element),
                                          QString::fromUtf8(sumButtonCaption(c.element))),
                        &QPushButton::clicked, this,
                        [this, tab, field = QString::fromLatin1(c.field)] { sumField(tab, field); });
        // The document's control sums over this section likewise, titled by the summed field.
        for (const DocumentControlSpec& c : m_ws.document().controls)
            if (c.section == s.mapping && c.kind == ControlSum::Sum)
                if (const FieldSpec* summed = s.field(QString::fromLatin1(c.field)))
                    connect(tab->addBarButton(QStringLiteral("b_") + QString::fromLatin1(c.element),
                                              QStringLiteral("Ʃ ") + QString::fromUtf8(summed->label)),
                            &QPushButton::clicked, this,
                            [this, tab, field = QString::fromLatin1(c.field)] { sumField(tab, field); });
        m_pages->addPage(tab, QString::fromUtf8(view.tabCaption));
        m_ledgerTabs.push_back(tab);
    }
    // Nested rows (the postings of a journal entry) also show under their parent's grid.
    for (const SectionSpec& s : m_ws.document().sections) {
        // A section counts as nested only if it names both a parent and a joining field; otherwise
        // the pointer stays null and the section is skipped. This is a second loop because the
        // tabs of parent and child must both exist before they can be joined.
        const SectionSpec* parent = *s.parentSection && *s.joinField ? m_ws.document().sectionByRow(
                                                                           QString::fromLatin1(s.parentSection))
                                                                     : nullptr;
        if (!parent)
            continue;
        LedgerTab* parentTab = ledgerTabOf(parent->mapping);
        LedgerTab* childTab = ledgerTabOf(s.mapping);
        parentTab->addBelowGrid(new NestedRowsView(parentTab->grid(), *parentTab->model(), s, *childTab->model()));
    }
    // Documents with an empty marker table key get no marker page, so m_markersTab stays null and
    // every use of it has to test for that.
    if (*m_ws.document().markerTableKey) {
        m_markersTab = new MarkersTab(m_ws, *m_prompter, [this](const FileRequest& r) { return chooseFile(r); });
        m_markersTab->setObjectName(QStringLiteral("ts_Znaczniki"));
        m_pages->addPage(m_markersTab, QStringLiteral("Znaczniki kont"));
    }

    // The configuration pages (configtabs.h), with the hidden ts_XML in its designed place.
    const FileChooser chooser = [this](const FileRequest& r) { return chooseFile(r); };
    // Adds the page at once, while it is still empty, so its place among the tabs is fixed by when
    // this is called and not by when its contents are filled in.
    const auto placeholder = [this](const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        m_pages->addPage(w, caption);
        return w;
    };
    const DocumentSpec& doc = m_ws.document();
    const auto caption = [&doc](MappingTable t) { return QString::fromUtf8(doc.mappingTable(t).tabCaption); };
    m_pages->addPage(createHeaderImportPage(m_ws, *m_prompter, chooser), caption(MappingTable::NAG));
    for (const SectionSpec& s : doc.sections) {
        // The template's page, hidden, stands before the last section's page.
        if (&s == &doc.sections.back()) {
            // The section is recognised by its address in the list, which works because the loop
            // takes the sections by reference. The page starts hidden, and activate decides
            // whether it is shown.
            auto* xml = placeholder("ts_XML", QStringLiteral("ts_XML"));
            auto* xmlLayout = new QVBoxLayout(xml);
            xmlLayout->addWidget(new QLabel(QStringLiteral("Schemat-JPK_VAT(1)"), xml));
            auto* memoJpk = new QPlainTextEdit(jpk::templateText(m_ws.document()), xml);
            memoJpk->setObjectName(QStringLiteral("Memo_JPK"));
            memoJpk->setReadOnly(true);
            memoJpk->setLineWrapMode(QPlainTextEdit::NoWrap);
            xmlLayout->addWidget(memoJpk, 1);
            m_pages->setPageVisible(QStringLiteral("ts_XML"), false);
        }
        QWidget* page = createSectionImportPage(m_ws, s.mapping, *m_prompter, chooser);
        if (auto* grid = page->findChild<MappingGrid*>())
            addDefaultMappingNote(page, *grid, m_ws);
        m_pages->addPage(page, caption(s.mapping));
    }
    // The page gets a function and not the file name itself, so it sees the file imported last at
    // the moment it asks, not the empty name of this moment.
    m_pages->addPage(createImportFilePage(m_ws, *m_prompter, chooser, [this] { return m_lastImportFile; }),
                     caption(MappingTable::DEF));
    // Collected once, after the last page with a mapping grid has been added. A page added later
    // would be left out of refreshing and previews, which both go through this list.
    m_mappingGrids = m_pages->findChildren<MappingGrid*>();

    auto* help = placeholder("ts_Help", QStringLiteral("Opis pól:"));
    auto* helpLayout = new QVBoxLayout(help);
    auto* helpBar = new QHBoxLayout;
    auto* helpTitle = new QLabel(QStringLiteral("Opis pól wg pliku XSD:"), help);
    helpTitle->setObjectName(QStringLiteral("Label10"));
    QFont bold = helpTitle->font();
    bold.setBold(true);
    helpTitle->setFont(bold);
    auto* loadXsd = new QPushButton(QStringLiteral("Wczytaj ..."), help);
    loadXsd->setObjectName(QStringLiteral("b_LoadXSD"));
    auto* maxLen = new QPushButton(QStringLiteral("MaxLen"), help);
    maxLen->setObjectName(QStringLiteral("Button1"));
    helpBar->addWidget(helpTitle);
    helpBar->addWidget(loadXsd);
    helpBar->addWidget(maxLen);
    helpBar->addStretch(1);
    helpLayout->addLayout(helpBar);
    m_memoXsd = new QPlainTextEdit(help);
    m_memoXsd->setObjectName(QStringLiteral("MemoXSD"));
    m_memoXsd->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memoXsd->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    helpLayout->addWidget(m_memoXsd, 1);
    connect(maxLen, &QPushButton::clicked, this,
            [this] {
                // The null pointer covers documents without this section, for which the table must
                // not be asked for. The other three tables are taken without a test.
                const LedgerTable* kontrahent =
                    m_ws.document().section(MappingTable::KON) ? &m_ws.ledger(MappingTable::KON) : nullptr;
                m_prompter->message(lengthReport(m_ws.zois(), m_ws.dziennik(), m_ws.kontoZapis(), kontrahent));
            });
    connect(loadXsd, &QPushButton::clicked, this, [this, loadXsd] {
        // Starts from the text on display, because it is written back whatever the outcome: a load
        // that fails before changing it leaves the page as it was. The button disappears only
        // after a success, so a failed load can be tried again.
        QString view = m_memoXsd->toPlainText();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        DownloadWindowHost download(this);
        const bool ok = &m_ws.document() == &jpkKr1()
            ? schema::wczytajSchemat(dataDir(), jpk::templateText(), *m_prompter, view, download.observer())
            : builtInSchemaView(m_ws.document(), *m_prompter, view);
        QApplication::restoreOverrideCursor();
        m_memoXsd->setPlainText(view);
        loadXsd->setVisible(!ok);
    });

    // Every change of page lands in the workspace, including changes caused by hiding or showing
    // tabs. activate keeps the stored name aside for this reason.
    connect(m_pages, &PageControl::currentPageChanged, this, [this](const QString& name) { m_ws.activePage = name; });

    m_binder = new Binder(m_ws, this);
    m_binder->bind();
    connect(m_binder, &Binder::edited, this, [this](const QString& name) {
        // Remembers that the user has touched one of these two boxes. Nothing here clears the flag
        // again, so every later run of the rules knows of it.
        if (name == QLatin1String("chb_wyroznik") || name == QLatin1String("chb_zaslon"))
            m_wyroznikClicked = true;
        // The prefixes pick out radio buttons and check boxes. Only they lead to a new run of the
        // rules; text typed into other controls does not, which spares a pass over all rules for
        // each key.
        if (name.startsWith(QLatin1String("rb_")) || name.startsWith(QLatin1String("chb_")))
            applyRules();
        // A block's source or first-line option changed beside its preview: read it anew. (Not per
        // key typed into a marker: the preview reads the marker again when its tab is shown.)
        if (name.startsWith(QLatin1String("rb_")) || name.startsWith(QLatin1String("chb_")))
            for (MappingGrid* g : std::as_const(m_mappingGrids))
                if (g->isVisible())
                    g->reloadPreview();
    });
}

// Brings all pages in line with the workspace. It is called after loading, at the first show and
// at the end of each long command, so code that changes the workspace inside runLong need not
// refresh the pages itself.
void MainWindow::showWorkspace()
{
    for (MappingGrid* g : std::as_const(m_mappingGrids))
        g->refresh();
    applyRules(); // it shows the values too
    m_header->showAddressForm();
    if (m_markersTab && m_markersTab->isVisible())
        m_markersTab->refresh();
}

// Rules are keyed by object name, and a name may belong to an action or to a widget. Those of
// actions are passed over in the loop because updateActions must combine them with the busy state;
// a name that no widget has is ignored.
void MainWindow::applyRules()
{
    m_rules = applyEnablingRules(m_ws, m_wyroznikClicked);
    // The values after the rules: hiding the client-application group may clear its check box.
    m_binder->push();
    for (auto it = m_rules.cbegin(); it != m_rules.cend(); ++it) {
        if (m_actions.contains(it.key()))
            continue;
        if (auto* w = findChild<QWidget*>(it.key())) {
            w->setEnabled(it.value().enabled);
            w->setVisible(it.value().visible);
        }
    }
    updateActions();
}

// A rule takes precedence over the defaults in the command table, and the busy flag over both.
// With a rule that enables a command and m_busy set, the action is still disabled; when runLong
// ends it becomes usable again without the rules having to remember anything. Visibility does not
// depend on being busy.
void MainWindow::updateActions()
{
    for (const CommandDef& d : commands(m_ws.document())) {
        QAction* a = m_actions.value(QString::fromLatin1(d.name));
        const auto rule = m_rules.constFind(a->objectName());
        const bool enabled = rule != m_rules.cend() ? rule->enabled : d.enabled;
        a->setVisible(rule != m_rules.cend() ? rule->visible : d.visible);
        // The client application runs once at a time; other commands stay usable meanwhile.
        const bool waiting = m_clientLoop && a->objectName() == QLatin1String("act_ImportujZAplikacji");
        a->setEnabled(enabled && !m_busy && !waiting);
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window can be shown many times, for instance after having been hidden, but the stored
    // values may be applied only once, or they would undo what the user has changed since.
    if (!m_activated) {
        // Set before the call, because activate may open message boxes, whose event loop could
        // deliver another show event.
        m_activated = true;
        activate();
    }
}

void MainWindow::activate()
{
    // The first activation applies the stored values once more, then the tabs' visibility.
    const QString stored = m_ws.activePage;
    // Needs the desktop size, since some of the stored values belong to a particular desktop;
    // storeSettings passes the same size when it saves.
    restoreSettings(m_ws, m_settings.ini, desktopSize());
    showWorkspace();
    // The stored check box hides the configuration tabs unless the command line's k option is
    // given, which leaves them reachable.
    if (m_ws.controlChecked(QStringLiteral("chb_zaslon")) && !m_cl.k) {
        for (const QString& t : configTabs())
            m_pages->setPageVisible(t, false);
        m_pages->setPageVisible(QStringLiteral("ts_XML"), true);
    } else if (m_cl.xml) {
        m_pages->setPageVisible(QStringLiteral("ts_XML"), true);
    }
    // Each attempt is made only if the one before failed: the page now in the workspace, then the
    // name kept from before the restore, then the header page. The next line reads back the page
    // really on display, so the workspace never keeps the name of one that could not be opened.
    if (!m_pages->setCurrentPage(m_ws.activePage) && !m_pages->setCurrentPage(stored))
        m_pages->setCurrentPage(QStringLiteral("ts_Naglowek"));
    m_ws.activePage = m_pages->currentPageName();
    // A grid with nothing stored yields an empty list, which applyLayout takes as "change
    // nothing".
    for (LedgerTab* t : m_ledgerTabs)
        t->applyLayout(m_ws.gridLayouts.value(t->grid()->objectName()));
    applyPlacement();
    // What the settings held that could not be used, said once the window is there.
    for (const QString& problem : std::exchange(m_startProblems, {}))
        m_prompter->message(problem);
}

void MainWindow::applyMinimumSize()
{
    // The smallest size is meant for the outer window, frame included.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Qt's minimum applies to the inner area, so the frame is taken off. With a frame 16 wide and
    // 39 high the inner minimum becomes 839 by 561. Before the window has a frame the difference
    // is zero, which is why fitOuter calls this again later.
    setMinimumSize(855 - frame.width(), 600 - frame.height());
}

void MainWindow::applyPlacement()
{
    applyMinimumSize();
    const auto& p = m_ws.placement;
    // The text holds left, top, right and bottom, with right and bottom lying one past the last
    // pixel, as collectPlacement writes them. Anything but four parts, or a missing resolution,
    // leaves the window at its default place.
    const QStringList parts = p.normPos.split(u',');
    if (parts.size() != 4 || !p.pixelsPerInch)
        return;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Stored pixels mean something else at another resolution, so a position saved at 96 dots per
    // inch is not used on a screen with 120.
    if (!s || qRound(s->logicalDotsPerInch()) != *p.pixelsPerInch)
        return;
    // A part that is not a number reads as 0. The test below then drops any rectangle left without
    // width or height.
    const int l = parts[0].toInt(), t = parts[1].toInt(), r = parts[2].toInt(), b = parts[3].toInt();
    if (l >= r || t >= b)
        return;
    // Both corners must lie on a connected screen, or the window could open out of reach. The far
    // corner is one less because its edge is exclusive: for 0,0,1920,1080 the points tested are
    // 0,0 and 1919,1079.
    if (!QGuiApplication::screenAt(QPoint(l, t)) || !QGuiApplication::screenAt(QPoint(r - 1, b - 1)))
        return;
    fitOuter(QRect(l, t, r - l, b - t));
}

void MainWindow::fitOuter(const QRect& outer, int triesLeft)
{
    // The stored rectangle is the outer one: move() places the frame, resize() the inner area.
    const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Nothing is moved when the frame already stands right. Otherwise the margins come off the
    // size: an outer 1000 by 700 with margins of 8 at the left, right and bottom and 31 at the top
    // gives an inner 984 by 661. Without a native window the margins count as zero, and a later
    // try corrects the size.
    if (frameGeometry() != outer) {
        move(outer.topLeft());
        resize(outer.size() - QSize(m.left() + m.right(), m.top() + m.bottom()));
    }
    // A window manager frames the window only after it is shown and may place it on its own
    // meanwhile: check again for a while until the frame stands where it was stored.
    if (triesLeft > 0 && !QGuiApplication::platformName().startsWith(u"offscreen"))
        QTimer::singleShot(50, this, [this, outer, triesLeft] {
            // The frame may be known only now. The minimum is corrected before the next fit, since
            // one still computed without a frame could keep the window larger than the stored
            // rectangle.
            applyMinimumSize();
            fitOuter(outer, triesLeft - 1);
        });
}

void MainWindow::collectPlacement()
{
    auto& p = m_ws.placement;
    const QRect g = frameGeometry();
    // QRect::right() is the last pixel inside, so 1 is added to get the exclusive edge. A frame at
    // left 100 and 1000 wide has right() 1099 and is stored as 1100, from which applyPlacement
    // gets back 1100 - 100 = 1000.
    p.normPos = QStringLiteral("%1,%2,%3,%4").arg(g.left()).arg(g.top()).arg(g.right() + 1).arg(g.bottom() + 1);
    if (p.minMaxPos.isEmpty())
        p.minMaxPos = QStringLiteral("-1,-1,-1,-1");
    p.flags = 0;
    // Without a screen the resolution read earlier is kept.
    if (const QScreen* s = screen())
        p.pixelsPerInch = qRound(s->logicalDotsPerInch());
}

// Gathers the open page, the column layouts and the position into the workspace, then writes the
// settings. It works once and does nothing on later calls, because both newPdConfiguration and
// closeEvent come here; newPdConfiguration clears m_stored when a write has failed and the window
// stays open.
void MainWindow::storeSettings()
{
    if (m_stored)
        return;
    m_stored = true;
    // A window that was never shown has no position of its own, so the values read from the
    // settings are left standing.
    if (m_activated)
        collectPlacement();
    m_ws.activePage = m_pages->currentPageName();
    for (LedgerTab* t : m_ledgerTabs)
        m_ws.gridLayouts.insert(t->grid()->objectName(), t->layout());
    storeSession(m_ws, m_settings);
    saveSettings(m_ws, m_settings.ini, desktopSize()); // the placement keys of this desktop too
    QString reason;
    // The conditions are tested left to right, so save is not even tried for a file that holds
    // another document's settings or may not be written. Only a save that was tried and failed
    // sets m_settingsLost, which newPdConfiguration reads to decide whether to go on.
    if (!m_otherDocument && m_settings.writable() && !m_settings.save(&reason)) {
        m_settingsLost = true;
        m_prompter->error(QStringLiteral("Nie zapisano pliku ustawień %1\r%2")
                              .arg(QDir::toNativeSeparators(m_settings.path()), reason));
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close is only noted here. runLong calls close() again at its end, and that second event
    // passes this test because m_busy is false by then.
    if (m_busy) {
        // A long command is still filling the tables: close when it ends.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    // Closing ends the wait for the client application; the client itself goes on.
    if (m_clientLoop) {
        // Set before the loop is left, so that importFromApplication, which goes on once the wait
        // returns, does not start importing into a window that is closing.
        m_clientGivenUp = true;
        m_clientLoop->quit();
    }
    // A cell being edited is committed before the tables are written into the settings.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    storeSettings();
    event->accept();
}

// The one way to a file dialog from this window and its pages. Callers treat an empty result as a
// cancelled choice.
QString MainWindow::chooseFile(const FileRequest& request) { return m_chooser(request); }

// Runs a long command to its end before returning, so callers may pass lambdas that capture their
// locals by reference. With fillsTables the models are put into bulk mode around the work.
// Everything work throws must derive from std::exception, since only that is caught here and
// followed by the steps that undo the preparations.
void MainWindow::runLong(bool fillsTables, const std::function<void()>& work)
{
    // A second command is dropped without a message, and its work is not run. A caller that needs
    // the outcome has to note it from inside the work, as checkBooks does.
    if (m_busy)
        return;
    m_busy = true;
    updateActions();
    const std::vector<LedgerTab*>& tabs = m_ledgerTabs;
    for (LedgerTab* t : tabs) {
        // Each beginBulk needs its endBulk below. Both loops go over the same tabs and test the
        // same flag, and the catch between them keeps an exception from skipping the second one.
        if (fillsTables)
            t->model()->beginBulk();
        // Keeps the user from editing rows while the work is using the same tables.
        t->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        work();
    } catch (const std::exception& e) {
        m_prompter->error(dynamic_cast<const std::bad_alloc*>(&e) ? kOutOfMemory : QString::fromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
    for (LedgerTab* t : tabs) {
        if (fillsTables)
            t->model()->endBulk();
        t->setEnabled(true);
        t->refreshCount();
    }
    // Must come before showWorkspace, which ends in updateActions: with the flag still set, all
    // commands would stay disabled.
    m_busy = false;
    showWorkspace();
    if (m_closeRequested)
        close();
}

// Without a block every mapping grid shows the file, otherwise only the grid of that block. The
// name is remembered in both cases for the page of import file settings.
void MainWindow::previewImportFile(const QString& file, std::optional<MappingTable> block)
{
    m_lastImportFile = file;
    for (MappingGrid* g : std::as_const(m_mappingGrids))
        if (!block || g->table() == *block)
            g->setPreviewFile(file);
}

// The common course of all imports from a chosen file: ask, run, show the file in the previews.
// The word completes the title of the dialog. The busy test comes before the dialog, so the user
// is not asked for a file that could not be used.
void MainWindow::importCommand(const QString& word, std::optional<MappingTable> block,
                               const std::function<bool(const QString&)>& run)
{
    if (m_busy || importRunning())
        return;
    FileRequest r;
    r.title = QStringLiteral("Wskaż plik z danymi do importu ") + word;
    r.filter = kImportFilter;
    const QString file = chooseFile(r);
    if (file.isEmpty())
        return;
    runLong(true, [&] { run(file); });
    // The result of the import is not looked at: after a failed one the preview still shows the
    // file, next to the mapping settings that read it.
    previewImportFile(file, block);
}

void MainWindow::importFromApplication()
{
    if (m_busy || m_clientLoop || importRunning())
        return;
    if (const auto problem = checkClientInputs(m_ws)) {
        using Input = ClientInputProblem::Input;
        // Translates the input at fault into the control to correct and the page it is on. The end
        // date has its return after the switch, so every path gives a pair.
        const auto [control, page] = [&]() -> std::pair<QString, QString> {
            switch (problem->input) {
            case Input::Program:
                return {controlName(Setting::ClientProgram), QStringLiteral("ts_Config")};
            case Input::ExchangeFile:
                return {controlName(Setting::ExchangeFile), QStringLiteral("ts_Config")};
            case Input::DateFrom:
                return {headerBox(*m_ws.document().headerByElement(u"DataOd")), QStringLiteral("ts_Naglowek")};
            case Input::DateTo:
                break;
            }
            return {headerBox(*m_ws.document().headerByElement(u"DataDo")), QStringLiteral("ts_Naglowek")};
        }();
        // The configuration tabs may have been hidden by activate, so the page is shown before it
        // is opened and the control on it gets the focus.
        m_pages->setPageVisible(page, true);
        m_pages->setCurrentPage(page);
        if (auto* w = m_pages->findChild<QWidget*>(control))
            w->setFocus();
        QApplication::beep();
        m_prompter->message(problem->message);
        return;
    }
    // Cleared before each run, so that only a close during this wait can stop the import that
    // follows.
    m_clientGivenUp = false;
    // Does not return until the client has ended or the wait was given up, since waitForClient
    // runs its own event loop inside. The window stays usable meanwhile.
    const ClientImport run =
        runClientApplication(m_ws, *m_prompter, [this](QProcess& process) { waitForClient(process); });
    if (run == ClientImport::Ran && !m_clientGivenUp) {
        const QString exchange = m_ws.controlText(QStringLiteral("fn_Imp_PlikWymiany"));
        runLong(true, [&] { ImportujWszystko(m_ws, *m_prompter, *m_progress, exchange); });
        previewImportFile(exchange, std::nullopt);
    }
}

// The event loop lives on the stack, and m_clientLoop points to it only while this method runs. A
// non-null pointer therefore means "waiting": closeEvent uses it to end the wait, updateActions to
// disable the command and importFromApplication to refuse a second start.
void MainWindow::waitForClient(QProcess& process)
{
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    m_clientLoop = &loop;
    updateActions();
    statusBar()->showMessage(QStringLiteral("Trwa praca aplikacji klienta: %1").arg(process.program()));
    // A process that has already ended sends no further finished signal, so entering the loop then
    // would wait for something that does not come.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    statusBar()->clearMessage();
    m_clientLoop = nullptr;
    updateActions();
}

// Goes through three gates: the markers must be settled, doubtful amounts accepted by the user,
// and the output file named. The first two return from the work before anything is written. Rows
// are not filled here, so the models need no bulk mode.
void MainWindow::generate()
{
    bool unsettled = false;
    runLong(false, [this, &unsettled] {
        // Proposed markers are no decision: the file waits until the accountant confirms them.
        if (m_markersTab && !markers::settleMarkers(m_ws, *m_prompter, false)) {
            // Only noted here; the marker page is opened after runLong has ended and enabled
            // everything again.
            unsettled = true;
            return;
        }
        // Amounts rounded or not read on the way in are written only when the accountant says so.
        if (const ValueProblemList problems = valueProblems(m_ws, 15); problems.total > 0) {
            QString text = QStringLiteral("Kwoty zaokrąglone lub nieczytelne: %1\n\n").arg(problems.total) +
                           problems.lines.join(u'\n');
            // The total may be larger than the number of lines returned. With 20 problems and 15
            // lines the text ends by saying that 5 more follow.
            if (problems.total > problems.lines.size())
                text += QStringLiteral("\n(i dalsze: %1)").arg(problems.total - problems.lines.size());
            text += QStringLiteral("\n\nZapisz mimo błędów? Kwoty zaokrąglone trafią do pliku po zaokrągleniu, "
                                   "pola nieczytelne pozostaną puste.");
            if (!m_prompter->question(QStringLiteral("Zapisz mimo błędów"), text))
                return;
        }
        jpk::GenerateOptions options;
        // Given to the writer as a callback, so that the check of the file runs in a window of
        // this program with the validation settings kept here.
        options.verify = [this](const QString& file) {
            return verifyInWindow(this, file, *m_prompter, m_validation, m_ws.document());
        };
        // The request is passed on as a variable because its path may be changed while writing;
        // the path is read back from it afterwards.
        jpk::OutputRequest request = jpk::outputRequest(m_ws);
        const jpk::GenerateStatus status = jpk::writeDocument(m_ws, request, *m_prompter, *m_progress, options);
        // The header tab shows the name the rule gave the file.
        m_ws.setText(Setting::OutputFile, request.path);
        if (status == jpk::GenerateStatus::NoFileName) {
            m_pages->setCurrentPage(QStringLiteral("ts_Naglowek"));
            m_header->fileNameEdit()->setFocus();
        }
    });
    if (unsettled)
        m_pages->setCurrentPage(m_markersTab->objectName());
}

QString MainWindow::askJpkFile()
{
    FileRequest r;
    r.filter = kJpkFilter;
    return chooseFile(r);
}

// Replaces the table contents with those of a JPK file of the window's own document. A file whose
// document is not recognised is not refused here but goes on to the loader.
void MainWindow::loadFromJpk()
{
    if (m_busy)
        return;
    const QString file = askJpkFile();
    if (file.isEmpty())
        return;
    // A file of the other document would empty the tables for nothing: it is refused before.
    if (const DocumentSpec* held = documentOfFile(file); held && held != &m_ws.document()) {
        m_prompter->message(QStringLiteral("Plik %1 jest plikiem %2, a otwarta konfiguracja dotyczy %3 - nic nie "
                                           "wczytano.")
                                .arg(QDir::toNativeSeparators(file), QString::fromLatin1(held->name),
                                     QString::fromLatin1(m_ws.document().name)));
        return;
    }
    runLong(true, [&] { jpk::loadJpk(m_ws, *m_prompter, file, nullptr, m_progress.get()); });
}

void MainWindow::importFromJpkKr1()
{
    if (m_busy)
        return;
    FileRequest r;
    r.title = QStringLiteral("Wskaż plik JPK_KR(1), z którego wczytać dane do JPK_KR_PD");
    r.filter = kJpkFilter;
    const QString file = chooseFile(r);
    if (file.isEmpty())
        return;
    // A file of a known other document is refused before anything is read; one of no known
    // document is left to the reading, which says what it lacks.
    if (const DocumentSpec* held = documentOfFile(file); held && held != &jpkKr1()) {
        m_prompter->message(QStringLiteral("Plik %1 jest plikiem %2, a polecenie „Importuj z pliku JPK_KR(1)…” "
                                           "wczytuje plik JPK_KR(1) - nic nie wczytano.")
                                .arg(QDir::toNativeSeparators(file), QString::fromLatin1(held->name)));
        return;
    }
    runLong(true, [&] {
        // Read aside first, so that a file that fails halfway leaves the tables as they were.
        Workspace read(m_ws.document());
        // Amounts with more decimal places come in rounded; generating asks about them.
        if (!jpk::convertJpkFile(file, read, *m_prompter, m_progress.get(), true))
            return;
        // The sections JPK_KR(1) has are replaced; the others (counterparties) come from their
        // own import and stay.
        for (const SectionSpec& s : m_ws.document().sections) {
            // Only sections known to both documents are touched. The test comes before the clear,
            // so a section that the source cannot supply keeps its rows.
            if (!jpkKr1().section(s.mapping))
                continue;
            LedgerTable& t = m_ws.ledger(s.mapping);
            t.clear();
            // Both workspaces were made for the same document, so the tables on the two sides
            // belong to the same section.
            t.appendRows(read.ledger(s.mapping));
        }
        // The header values JPK_KR(1) has; the PD document's own stay as the window holds them.
        for (const HeaderFieldSpec& h : m_ws.document().header) {
            // Header fields of other roles are passed over, as are those found only in the PD
            // document, so their current values remain. Dates are copied as dates and all other
            // fields as text.
            if ((h.role != HeaderRole::Value && h.role != HeaderRole::Variant) || jpk::pdOnly(h))
                continue;
            if (h.kind == ControlKind::Date)
                m_ws.setControlDate(headerBox(h), read.controlDate(headerBox(h)));
            else
                m_ws.setControlText(headerBox(h), read.controlText(headerBox(h)));
        }
    });
}

void MainWindow::newPdConfiguration()
{
    if (m_busy)
        return;
    // A cell being edited is committed before the settings are taken.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    // The new configuration is placed in the folder of the current settings file, and the name is
    // asked for and checked against that folder.
    const QString folder = QFileInfo(m_settings.path()).absolutePath();
    const std::optional<QString> name = m_namer(folder);
    if (!name)
        return;
    if (const QString problem = newConfigurationProblem(folder, *name); !problem.isEmpty()) {
        m_prompter->message(problem);
        return;
    }
    const CommandLine next = namedCommandLine(m_cl, *name);
    const QString path = QDir(folder).filePath(next.settingsFileName());
    QString reason;
    // Written before this window's own settings are stored and released: if it fails, the window
    // goes on unchanged.
    if (!writeDerivedConfiguration(m_ws, next, path, &reason)) {
        m_prompter->error(
            QStringLiteral("Nie zapisano pliku ustawień %1\r%2").arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    // This window's settings are written as at its close, then given up for the next window.
    storeSettings();
    if (m_settingsLost) {
        // The window stays on them, and its close tries to write them once more.
        m_stored = false;
        // Both flags are cleared together. With m_stored left set, the close would skip writing;
        // with m_settingsLost left set, a later attempt would count as failed even if its save
        // succeeded.
        m_settingsLost = false;
        m_prompter->message(QStringLiteral("Nową konfigurację zapisano w pliku %1; otworzysz ją parametrem -cnf:%2. "
                                           "Okno pozostaje przy bieżących ustawieniach, bo nie udało się ich zapisać.")
                                .arg(QDir::toNativeSeparators(path), *name));
        return;
    }
    // The claim is given up before the signal, because a directly connected receiver may open the
    // next window at once. Nothing after the signal uses this window.
    m_settings.release();
    emit reopenRequested(next, path);
}

void MainWindow::verifyFile()
{
    const QString file = askJpkFile();
    if (file.isEmpty())
        return;
    // The validator window opens with the file filled in; the user starts the check.
    ValidatorWindow window(
        *m_prompter, m_validation, [this](const FileRequest& r) { return chooseFile(r); }, this);
    // The stored settings come first and the chosen file second, so that restoring cannot replace
    // the file just picked.
    window.restoreSettings();
    window.presetJpkFile(file, m_ws.document());
    window.exec();
}

// The rows are removed in bulk mode, and the count is read again whatever eraseAllRows did, so the
// label matches the table even if nothing was erased.
void MainWindow::eraseTable(LedgerTab* tab)
{
    tab->model()->beginBulk();
    eraseAllRows(tab->table(), *m_prompter);
    tab->model()->endBulk();
    tab->refreshCount();
}

void MainWindow::sumColumn()
{
    // Only the grids of sections with control sums add up; the focus says which one is meant.
    const QWidget* focus = QApplication::focusWidget();
    const auto& docControls = m_ws.document().controls;
    for (const SectionSpec& s : m_ws.document().sections) {
        LedgerTab* t = ledgerTabOf(s.mapping);
        const bool summed = !s.controls.empty()
            || std::any_of(docControls.begin(), docControls.end(),
                           [&s](const DocumentControlSpec& c) { return c.section == s.mapping; });
        // The focus must be on the grid itself. With the focus on another widget no section
        // matches and the command ends without a sum.
        if (!summed || focus != t->grid())
            continue;
        // A negative column means none has been chosen yet, and nothing is summed then.
        const int col = t->currentColumn();
        if (col >= 0)
            columnSum(t->table(), col, *m_prompter);
        return;
    }
}

void MainWindow::sumField(LedgerTab* tab, const QString& field)
{
    // Also moves the focus to the grid and makes the field current, so the user sees which column
    // the sum belongs to. A name the table does not know gives a negative index and no sum.
    tab->selectColumn(field);
    const int col = tab->table().fieldIndex(field);
    if (col >= 0)
        columnSum(tab->table(), col, *m_prompter);
}

void MainWindow::about()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("O programie"));
    box.setIconPixmap(appIcon().pixmap(64, 64));
    box.setText(QStringLiteral("Program do generowania pliku JPK_KR1.XML\n"
                               "do wersji wg schematu: Schemat_JPK_KR(1)_v1-0.xsd\n"
                               "z danych tekstowych imortowanych z innych aplikacji\n"
                               "według sposobu określonego przez użytkownika.\n\n"
                               "Plik ustawień: %1")
                    .arg(QDir::toNativeSeparators(m_settings.path())));
    box.setStandardButtons(QMessageBox::Ok);
    GuiPrompter::run(box);
    m_status->setText(statusLine());
    m_actions.value(QStringLiteral("act_About"))->setText(QStringLiteral("o Programie"));
}

// The book checks over what the tables hold now; the findings get a page of their own, added
// at the first run so that the designed pages stay as they are until then.
void MainWindow::checkBooks()
{
    checks::CheckResult result;
    bool ran = false;
    runLong(false, [&] {
        result = checks::checkBooks(m_ws);
        ran = true;
    });
    // False when the check was refused because another command was running, or when it ended in an
    // exception. A findings page from an earlier run then stays as it is.
    if (!ran)
        return;
    if (!m_checksTab) {
        m_checksTab = new ChecksTab;
        m_checksTab->setObjectName(QStringLiteral("ts_Kontrola"));
        m_pages->addPage(m_checksTab, QStringLiteral("Sprawdzenie ksiąg"));
        connect(m_checksTab, &ChecksTab::findingActivated, this, &MainWindow::showFinding);
        connect(m_checksTab, &ChecksTab::saveRequested, this, &MainWindow::saveFindings);
    }
    m_checksTab->showResult(std::move(result));
    m_pages->setCurrentPage(m_checksTab->objectName());
}

// Takes the user to the place a finding is about. Header findings lead to an edit box named after
// the field; all others to the tab whose row element has the name of the finding's section, then
// to the row and cell. Without a matching tab nothing happens.
void MainWindow::showFinding(const checks::Finding& finding)
{
    if (finding.section == checks::Section::Naglowek) {
        m_pages->setCurrentPage(QStringLiteral("ts_Naglowek"));
        if (auto* edit = m_header->findChild<QWidget*>(QStringLiteral("ed_") + finding.field))
            edit->setFocus();
        return;
    }
    LedgerTab* tab = nullptr;
    for (const SectionSpec& s : m_ws.document().sections)
        if (checks::sectionName(finding.section) == QLatin1StringView(s.rowElement))
            tab = ledgerTabOf(s.mapping);
    if (!tab)
        return;
    m_pages->setCurrentPage(tab->objectName());
    // Findings count rows from 1 and the model from 0, so row 1 becomes index 0. Row 0 becomes -1:
    // such a finding has no row, and only its tab is opened.
    const int row = static_cast<int>(finding.row) - 1;
    QTableView* grid = tab->grid();
    if (row < 0)
        return;
    // The findings describe the tables at the time of the check, and rows may have been deleted
    // since. The user is then asked to check again.
    if (row >= tab->model()->rowCount()) {
        m_prompter->message(QStringLiteral("Tabela ma już mniej wierszy (%1) niż wskazuje uwaga (wiersz %2): "
                                           "sprawdź księgi ponownie.")
                                .arg(tab->model()->rowCount())
                                .arg(finding.row));
        return;
    }
    // The cell of the field the finding is about, or the first visible one.
    int col = tab->table().fieldIndex(finding.field);
    const QHeaderView* h = grid->horizontalHeader();
    // Runs only when the field is unknown or its column hidden, and goes through the columns as
    // they stand on screen. If the first one shown is hidden and the second has logical index 4,
    // the result is 4. A visible column is found because LedgerTab refuses to hide the last one.
    for (int v = 0; (col < 0 || h->isSectionHidden(col)) && v < h->count(); ++v)
        col = h->logicalIndex(v);
    const QModelIndex cell = tab->model()->index(row, col);
    grid->setCurrentIndex(cell);
    grid->scrollTo(cell, QAbstractItemView::PositionAtCenter);
    grid->setFocus();
}

// Called through a signal of the checks page, so that page exists here. A cancelled dialog writes
// nothing, and a failed write is reported with its reason.
void MainWindow::saveFindings()
{
    FileRequest r;
    r.mode = FileRequest::Mode::Save;
    r.title = QStringLiteral("Zapisz listę uwag ze sprawdzenia ksiąg");
    r.filter = QStringLiteral("Pliki CSV [*.CSV]|*.CSV|Wszystkie pliki [*.*]|*.*");
    r.defaultSuffix = QStringLiteral("csv");
    r.initial = QStringLiteral("sprawdzenie_ksiag.csv");
    const QString file = chooseFile(r);
    if (file.isEmpty())
        return;
    QString error;
    if (!m_checksTab->saveCsv(file, &error))
        m_prompter->error(QStringLiteral("Nie zapisano listy uwag do pliku %1\r%2").arg(file, error));
}

} // namespace tabulo::ui
