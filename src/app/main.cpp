#include "core/platform.h"
#include "core/session.h"
#include "ui/closesignals.h"
#include "ui/icons.h"
#include "ui/mainwindow.h"
#include "ui/polish.h"
#include "ui/windowhost.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTextStream>

namespace {

// --help and --version print where the program was started from and end it, with no window.
int printAndEnd(const tabulo::CommandLine& cl)
{
    tabulo::platform::attachParentConsole();
    QTextStream out(&tabulo::platform::standardStream(1));
    if (cl.version) {
        out << "Tabulo JPK_KR " << TABULO_VERSION << "\n";
        return 0;
    }
    out << "Użycie: tabulo [-cnf:NAZWA] [-k] [-xml]\n"
           "  -cnf:NAZWA   praca z plikiem ustawień JPK_KR1_ConfigNAZWA.ini\n"
           "  -k           pokaż zakładki konfiguracji\n"
           "  -xml         pokaż zakładkę szablonu XML\n"
           "  --version    wersja programu\n"
           "  --help       ta pomoc\n"
           "Praca wsadowa: tabulo-cli --help\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A file-size limit fails a write with a message and the old file kept; it does not kill the program.
    tabulo::platform::ignoreFileSizeLimitSignal();
    tabulo::ui::catchCloseSignals();
    // Before any window system is asked for: these work without a display.
    QStringList plainArgs;
    for (int i = 1; i < argc; ++i)
        plainArgs << QString::fromLocal8Bit(argv[i]);
    if (const auto early = tabulo::CommandLine::parse(plainArgs); early.help || early.version)
        return printAndEnd(early);
    QApplication app(argc, argv);
    // The name alone also serves as the display name; setting a display name would make Qt
    // append it to every window title.
    QApplication::setApplicationName(QStringLiteral("Tabulo JPK_KR"));
    QApplication::setDesktopFileName(QStringLiteral("tabulo"));
    QApplication::setWindowIcon(tabulo::ui::appIcon());

    const auto polish = tabulo::ui::speakPolish();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    const auto cl = tabulo::CommandLine::parse(args);
    // An installed program starts from the administrator's defaults when the user has none yet.
    const tabulo::ProgramFolders& folders = tabulo::programFolders();
    QStringList problems;
    if (folders.installed)
        for (const QString& name : {cl.settingsFileName(), QStringLiteral("ustawienia.xml")})
            if (const QString problem = tabulo::adoptSystemSettings(folders.config, name); !problem.isEmpty())
                problems << problem;
    // A new configuration made in the window replaces it in this process.
    tabulo::ui::WindowHost host;
    host.open(cl, QDir(folders.config).filePath(cl.settingsFileName()));
    if (!problems.isEmpty())
        QMessageBox::warning(host.window(), QApplication::applicationName(), problems.join(u'\n'));
    const int rc = QApplication::exec();
    // Settings that could not be written at close were said in a message; the status says it too.
    return rc == 0 && host.window()->settingsLost() ? 1 : rc;
}
