#pragma once

#include "core/settings.h"
#include "core/workspace.h"
#include "enablingrules.h"
#include "filedialogs.h"
#include "newconfiguration.h"
#include "schema/schemastore.h"

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QProgressBar;

namespace tabulo {
class Progress;
class Prompter;
namespace checks {
struct Finding;
}
} // namespace tabulo

namespace tabulo::ui {

class Binder;
class ChecksTab;
class GuiProgress;
class HeaderTab;
class LedgerTab;
class MappingGrid;
class MainWindow;
class MarkersTab;
class PageControl;

/// The window's caption for a document, "Tabulo JPK_KR(1).XML".
[[nodiscard]] QString documentCaption(const DocumentSpec& doc);

/// One command of the main window, the one place that says what it is and where it shows:
/// menus, tool bar and the header tab's buttons are made from the table in this order.
struct CommandDef
{
    const char* name;    ///< the action's object name
    const char* caption; ///< the menu text
    QKeySequence shortcut;
    const char* image;   ///< the tool bar image's base name under :/icons/, or null
    bool enabled;        ///< the designed state before the enabling rules apply
    bool visible;
    void (*run)(MainWindow&);
    int plik = 0;         ///< group in the menu "Plik" (groups are split by separators), 0: not there
    bool program = false; ///< in the menu "Program"
    int toolBar = 0;      ///< group on the tool bar, 0: not there
    int header = 0;       ///< column of buttons in the header tab's " Akcja " group, 0: not there
    /// A section's own command, made from the document description: run is then unused.
    const SectionSpec* section = nullptr;
    enum class OnSection { Import, Erase } onSection = OnSection::Import;
};

/// The program's main window (TForm_ImportJPK_KR1): a view of the workspace with the commands.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    /// Runs the creation sequence over the settings file at settingsPath. Messages go through the
    /// prompter when one is given (tests), else through message boxes over the window.
    MainWindow(const CommandLine& commandLine, const QString& settingsPath, Prompter* prompter = nullptr,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] Workspace& workspace() { return m_ws; }
    [[nodiscard]] const SettingsFile& settings() const { return m_settings; }
    /// Where validation finds its schemas (the data folder unless set).
    [[nodiscard]] schema::ValidationOptions& validationOptions() { return m_validation; }
    /// Replaces the file dialogs (tests answer them).
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    /// Replaces the question for a new configuration's name (tests answer it).
    void setConfigurationNamer(ConfigurationNamer namer) { m_namer = std::move(namer); }

    /// Every command of the window on a document.
    [[nodiscard]] static const std::vector<CommandDef>& commands(const DocumentSpec& doc = jpkKr1());
    /// A command by its name ("act_Importuj", "Act_Koniec", ...).
    [[nodiscard]] QAction* command(const QString& name) const { return m_actions.value(name); }
    [[nodiscard]] PageControl* pages() const { return m_pages; }
    [[nodiscard]] LedgerTab* ledgerTab(const QString& gridName) const;
    /// The page with the findings of the book checks; null until they first ran.
    [[nodiscard]] ChecksTab* checksTab() const { return m_checksTab; }
    /// The page of the account markers; null for a document without them.
    [[nodiscard]] MarkersTab* markersTab() const { return m_markersTab; }
    [[nodiscard]] QProgressBar* gauge() const { return m_gauge; }
    /// True while a long command runs.
    [[nodiscard]] bool busy() const { return m_busy; }

    /// Shows the workspace's values in the widgets and applies the enabling rules.
    void showWorkspace();
    /// The closing sequence: collects the window into the settings and writes the file, once.
    /// A failed write is said, and the old file stays.
    void storeSettings();
    /// True when the settings file was to be written at close and could not be.
    [[nodiscard]] bool settingsLost() const { return m_settingsLost; }

signals:
    /// A new configuration was made and this window's settings written and released: the window
    /// is to be replaced by one over settingsPath, opened with commandLine.
    void reopenRequested(const tabulo::CommandLine& commandLine, const QString& settingsPath);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// The status bar's text: the configuration named, and the document when not JPK_KR(1).
    [[nodiscard]] QString statusLine() const;
    void createActions();
    void createMenusAndToolBar();
    void createPages();
    void applyRules();
    void updateActions();
    void activate();
    void applyPlacement();
    void collectPlacement();
    void applyMinimumSize();
    /// Places the window so that its outer rectangle, frame included, is outer.
    void fitOuter(const QRect& outer, int triesLeft = 40);

    /// Runs a long command: one at a time, the commands disabled, the grids detached when the
    /// command fills the tables.
    void runLong(bool fillsTables, const std::function<void()>& work);
    void importCommand(const QString& word, std::optional<MappingTable> block,
                       const std::function<bool(const QString&)>& run);
    /// The mapping tabs' previews read the file just imported: all of them after the common file,
    /// that block's alone after a file of its own.
    void previewImportFile(const QString& file, std::optional<MappingTable> block);
    /// An import command: the word of its file dialog's title, the block it previews and the engine's import.
    void importWith(const char* word, std::optional<MappingTable> block,
                    bool (*run)(Workspace&, Prompter&, Progress&, const QString&));
    void importFromApplication();
    /// Keeps the window working until the client application ends or the window closes.
    void waitForClient(QProcess& process);
    void generate();
    void loadFromJpk();
    /// The PD tables filled from a JPK_KR(1) file.
    void importFromJpkKr1();
    /// A JPK_KR_PD configuration beside this one, then the window reopened on it.
    void newPdConfiguration();
    void verifyFile();
    void eraseTable(LedgerTab* tab);
    /// A section's command of the description: its import from a file of its own, or emptying its table.
    void runSectionCommand(const CommandDef& command);
    /// The ledger tab of a section.
    [[nodiscard]] LedgerTab* ledgerTabOf(MappingTable t) const;
    void sumColumn();
    void sumField(LedgerTab* tab, const QString& field);
    void about();
    void checkBooks();
    void showFinding(const checks::Finding& finding);
    void saveFindings();
    [[nodiscard]] QString chooseFile(const FileRequest& request);
    [[nodiscard]] QString askJpkFile();

    CommandLine m_cl;
    Workspace m_ws;
    SettingsFile m_settings;
    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter* m_prompter = nullptr;
    schema::ValidationOptions m_validation;
    FileChooser m_chooser;
    ConfigurationNamer m_namer;

    QHash<QString, QAction*> m_actions;
    EnablingState m_rules;
    bool m_wyroznikClicked = false;
    PageControl* m_pages = nullptr;
    HeaderTab* m_header = nullptr;
    std::vector<LedgerTab*> m_ledgerTabs; ///< in the order of the document's sections
    QList<MappingGrid*> m_mappingGrids;
    QString m_lastImportFile;
    ChecksTab* m_checksTab = nullptr;
    MarkersTab* m_markersTab = nullptr;
    QPlainTextEdit* m_memoXsd = nullptr;
    QProgressBar* m_gauge = nullptr;
    QAction* m_gaugeAction = nullptr;
    std::unique_ptr<GuiProgress> m_progress;
    QLabel* m_status = nullptr;
    Binder* m_binder = nullptr;
    bool m_busy = false;
    QEventLoop* m_clientLoop = nullptr; // while the client application runs
    bool m_clientGivenUp = false;
    QStringList m_startProblems;
    bool m_closeRequested = false;
    bool m_activated = false;
    bool m_stored = false;
    bool m_settingsLost = false;
    bool m_otherDocument = false; // the settings file holds a document this window does not show
};

} // namespace tabulo::ui
