/*
 * Carries the data files named on the command line into a workspace, and holds the settings,
 * standard-input and dump helpers that the commands share. An ImportFiles object lists its
 * possible blocks when constructed, hands its fields to the option parser in declare, and is used
 * once parsing has filled them. readBooks then fixes the order: either a JPK file is loaded, or
 * the files are matched with the settings, the client application's options are checked, and the
 * imports run. Exit codes tell whether the call was right, while a separate flag tells whether the
 * data was read whole.
 */
#include "importfiles.h"

#include "commands.h"
#include "import/clientapp.h"
#include "import/importdriver.h"
#include "import/importrecognition.h"
#include "import/mappingsession.h"
#include "import/tabledump.h"
#include "jpk/reader.h"
#include "options.h"

#include "core/documentfile.h"
#include "core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QProcess>
#include <algorithm>

namespace tabulo::cli {

namespace {

// The option naming the file of a block of its own; the same in every document.
QString fileOption(MappingTable t)
{
    // DEF has no file of its own and gets an empty name. Without a default label, a compiler can
    // warn when a new table is not handled here.
    switch (t) {
    case MappingTable::NAG:
        return QStringLiteral("--naglowek");
    case MappingTable::ZOiS:
        return QStringLiteral("--zois");
    case MappingTable::DZ:
        return QStringLiteral("--dziennik");
    case MappingTable::KZ:
        return QStringLiteral("--konta");
    case MappingTable::KON:
        return QStringLiteral("--kontrahent");
    case MappingTable::DEF:
        break;
    }
    return {};
}

} // namespace

ImportFiles::ImportFiles()
{
    // The options are declared before the settings are read: those of every document type, each
    // block once. A block the settings' document lacks is never called for by them.
    for (const DocumentSpec* doc : {&jpkKr1(), &jpkKrPd()}) {
        for (const MappingTable t : blockTables(*doc)) {
            // A table found in both documents keeps its first entry; a second one would declare
            // the same option twice.
            if (std::any_of(separate.cbegin(), separate.cend(), [&](const Separate& b) { return b.table == t; }))
                continue;
            separate.push_back({fileOption(t), t, {}});
        }
    }
}

void ImportFiles::declare(Options& options)
{
    // The parser gets the addresses of these elements and fills them later, so separate must not
    // grow, nor this object move, between declare and parse.
    for (auto& b : separate)
        options.input({b.option}, &b.file);
    options.flag({"--from-app"}, &fromApp);
    options.value({"--od"}, &from);
    options.value({"--do"}, &to);
    // paramsGiven tells an empty --params from an absent one.
    options.value({"--params"}, &params, &paramsGiven);
}

int ImportFiles::prepareClient(Workspace& ws) const
{
    const auto refuse = [](const QString& why) {
        err() << why << "\n";
        err().flush();
        return Usage;
    };
    if (!fromApp) {
        if (!from.isEmpty() || !to.isEmpty() || paramsGiven)
            return refuse(QStringLiteral("Opcje --od, --do i --params idą tylko z --from-app"));
        return Ok;
    }
    // run reads the exchange file in place of a common file, so the two cannot both be served.
    // Separate files may still go with --from-app.
    if (!common.isEmpty())
        return refuse(QStringLiteral("Opcji --from-app nie łączy się ze wspólnym plikiem"));
    // The period as ISO dates; what is not given stays empty and is asked for by the checks.
    for (const auto& [text, element] : {std::pair{&from, u"DataOd"}, std::pair{&to, u"DataDo"}}) {
        if (text->isEmpty())
            continue;
        // An impossible day such as 2024-02-30 gives an invalid date and is refused, just as
        // malformed text is.
        const QDate date = QDate::fromString(*text, Qt::ISODate);
        if (!date.isValid())
            return refuse(QStringLiteral("Niepoprawna data \"%1\" (oczekiwano RRRR-MM-DD)").arg(*text));
        ws.setHeaderDate(QStringView(element), date);
    }
    if (const auto problem = checkClientInputs(ws))
        return refuse(problem->message);
    return Ok;
}

bool ImportFiles::anySeparate() const
{
    for (const auto& b : separate)
        if (!b.file.isEmpty())
            return true;
    return false;
}

bool anyCommonBlock(const Workspace& ws)
{
    for (const MappingTable t : blockTables(ws.document()))
        if (ws.blockChecked(t, BlockSetting::CommonFile))
            return true;
    return false;
}

// Looks one way only, for files the settings do not call for, and returns the first misfit. Files
// that are called for but not given are reported by run.
QString ImportFiles::mismatch(const Workspace& ws) const
{
    if ((!common.isEmpty() || fromApp) && !anyCommonBlock(ws))
        return QStringLiteral("Ustawienia nie przewidują wspólnego pliku dla żadnego bloku");
    for (const auto& b : separate)
        if (!b.file.isEmpty() && !ws.blockChecked(b.table, BlockSetting::OwnFile))
            return QStringLiteral("Ustawienia nie przewidują osobnego pliku dla opcji %1").arg(b.option);
    return {};
}

bool ImportFiles::run(Workspace& ws, Prompter& prompter, Progress& progress, bool strict) const
{
    const QString missing = strict ? QStringLiteral("Błąd: ") : QStringLiteral("Uwaga: ");
    // Books on the standard input are read as a stream where it opens by a name; elsewhere
    // (Windows) they are kept in a file first.
    QTemporaryFile spooled;
    // Works on a copy of the name, as the fields are const here. An empty result means that the
    // input could not be kept and the reason is already printed.
    const auto readable = [&](QString file) -> std::optional<QString> {
        if (platform::standardInputPath().isEmpty() && !spoolIfPipe(file, spooled))
            return std::nullopt;
        return file;
    };
    bool ok = true;
    if (fromApp) {
        const auto wait = [](QProcess& p) { p.waitForFinished(-1); };
        // No value leaves the choice to the default template, whereas an empty --params is passed
        // on as given.
        const std::optional<QString> pattern = paramsGiven ? std::optional(params) : std::nullopt;
        // The exchange file is imported only if the application ran, so a failed run does not
        // bring in whatever the file held before.
        ok = runClientApplication(ws, prompter, wait, pattern, true) == ClientImport::Ran &&
             ImportujWszystko(ws, prompter, progress, ws.text(Setting::ExchangeFile)) && ok;
    } else if (!common.isEmpty()) {
        const std::optional<QString> file = readable(common);
        ok = file && ImportujWszystko(ws, prompter, progress, *file) && ok;
    } else if (anyCommonBlock(ws)) {
        err() << missing << "nie podano wspólnego pliku, a ustawienia przewidują go dla części bloków\n";
        // Strict turns the gap into a failure; otherwise ok keeps its value and the line is only a
        // warning.
        ok = ok && !strict;
    }
    for (const auto& b : separate) {
        if (!b.file.isEmpty()) {
            const std::optional<QString> file = readable(b.file);
            // The import stands before ok in the condition, so an earlier failure does not skip
            // this block: if the common file failed and this one succeeds, it is still imported
            // and the result stays false.
            ok = file && ImportujBlok(ws, prompter, progress, b.table, *file) && ok;
        } else if (ws.blockChecked(b.table, BlockSetting::OwnFile)) {
            err() << missing << "nie podano pliku dla opcji " << b.option << ", a ustawienia przewidują go\n";
            ok = ok && !strict;
        }
    }
    err().flush();
    return ok;
}

bool spoolIfPipe(QString& file, QTemporaryFile& spooled)
{
    // Standard input redirected from a regular file can be opened by name more than once and needs
    // no copy. A pipe yields its bytes only once.
    if (file != kStandardInput || (!platform::standardInputPath().isEmpty() && QFileInfo(file).isFile()))
        return true;
    QFile in;
    bool ok = spooled.open() && in.open(stdin, QIODevice::ReadOnly);
    // Copies in chunks of up to 1 MiB (1 << 20 bytes), so a large document is not held in memory
    // whole. A short write clears ok, which ends the loop before another read.
    for (QByteArray chunk; ok && !(chunk = in.read(1 << 20)).isEmpty();)
        ok = spooled.write(chunk) == chunk.size();
    // The flush matters because later readers open the file by name and would miss bytes still
    // buffered here.
    if (!ok || !spooled.flush()) {
        err() << "Nie można przechować standardowego wejścia: " << spooled.errorString() << "\n";
        err().flush();
        return false;
    }
    // The name is good only while the caller keeps spooled alive, since its destruction removes
    // the file.
    file = spooled.fileName();
    return true;
}

const DocumentSpec& documentToRead(const QString& file, const DocumentSpec& fallback)
{
    const DocumentSpec* doc = documentOfFile(file);
    // The result may refer to fallback itself, which must then outlive it.
    return doc ? *doc : fallback;
}

int sameDocument(const QString& file, const Workspace& ws)
{
    const DocumentSpec* doc = documentOfFile(file);
    // An unknown type passes here and is left to the load that follows.
    if (!doc || doc == &ws.document())
        return Ok;
    // The three-argument arg substitutes in one pass, so a file name containing "%2" is shown as
    // it is.
    err() << QStringLiteral("Plik %1 jest dokumentem %2, a plik ustawień dotyczy dokumentu %3 - podaj plik ustawień "
                            "dokumentu %2")
                 .arg(QDir::toNativeSeparators(file), QString::fromUtf8(doc->name),
                      QString::fromUtf8(ws.document().name))
          << "\n";
    err().flush();
    return Usage;
}

int readBooks(Workspace& ws, const ImportFiles& files, const QString& jpkFile, Prompter& prompter,
              Progress& progress, bool& read, QString& why)
{
    if (!jpkFile.isEmpty()) {
        QString file = jpkFile;
        QTemporaryFile spooled;
        if (!spoolIfPipe(file, spooled)) {
            read = false;
            return Failed;
        }
        // The settings name the document type: a JPK file of another is a wrong call.
        if (const int rc = sameDocument(file, ws); rc != Ok)
            return rc;
        // A failed load still returns Ok, so callers have to test read as well as the exit code.
        read = jpk::loadJpk(ws, prompter, file) == jpk::LoadStatus::Loaded;
        return Ok;
    }
    // This check comes before prepareClient because it leaves the workspace unchanged, while
    // prepareClient writes the period into the header.
    why = files.mismatch(ws);
    if (!why.isEmpty())
        return Usage;
    if (const int rc = files.prepareClient(ws); rc != Ok)
        return rc;
    read = files.run(ws, prompter, progress, true);
    return Ok;
}

int openSettings(Workspace& ws, SettingsFile& settings, const QString& path)
{
    int rc = Ok;
    if (path == u"-") {
        // "-" stands for the standard input only where a file to read is named.
        err() << "Plik ustawień nie może być czytany ze standardowego wejścia (\"-\") - podaj nazwę pliku "
                 "ustawień\n";
        rc = Usage;
    } else if (!QFileInfo::exists(path)) {
        err() << "Brak pliku ustawień \"" << path << "\"\n";
        rc = Usage;
    } else {
        QStringList problems;
        if (!loadSession(ws, settings, CommandLine{}, path, true, &problems)) {
            // An empty fault means that the file could not be read at all (Failed); otherwise it
            // was read but its content cannot be used (Usage).
            if (settings.fault().isEmpty()) {
                err() << "Nie można odczytać pliku ustawień \"" << path << "\"\n";
                rc = Failed;
            } else {
                err() << "Plik ustawień \"" << path << "\" nie nadaje się do użycia: " << settings.fault()
                      << "\n";
                rc = Usage;
            }
        } else if (!settingsUsable(settings, path)) {
            rc = Usage;
        }
        // Printed whether or not loading succeeded; these notes do not change the exit code.
        for (const QString& p : problems)
            err() << "Uwaga: " << p << "\n";
    }
    err().flush();
    return rc;
}

bool dumpIfAsked(const Workspace& ws, const QString& dir)
{
    // No folder counts as success, so callers need not test for the option first.
    if (dir.isEmpty())
        return true;
    QString error;
    if (dumpWorkspace(ws, dir, &error))
        return true;
    err() << error << "\n";
    err().flush();
    return false;
}

} // namespace tabulo::cli
