/*
 * Loads books into a workspace, either from one JPK file alone or through a settings file, runs
 * the book checks over them and turns the error count into an exit code. Two further functions
 * serve as gates before a file is written: each reports on standard error and returns whether the
 * caller may go on, leaving the writing itself to the caller.
 */
#include "checks/bookchecks.h"
#include "checks/findingsformat.h"
#include "cliprompter.h"
#include "commands.h"
#include "importfiles.h"
#include "markers/markertable.h"
#include "jpk/reader.h"
#include "options.h"

#include "core/error.h"

#include <QTemporaryFile>

namespace tabulo::cli {

namespace {

int usage(const QString& text) { return cli::usage("check", text); }

} // namespace

// check: the book checks over a JPK_KR file, or over books imported (or loaded) as generate
// reads them. The findings go to standard output, the counts to standard error.
int runCheck(const QStringList& args)
{
    ImportFiles files;
    QString settingsPath, jpkFile, format = QStringLiteral("text");
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.input({"--jpk"}, &jpkFile);
    options.value({"--format"}, &format);
    options.positional(&files.common);
    files.declare(options);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));
    if (format != u"text" && format != u"csv" && format != u"json")
        return usage(QStringLiteral("Nieznany format wyniku: %1").arg(format));
    const bool importFiles = files.any();

    // Without settings the one file named is a JPK file, of the type its namespace names.
    QString file = settingsPath.isEmpty() ? (jpkFile.isEmpty() ? files.common : jpkFile) : QString();
    // Lives until the function returns, because a QTemporaryFile deletes its file when destroyed
    // and the load below may still read from it.
    QTemporaryFile spooled;
    if (!file.isEmpty() && !(files.anySeparate() || files.fromApp) && !spoolIfPipe(file, spooled))
        return Failed;
    // A workspace is built for one document type, so the type is settled before the option
    // combinations are checked; a wrong combination still ends in a usage error below.
    Workspace ws(settingsPath.isEmpty() ? documentToRead(file, jpkKr1()) : settingsFileDocument(settingsPath));
    SettingsFile settings;
    CliPrompter prompter;
    NullProgress progress;
    bool read = true;
    if (settingsPath.isEmpty()) {
        if (files.anySeparate() || files.fromApp)
            return usage(QStringLiteral("Pliki bloków importu wymagają opcji --settings"));
        // The choice of file above prefers --jpk, so without this test the positional file would
        // be ignored without a word.
        if (!jpkFile.isEmpty() && !files.common.isEmpty())
            return usage(QStringLiteral("Podano dwa pliki JPK_KR"));
        if (file.isEmpty())
            return usage(QStringLiteral("Nie podano pliku z danymi"));
        read = jpk::loadJpk(ws, prompter, file) == jpk::LoadStatus::Loaded;
    } else {
        if (!jpkFile.isEmpty() && importFiles)
            return usage(QStringLiteral("Opcji --jpk nie łączy się z plikami importu"));
        if (jpkFile.isEmpty() && !importFiles)
            return usage(QStringLiteral("Nie podano pliku z danymi"));
        if (const int rc = openSettings(ws, settings, settingsPath); rc != Ok)
            return rc;
        QString why;
        // A filled why marks a wrong call and is shown as a usage error; otherwise the code is
        // passed on as it is. An incomplete read can also come back as Ok, with read set to false.
        if (const int rc = readBooks(ws, files, jpkFile, prompter, progress, read, why); rc != Ok)
            return why.isEmpty() ? rc : usage(why);
    }
    // Books read only in part would give findings about what is missing, not about the books.
    if (!read) {
        err() << "Dane nie zostały wczytane w całości - księgi nie zostały sprawdzone.\n";
        err().flush();
        return Failed;
    }

    // Accounts without a marker are listed with the marker generate would propose.
    if (*ws.document().markerTableKey) {
        // Has to run before checkBooks, which looks at the same workspace. A document whose marker
        // table key is an empty string skips this step.
        try {
            (void)markers::proposeMissingMarkers(ws);
        } catch (const TabuloError& e) {
            err() << e.message() << "\n";
            err().flush();
            return Failed;
        }
    }
    const checks::CheckResult result = checks::checkBooks(ws);
    if (format == u"json") {
        out().flush();
        out() << QString::fromUtf8(checks::findingsJson(result.findings));
    } else if (format == u"csv") {
        out() << QString::fromUtf8(checks::findingsCsv(result.findings));
    } else {
        out() << checks::findingsText(result.findings);
    }
    out().flush();
    err() << checks::countsText(result) << "\n";
    err().flush();
    // Only errors decide: findings with an error count of 0 still give Ok, while one error gives
    // Failed, the same code as unread data.
    return result.errors > 0 ? Failed : Ok;
}

// Prints the findings and counts even when yesErrors is set; the flag changes only the answer.
// With 2 errors the result is false without it and true with it.
bool checkBeforeWriting(const Workspace& ws, bool yesErrors)
{
    const checks::CheckResult result = checks::checkBooks(ws);
    err() << checks::findingsText(result.findings) << checks::countsText(result) << "\n";
    const bool stop = result.errors > 0 && !yesErrors;
    if (stop)
        err() << "Księgi zawierają błędy - plik JPK nie został utworzony (--yes-errors tworzy go mimo błędów).\n";
    err().flush();
    return !stop;
}

bool acceptValueProblems(const Workspace& ws, bool accept, const char* stopped)
{
    const ValueProblemList problems = valueProblems(ws, LedgerTable::kKeptProblems);
    if (problems.total == 0)
        return true;
    err() << QStringLiteral("Kwoty zaokrąglone lub nieczytelne: %1").arg(problems.total) << "\n";
    for (const QString& line : problems.lines)
        err() << line << "\n";
    // The total counts problems beyond the lines returned: with 25 problems and 20 lines, this
    // reports 5 more.
    if (problems.total > problems.lines.size())
        err() << QStringLiteral("(i dalsze: %1)").arg(problems.total - problems.lines.size()) << "\n";
    if (!accept)
        err() << stopped << "\n";
    err().flush();
    return accept;
}

} // namespace tabulo::cli
