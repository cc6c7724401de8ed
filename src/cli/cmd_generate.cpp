#include "cliprompter.h"
#include "commands.h"
#include "importfiles.h"
#include "jpk/markertable.h"
#include "jpk/pdconvert.h"
#include "jpk/writer.h"
#include "options.h"
#include "schema/validator.h"

#include "core/markerfile.h"
#include "import/importdriver.h"

#include <QFileInfo>
#include <algorithm>
#include <tuple>
#include <utility>

namespace tabulo::cli {

namespace {

int usage(const QString& text) { return cli::usage("generate", text); }

// The name of JPK_KR(1) for --struktura; its settings files carry no structure key.
const QString kKr1Structure = QStringLiteral("JPK_KR");

// The options of JPK_KR_PD's own values and of the road from JPK_KR(1).
struct PdOptions
{
    QString structure, pdSettings, markers, variant, cel, rpd;
    QString rokOd, rokDo, rokPdOd, rokPdDo;
    bool structureGiven = false, est = false, mssf = false;

    void declare(Options& o)
    {
        o.value({"--struktura"}, &structure, &structureGiven);
        o.value({"--ustawienia-pd"}, &pdSettings);
        o.value({"--znaczniki"}, &markers);
        o.value({"--wariant"}, &variant);
        o.value({"--rok-od"}, &rokOd);
        o.value({"--rok-do"}, &rokDo);
        o.value({"--rok-pd-od"}, &rokPdOd);
        o.value({"--rok-pd-do"}, &rokPdDo);
        o.value({"--cel"}, &cel);
        o.value({"--rpd"}, &rpd);
        o.flag({"--est"}, &est);
        o.flag({"--mssf"}, &mssf);
    }

    // Any option that only a JPK_KR_PD file takes.
    [[nodiscard]] bool anyPdValue() const
    {
        return !pdSettings.isEmpty() || !markers.isEmpty() || !variant.isEmpty() || !cel.isEmpty() ||
               !rpd.isEmpty() || !rokOd.isEmpty() || !rokDo.isEmpty() || !rokPdOd.isEmpty() || !rokPdDo.isEmpty() ||
               est || mssf;
    }

