#include "cliprompter.h"
#include "commands.h"
#include "core/workspace.h"
#include "importfiles.h"
#include "options.h"
#include "jpk/reader.h"

#include <QDir>
#include <QTemporaryFile>

namespace tabulo::cli {

namespace {

int usage(const QString& text) { return cli::usage("load", text); }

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

// load: the load command alone, over a JPK file of the type its namespace names; the settings
// give the append boxes and the conversion options.
int runLoad(const QStringList& args)
{
    QString file, settingsPath, dumpDir;
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.value({"--dump"}, &dumpDir);
    options.positional(&file);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));
    if (file.isEmpty())
        return usage(QStringLiteral("Nie podano pliku XML"));

    // The file's namespace tells its document type; settings, when given, must be of the same.
    QTemporaryFile spooled;
    if (!spoolIfPipe(file, spooled))
        return Failed;
    Workspace ws(settingsPath.isEmpty() ? documentToRead(file, jpkKr1()) : settingsFileDocument(settingsPath));
    SettingsFile settings;
    if (!settingsPath.isEmpty()) {
        if (const int rc = openSettings(ws, settings, settingsPath); rc != Ok)
            return rc;
        if (const int rc = sameDocument(file, ws); rc != Ok)
            return rc;
    }

    LoadPrompter prompter;
    jpk::LoadCounts counts;
    const jpk::LoadStatus status = jpk::loadJpk(ws, prompter, file, &counts);
    if (status != jpk::LoadStatus::Loaded) {
        err().flush();
        return Failed;
    }
    // A document with neither header values nor rows (a bare <JPK/>) is no success.
    if (counts.naglowek == 0 && counts.zois + counts.dziennik + counts.zapisy == 0) {
        err() << QStringLiteral("Nie wczytano żadnych danych z pliku %1").arg(QDir::toNativeSeparators(file)) << "\n";
        err().flush();
        return Failed;
    }
    if (!dumpIfAsked(ws, dumpDir))
        return Failed;
    // Values the tables could not take as the file had them: loaded, but no success.
    if (!acceptValueProblems(ws, false, "Wczytano z błędami kwot."))
        return Failed;
    return Ok;
}

} // namespace tabulo::cli
