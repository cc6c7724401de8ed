/*
 * Builds the account-marker table for a PD workspace and writes it to standard output as CSV or
 * JSON, keeping messages and the closing tally on standard error. The arguments are checked first;
 * then the settings fill the workspace, and a JPK file or the import files add the books. The
 * marker variant is settled only after that, because the loaded data may name it. A step that
 * fails before the output returns its exit code with no table bytes written.
 */
#include "cliprompter.h"
#include "commands.h"
#include "importfiles.h"
#include "markers/markertable.h"
#include "jpk/pdconvert.h"
#include "jpk/reader.h"
#include "options.h"

#include "core/documentfile.h"
#include "core/error.h"
#include "core/markerfile.h"
#include "core/platform.h"

#include <QFileInfo>
#include <QTemporaryFile>

namespace tabulo::cli {

namespace {

// The qualified call reaches the two-argument function of commands.h; an unqualified one would
// find only this one-argument version.
int usage(const QString& text) { return cli::usage("znaczniki", text); }

constexpr const char* kVariantElement = "WariantZOiS";
const QString kOther = QStringLiteral("INNE");

// The accounts of a JPK file into the PD workspace: a JPK_KR(1) file as the conversion reads it,
// a JPK_KR_PD file as load reads it. False when it could not be read (said).
bool readJpk(Workspace& pd, CliPrompter& prompter, QString file)
{
    // It removes its file when destroyed, so it has to outlive the reads below. file is a by-value
    // copy because spooling may change it to the temporary name.
    QTemporaryFile spooled;
    if (!spoolIfPipe(file, spooled))
        return false;
    // Null for a namespace that is not recognised, which matches neither comparison below and ends
    // in the message. The document types are compared by address.
    const DocumentSpec* doc = documentOfFile(file);
    if (doc == &jpkKr1()) {
        NullProgress progress;
        return jpk::convertJpkFile(file, pd, prompter, &progress);
    }
    if (doc == &pd.document())
        return jpk::loadJpk(pd, prompter, file) == jpk::LoadStatus::Loaded;
    err() << "Plik " << file << " nie jest plikiem JPK_KR(1) ani JPK_KR_PD (nieznana przestrzeń nazw albo plik "
          << "nie do odczytania)\n";
    err().flush();
    return false;
}

} // namespace

// znaczniki: the account-marker table with proposals, on standard output: every account of the
// books (text books through PD settings, or a JPK_KR(1) or JPK_KR_PD file) with its markers, the
// confirmed ones of the PD settings' table kept as they are.
int runMarkers(const QStringList& args)
{
    ImportFiles files;
    QString settingsPath, jpkFile, variantText, format = QStringLiteral("csv");
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.input({"--jpk"}, &jpkFile);
    options.value({"--wariant"}, &variantText);
    options.value({"--format"}, &format);
    options.positional(&files.common);
    files.declare(options);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));
    if (format != u"csv" && format != u"json")
        return usage(QStringLiteral("Nieznany format wyniku: %1 (csv albo json)").arg(format));
    const DocumentSpec& pdSpec = jpkKrPd();
    // 0 means not chosen yet: --wariant comes first, then the workspace's own variant, then the
    // initial value in the document specification.
    int variant = 0;
    if (!variantText.isEmpty()) {
        const HeaderFieldSpec* h = pdSpec.headerByElement(QString::fromLatin1(kVariantElement));
        bool ok = false;
        variant = variantText.trimmed().toInt(&ok);
        if (!ok || !h || variant < h->minimum || variant > h->maximum)
            return usage(QStringLiteral("--wariant: niepoprawna wartość \"%1\" (oczekiwano liczby od %2 do %3)")
                             .arg(variantText)
                             .arg(h ? h->minimum : 0)
                             .arg(h ? h->maximum : 0));
    }
    if (settingsPath.isEmpty() && jpkFile.isEmpty())
        return usage(QStringLiteral("Podaj --settings PD.ini (z księgami) albo --jpk PLIK.xml"));
    if (!jpkFile.isEmpty() && files.any())
        return usage(QStringLiteral("Opcji --jpk nie łączy się z plikami importu"));
    // A missing file passes this check, so that openSettings can report it with its own message.
    if (!settingsPath.isEmpty() && QFileInfo::exists(settingsPath) &&
        !*settingsFileDocument(settingsPath).markerTableKey)
        return usage(QStringLiteral("Plik %1 nie jest plikiem ustawień JPK_KR_PD (brak Struktura=JPK_KR_PD); "
                                    "księgi JPK_KR(1) podaje się jako plik JPK_KR(1) w --jpk")
                         .arg(settingsPath));

    Workspace pd(pdSpec);
    SettingsFile settings;
    CliPrompter prompter;
    if (!settingsPath.isEmpty()) {
        if (const int rc = openSettings(pd, settings, settingsPath); rc != Ok)
            return rc;
        jpk::takeHeaderDefaults(pd);
    }
    // Stays true when settings come without any data file; the table is then made from what the
    // settings put into the workspace.
    bool read = true;
    if (!jpkFile.isEmpty()) {
        read = readJpk(pd, prompter, jpkFile);
    } else if (files.any()) {
        NullProgress progress;
        QString why;
        // A non-empty why has not been printed yet and goes out with the usage line; with an empty
        // one the callee has already said the reason.
        if (const int rc = readBooks(pd, files, QString(), prompter, progress, read, why); rc != Ok)
            return why.isEmpty() ? rc : usage(why);
    }
    if (!read) {
        err() << "Dane nie zostały wczytane w całości - tabela znaczników nie została utworzona.\n";
        err().flush();
        return Failed;
    }
    if (variant == 0)
        variant = markers::zoisVariant(pd);
    if (variant == 0)
        variant = QString::fromUtf8(pdSpec.headerByElement(QString::fromLatin1(kVariantElement))->initial).toInt();

    MarkerTable table;
    try {
        table = markers::reviewedMarkers(pd, variant);
    } catch (const TabuloError& e) {
        err() << e.message() << "\n";
        err().flush();
        return Failed;
    }
    // The bytes as they are: a text stream would drop the CSV's byte-order mark.
    const QByteArray bytes = format == u"json" ? markerJsonBytes(table) : markerFileBytes(table);
    // The table bypasses the text stream, so text still buffered there must go out first or it
    // would land after the table. A short write counts as a failure.
    out().flush();
    if (platform::standardStream(1).write(bytes) != bytes.size()) {
        err() << "Nie można wypisać tabeli znaczników na standardowe wyjście\n";
        err().flush();
        return Failed;
    }
    // INNE is counted apart from confirmation, so one account can add to both. With 120 accounts
    // in order and 45 confirmed, the tally shows 75 proposals.
    int confirmed = 0, other = 0;
    for (const AccountMarkers& m : std::as_const(table.accounts)) {
        confirmed += m.confirmed ? 1 : 0;
        other += m.s12_1 == kOther ? 1 : 0;
    }
    err() << "Znaczniki kont (wariant " << variant << "): " << table.order.size() << ", zatwierdzonych: " << confirmed
          << ", propozycji: " << table.order.size() - confirmed << ", INNE: " << other << "\n";
    err().flush();
    return Ok;
}

} // namespace tabulo::cli