    // The values as the engine takes them; why not, for a wrong call.
    [[nodiscard]] QString values(jpk::PdValues& v) const
    {
        const DocumentSpec& pd = jpkKrPd();
        const auto number = [&](const QString& text, const char* element, std::optional<int>& out) -> QString {
            if (text.isEmpty())
                return {};
            const HeaderFieldSpec* h = pd.headerByElement(QString::fromLatin1(element));
            bool ok = false;
            const int n = text.trimmed().toInt(&ok);
            if (!ok || !h || n < h->minimum || n > h->maximum)
                return QStringLiteral("Niepoprawna wartość \"%1\" (oczekiwano liczby od %2 do %3)")
                    .arg(text)
                    .arg(h ? h->minimum : 0)
                    .arg(h ? h->maximum : 0);
            out = n;
            return {};
        };
        if (QString why = number(variant, "WariantZOiS", v.variant); !why.isEmpty())
            return QStringLiteral("--wariant: ") + why;
        if (QString why = number(cel, "CelZlozenia", v.cel); !why.isEmpty())
            return QStringLiteral("--cel: ") + why;
        for (const auto& [text, out, option] :
             {std::tuple{&rokOd, &v.rokOd, "--rok-od"}, std::tuple{&rokDo, &v.rokDo, "--rok-do"},
              std::tuple{&rokPdOd, &v.rokPdOd, "--rok-pd-od"}, std::tuple{&rokPdDo, &v.rokPdDo, "--rok-pd-do"}}) {
            if (text->isEmpty())
                continue;
            const QDate d = QDate::fromString(text->trimmed(), Qt::ISODate);
            if (!d.isValid())
                return QStringLiteral("%1: niepoprawna data \"%2\" (oczekiwano RRRR-MM-DD)").arg(QLatin1StringView(option), *text);
            *out = d;
        }
        // "K_1=100.50,K_5=20": the RPD amounts by element, "." as the decimal sign.
        if (!rpd.isEmpty()) {
            for (const QString& item : rpd.split(u',', Qt::SkipEmptyParts)) {
                const QString key = item.section(u'=', 0, 0).trimmed();
                const QString amount = item.section(u'=', 1).trimmed();
                const HeaderFieldSpec* h = pd.headerByElement(key);
                Amount value;
                const bool ok = readDecimal(std::u16string_view(reinterpret_cast<const char16_t*>(amount.utf16()),
                                                                static_cast<size_t>(amount.size())),
                                            u'.', value) == AmountRead::Exact;
                if (!h || qstrcmp(h->parent, "RPD") != 0 || !item.contains(u'=') || !ok)
                    return QStringLiteral("--rpd: niepoprawna pozycja \"%1\" (oczekiwano K_1=kwota,…,K_8=kwota, "
                                          "kropka dziesiętna)")
                        .arg(item);
                v.rpd.emplace_back(key, value);
            }
        }
        v.est = est;
        v.mssf = mssf;
        return {};
    }
};

// The markers of the PD file: a marker file, when given, over the configuration's marker table
// over the books' own cells; proposals for accounts none of them gives. False when the marker
// file cannot be read or a marker is not confirmed and --yes-errors does not accept it (said).
bool settleMarkers(Workspace& pd, CliPrompter& prompter, const QString& path, bool yesErrors)
{
    if (!path.isEmpty()) {
        QString why;
        const std::optional<MarkerTable> markers = readMarkerFile(path, &why);
        if (!markers) {
            err() << why << "\n";
            err().flush();
            return false;
        }
        const jpk::MarkersApplied applied = jpk::applyMarkers(pd, *markers);
        if (!applied.unknown.isEmpty())
            err() << "Uwaga: plik znaczników podaje konta, których nie ma w ZOiS (" << applied.unknown.size()
                  << "): " << applied.unknown.mid(0, 10).join(QStringLiteral(", "))
                  << (applied.unknown.size() > 10 ? QStringLiteral(", …") : QString()) << "\n";
        err().flush();
    }
    return jpk::settleMarkers(pd, prompter, yesErrors);
}

// The last steps of every road: the checks, then the file.
int writeFile(Workspace& ws, CliPrompter& prompter, Progress& progress, const QString& output, bool outputGiven,
              bool validate, bool check, bool yesErrors, const schema::ValidationOptions& validation)
{
    // --yes-errors alone also checks: the findings are printed, the file written. Without the
    // checks, amounts rounded or not read on the way in still stop the file.
    if (check || yesErrors) {
        if (!checkBeforeWriting(ws, yesErrors))
            return Failed;
    } else if (!acceptValueProblems(ws, false,
                                    "Plik JPK nie został utworzony (--yes-errors tworzy go mimo błędów, z kwotami "
                                    "zaokrąglonymi, bez nieczytelnych).")) {
        return Failed;
    }
    if (outputGiven)
        ws.setText(QStringLiteral("fn_JPK"), output);
    if (validate)
        ws.setChecked(QStringLiteral("chb_Weryfikuj"), true);
    jpk::GenerateOptions generate;
    generate.verify = [&](const QString& fileName) {
        schema::SchemaUsed used;
        const bool valid = schema::WeryfikujPlikJPK(fileName, prompter, validation, &used);
        nameSchema(used);
        return valid;
    };
    const jpk::GenerateStatus status = jpk::generateJpk(ws, prompter, progress, generate);
    if (status == jpk::GenerateStatus::NoFileName)
        err() << "Brak nazwy pliku wynikowego (fn_JPK w ustawieniach albo -o).\n";
    else if (status == jpk::GenerateStatus::NotReplaced)
        err() << "Plik " << ws.text(QStringLiteral("fn_JPK")) << " już istnieje i nie został zastąpiony; "
              << "opcja --yes zastępuje istniejący plik.\n";
    err().flush();
    if (status != jpk::GenerateStatus::Written)
        return Failed;
    out() << ws.text(QStringLiteral("fn_JPK")) << "\n";
    out().flush();
    return Ok;
}

void notWritten()
{
    err() << "Plik JPK_KR_PD nie został utworzony.\n";
    err().flush();
}

} // namespace

// generate: the settings as at the program's start, the import of the data (or the load of a
// JPK_KR file), then the generate command. With --struktura JPK_KR_PD over JPK_KR(1) books (a
// JPK_KR(1) file, or text books through JPK_KR(1) settings), the PD tables are filled from them.
int runGenerate(const QStringList& args)
{
    ImportFiles files;
    QString settingsPath, jpkFile, output, schemasDir;
    bool yes = false, validate = false, outputGiven = false, offline = false;
    Options options;
    options.value({"--settings"}, &settingsPath);
    options.input({"--jpk"}, &jpkFile);
    options.value({"-o", "--output"}, &output, &outputGiven);
    options.flag({"--yes", "-y"}, &yes);
    options.flag({"--validate"}, &validate);
    options.value({"--schemas"}, &schemasDir);
    options.flag({"--offline"}, &offline);
    bool check = false, yesErrors = false;
    options.flag({"--check"}, &check);
    options.flag({"--yes-errors"}, &yesErrors);
    PdOptions pdOptions;
    pdOptions.declare(options);
    options.positional(&files.common);
    files.declare(options);
    if (const auto bad = options.parse(args))
        return usage(QStringLiteral("Nieznany lub niepełny argument: %1").arg(*bad));

    // Which document is wanted, and which road leads there.
    const DocumentSpec* wanted = nullptr;
    if (pdOptions.structureGiven) {
        const QString s = pdOptions.structure.trimmed();
        if (s == structureName(jpkKrPd()))
            wanted = &jpkKrPd();
        else if (s == kKr1Structure)
            wanted = &jpkKr1();
        else
            return usage(QStringLiteral("Nieznana struktura dokumentu \"%1\" (znane: %2, %3)")
                             .arg(pdOptions.structure, kKr1Structure, structureName(jpkKrPd())));
    }
    const DocumentSpec* settingsDoc = settingsPath.isEmpty() ? nullptr : &settingsFileDocument(settingsPath);
    const bool convert = wanted == &jpkKrPd() && settingsDoc != &jpkKrPd();
    if (wanted && settingsDoc && wanted != settingsDoc && !convert)
        return usage(QStringLiteral("Opcja --struktura %1 przeczy plikowi ustawień %2 (struktura %3)")
                         .arg(pdOptions.structure, settingsPath,
                              settingsDoc == &jpkKrPd() ? structureName(jpkKrPd()) : kKr1Structure));
    if (!convert && settingsPath.isEmpty())
        return usage(QStringLiteral("Brak opcji --settings"));
    if (!convert && settingsDoc != &jpkKrPd() && pdOptions.anyPdValue())
        return usage(QStringLiteral("Opcje wartości JPK_KR_PD (--ustawienia-pd, --znaczniki, --wariant, --rok-…, "
                                    "--cel, --rpd, --est, --mssf) idą tylko z --struktura JPK_KR_PD"));
    if (!convert && !pdOptions.pdSettings.isEmpty())
        return usage(QStringLiteral("Opcji --ustawienia-pd nie łączy się z plikiem ustawień JPK_KR_PD w --settings"));
    jpk::PdValues pdValues;
    if (const QString why = pdOptions.values(pdValues); !why.isEmpty())
        return usage(why);
    if (const int rc = outputGiven ? checkOutputOption(output) : Ok; rc != Ok)
        return rc;

    // The counterparties of the conversion come through the PD settings' Kontrahent block.
    QString kontrahentFile;
    if (convert) {
        for (auto& b : files.separate)
            if (b.table == MappingTable::KON)
                kontrahentFile = std::exchange(b.file, QString());
        if (!kontrahentFile.isEmpty() && pdOptions.pdSettings.isEmpty())
            return usage(QStringLiteral("Opcja --kontrahent w drodze z JPK_KR(1) wymaga --ustawienia-pd (tabela "
                                        "połączeń KON i format pliku)"));
        if (!jpkFile.isEmpty() && !settingsPath.isEmpty())
            return usage(QStringLiteral("Opcji --jpk nie łączy się z --settings w drodze z JPK_KR(1): plik JPK_KR(1) "
                                        "niesie nagłówek i księgi"));
    }
    const bool importFiles = files.any();
    if (!jpkFile.isEmpty() && importFiles)
        return usage(QStringLiteral("Opcji --jpk nie łączy się z plikami importu"));
    if (jpkFile.isEmpty() && !importFiles)
        return usage(QStringLiteral("Nie podano pliku z danymi"));

    CliPrompter prompter(yes);
    NullProgress progress;
    schema::ValidationOptions validation;
    validation.schemasDir = schemasDir;
    validation.allowNetwork = !offline;

    if (convert) {
        // The PD-only values: the options over the PD settings over the defaults.
        Workspace pd(jpkKrPd());
        SettingsFile pdSettings;
        if (!pdOptions.pdSettings.isEmpty()) {
            if (&settingsFileDocument(pdOptions.pdSettings) != &jpkKrPd() && QFileInfo::exists(pdOptions.pdSettings))
                return usage(QStringLiteral("Plik %1 (--ustawienia-pd) nie jest plikiem ustawień JPK_KR_PD "
                                            "(brak Struktura=JPK_KR_PD)")
                                 .arg(pdOptions.pdSettings));
            if (const int rc = openSettings(pd, pdSettings, pdOptions.pdSettings); rc != Ok)
                return rc;
            jpk::takeHeaderDefaults(pd);
        }
        jpk::applyPdValues(pd, pdValues);
        if (!kontrahentFile.isEmpty() && !ImportujBlok(pd, prompter, progress, MappingTable::KON, kontrahentFile)) {
            notWritten();
            return Failed;
        }

        bool read = false;
        if (!jpkFile.isEmpty()) {
            read = jpk::convertJpkFile(jpkFile, pd, prompter, &progress, yesErrors);
        } else {
            Workspace kr1(settingsFileDocument(settingsPath));
            SettingsFile settings;
            if (const int rc = openSettings(kr1, settings, settingsPath); rc != Ok)
                return rc;
            QString why;
            if (const int rc = readBooks(kr1, files, QString(), prompter, progress, read, why); rc != Ok)
                return why.isEmpty() ? rc : usage(why);
            if (read)
                jpk::convertWorkspace(kr1, pd, prompter);
        }
        if (!read) {
            err() << "Dane nie zostały wczytane w całości - plik JPK nie został utworzony.\n";
            err().flush();
            return Failed;
        }
        // What the PD file needs beyond JPK_KR(1): postings nested in their entries, markers.
        if (const QString faults = jpk::nestingFaults(pd); !faults.isEmpty()) {
            prompter.message(faults);
            return Failed;
        }
        if (!settleMarkers(pd, prompter, pdOptions.markers, yesErrors))
            return Failed;
        return writeFile(pd, prompter, progress, output, outputGiven, validate, check, yesErrors, validation);
    }

    Workspace ws(settingsFileDocument(settingsPath));
    SettingsFile settings;
    if (const int rc = openSettings(ws, settings, settingsPath); rc != Ok)
        return rc;

    bool read = false;
    QString why;
    if (const int rc = readBooks(ws, files, jpkFile, prompter, progress, read, why); rc != Ok)
        return why.isEmpty() ? rc : usage(why);
    // Books read only in part are not written: the file would look complete.
    if (!read) {
        err() << "Dane nie zostały wczytane w całości - plik JPK nie został utworzony.\n";
        err().flush();
        return Failed;
    }
    if (&ws.document() == &jpkKrPd()) {
        jpk::applyPdValues(ws, pdValues);
        if (!settleMarkers(ws, prompter, pdOptions.markers, yesErrors))
            return Failed;
    }
    return writeFile(ws, prompter, progress, output, outputGiven, validate, check, yesErrors, validation);
}

} // namespace tabulo::cli
