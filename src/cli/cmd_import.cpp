#include "cliprompter.h"
#include "commands.h"
#include "importfiles.h"
#include "import/rowfilling.h"
#include "options.h"

namespace tabulo::cli {

namespace {

int usage(const QString& text) { return cli::usage("import", text); }

} // namespace

// import: the text import alone, as the settings call for it; prints the row counts.
int runImport(const QStringList& args)
{
    ImportFiles files;
    QString settingsPath, dumpDir;
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.value({"--dump"}, &dumpDir);
    options.positional(&files.common);
    files.declare(options);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));
    if (settingsPath.isEmpty())
        return usage(QStringLiteral("Brak opcji --settings"));

    Workspace ws(settingsFileDocument(settingsPath));
    SettingsFile settings;
    if (const int rc = openSettings(ws, settings, settingsPath); rc != Ok)
        return rc;
    // Only what the settings call for is read; anything else is a mistake of the call.
    if (const QString why = files.mismatch(ws); !why.isEmpty())
        return usage(why);
    if (!files.any())
        return usage(QStringLiteral("Nie podano pliku do importu"));
    if (const int rc = files.prepareClient(ws); rc != Ok)
        return rc;

    CliPrompter prompter;
    NullProgress progress;
    const bool ok = files.run(ws, prompter, progress, false);

    for (const SectionSpec& s : ws.document().sections)
        out() << sectionName(s.mapping, ws.document()) << ": " << ws.ledger(s.mapping).rowCount() << "\n";
    out().flush();

    if (!dumpIfAsked(ws, dumpDir))
        return Failed;
    if (!acceptValueProblems(ws, false, "Import zakończony z błędami kwot."))
        return Failed;
    return ok ? Ok : Failed;
}

} // namespace tabulo::cli
