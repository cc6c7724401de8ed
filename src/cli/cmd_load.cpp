#include "cliprompter.h"
#include "commands.h"
#include "core/workspace.h"
#include "import/session.h"
#include "import/tabledump.h"
#include "jpk/reader.h"

#include <QFileInfo>

namespace tabulo::cli {

namespace {

int usage(const QString& text)
{
    err() << text << "\nUżycie: tabulo-cli load PLIK.xml [--settings PLIK.ini] [--dump KATALOG]\n";
    err().flush();
    return Usage;
}

// The final count goes to standard output; everything else stays on standard error.
class LoadPrompter : public CliPrompter
{
public:
    void message(const QString& text) override
    {
        if (text.startsWith(u"Wczytano pozycji ")) {
            out() << text << "\n";
            out().flush();
        } else {
            CliPrompter::message(text);
        }
    }
};

} // namespace

// load: the load command alone, over a JPK_KR file; the settings give the append boxes and the
// conversion options.
int runLoad(const QStringList& args)
{
    QString file, settingsPath, dumpDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        auto value = [&](QString& target) {
            if (i + 1 >= args.size())
                return false;
            target = args.at(++i);
            return !target.isEmpty();
        };
        bool known = true;
        if (a == u"--settings")
            known = value(settingsPath);
        else if (a == u"--dump")
            known = value(dumpDir);
        else if (a.startsWith(u"-") || !file.isEmpty())
            known = false;
        else
            file = a;
        if (!known)
            return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(a));
    }
    if (file.isEmpty())
        return usage(QStringLiteral("Nie podano pliku XML"));

    Workspace ws;
    if (!settingsPath.isEmpty()) {
        if (!QFileInfo::exists(settingsPath))
            return usage(QStringLiteral("Brak pliku ustawień \"%1\"").arg(settingsPath));
        SettingsFile settings;
        if (!loadSession(ws, settings, CommandLine{}, settingsPath)) {
            err() << "Nie można odczytać pliku ustawień \"" << settingsPath << "\"\n";
            err().flush();
            return Failed;
        }
    }

    LoadPrompter prompter;
    const jpk::LoadStatus status = jpk::loadJpk(ws, prompter, file);
    if (status != jpk::LoadStatus::Loaded) {
        err().flush();
        return Failed;
    }
    if (!dumpDir.isEmpty()) {
        QString error;
        if (!dumpWorkspace(ws, dumpDir, &error)) {
            err() << error << "\n";
            err().flush();
            return Failed;
        }
    }
    return Ok;
}

} // namespace tabulo::cli
