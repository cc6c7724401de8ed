#include "cliprompter.h"
#include "commands.h"
#include "importfiles.h"
#include "markers/markertable.h"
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
        const markers::MarkersApplied applied = markers::applyMarkers(pd, *markers);
        if (!applied.unknown.isEmpty())
            err() << "Uwaga: plik znaczników podaje konta, których nie ma w ZOiS (" << applied.unknown.size()
                  << "): " << applied.unknown.mid(0, 10).join(QStringLiteral(", "))
                  << (applied.unknown.size() > 10 ? QStringLiteral(", …") : QString()) << "\n";
        err().flush();
    }
    return markers::settleMarkers(pd, prompter, yesErrors);
}

// What generate is asked, once its options are read and found to go together.
struct GenerateCall
{
    ImportFiles files;
    QString settingsPath, jpkFile, output, schemasDir;
    QString kontrahentFile; // the counterparties of the road from JPK_KR(1)
    bool yes = false, validate = false, outputGiven = false, offline = false, check = false, yesErrors = false;
    PdOptions pdOptions;
    jpk::PdValues pdValues;
    bool convert = false; // JPK_KR_PD made from JPK_KR(1) books or a JPK_KR(1) file
};

// The last steps of every road: the checks, then the file.
int writeFile(Workspace& ws, CliPrompter& prompter, Progress& progress, const GenerateCall& c)
{
    // --yes-errors alone also checks: the findings are printed, the file written. Without the
    // checks, amounts rounded or not read on the way in still stop the file.
    if (c.check || c.yesErrors) {
        if (!checkBeforeWriting(ws, c.yesErrors))
            return Failed;
    } else if (!acceptValueProblems(ws, false,
                                    "Plik JPK nie został utworzony (--yes-errors tworzy go mimo błędów, z kwotami "
                                    "zaokrąglonymi, bez nieczytelnych).")) {
        return Failed;
    }
    jpk::OutputRequest request = jpk::outputRequest(ws);
    if (c.outputGiven)
        request.path = c.output;
    request.verify = request.verify || c.validate;
    schema::ValidationOptions validation;
    validation.schemasDir = c.schemasDir;
    validation.allowNetwork = !c.offline;
    jpk::GenerateOptions generate;
    generate.verify = [&](const QString& fileName) {
        schema::SchemaUsed used;
        const bool valid = schema::WeryfikujPlikJPK(fileName, prompter, validation, &used);
        nameSchema(used);
        return valid;
    };
    const jpk::GenerateStatus status = jpk::writeDocument(ws, request, prompter, progress, generate);
    if (status == jpk::GenerateStatus::NoFileName)
        err() << "Brak nazwy pliku wynikowego (fn_JPK w ustawieniach albo -o).\n";
    else if (status == jpk::GenerateStatus::NotReplaced)
        err() << "Plik " << request.path << " już istnieje i nie został zastąpiony; "
              << "opcja --yes zastępuje istniejący plik.\n";
    err().flush();
    if (status != jpk::GenerateStatus::Written)
        return Failed;
    out() << request.path << "\n";
    out().flush();
    return Ok;
}

void notWritten()
{
    err() << "Plik JPK_KR_PD nie został utworzony.\n";
    err().flush();
}

// The options of generate and the rules that join them; Ok, or the exit code of a wrong call
// (said).
int readCall(const QStringList& args, GenerateCall& c)
{
    Options options;
    options.value({"--settings"}, &c.settingsPath);
    options.input({"--jpk"}, &c.jpkFile);
    options.value({"-o", "--output"}, &c.output, &c.outputGiven);
    options.flag({"--yes", "-y"}, &c.yes);
    options.flag({"--validate"}, &c.validate);
    options.value({"--schemas"}, &c.schemasDir);
    options.flag({"--offline"}, &c.offline);
    options.flag({"--check"}, &c.check);
    options.flag({"--yes-errors"}, &c.yesErrors);
    PdOptions& pdOptions = c.pdOptions;
    pdOptions.declare(options);
    options.positional(&c.files.common);
    c.files.declare(options);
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
    const DocumentSpec* settingsDoc = c.settingsPath.isEmpty() ? nullptr : &settingsFileDocument(c.settingsPath);
    c.convert = wanted == &jpkKrPd() && settingsDoc != &jpkKrPd();
    if (wanted && settingsDoc && wanted != settingsDoc && !c.convert)
        return usage(QStringLiteral("Opcja --struktura %1 przeczy plikowi ustawień %2 (struktura %3)")
                         .arg(pdOptions.structure, c.settingsPath,
                              settingsDoc == &jpkKrPd() ? structureName(jpkKrPd()) : kKr1Structure));
    if (!c.convert && c.settingsPath.isEmpty())
        return usage(QStringLiteral("Brak opcji --settings"));
    if (!c.convert && settingsDoc != &jpkKrPd() && pdOptions.anyPdValue())
        return usage(QStringLiteral("Opcje wartości JPK_KR_PD (--ustawienia-pd, --znaczniki, --wariant, --rok-…, "
                                    "--cel, --rpd, --est, --mssf) idą tylko z --struktura JPK_KR_PD"));
    if (!c.convert && !pdOptions.pdSettings.isEmpty())
        return usage(QStringLiteral("Opcji --ustawienia-pd nie łączy się z plikiem ustawień JPK_KR_PD w --settings"));
    if (const QString why = pdOptions.values(c.pdValues); !why.isEmpty())
        return usage(why);
    if (const int rc = c.outputGiven ? checkOutputOption(c.output) : Ok; rc != Ok)
        return rc;

    // The counterparties of the conversion come through the PD settings' Kontrahent block.
    if (c.convert) {
        for (auto& b : c.files.separate)
            if (b.table == MappingTable::KON)
                c.kontrahentFile = std::exchange(b.file, QString());
        if (!c.kontrahentFile.isEmpty() && pdOptions.pdSettings.isEmpty())
            return usage(QStringLiteral("Opcja --kontrahent w drodze z JPK_KR(1) wymaga --ustawienia-pd (tabela "
                                        "połączeń KON i format pliku)"));
        if (!c.jpkFile.isEmpty() && !c.settingsPath.isEmpty())
            return usage(QStringLiteral("Opcji --jpk nie łączy się z --settings w drodze z JPK_KR(1): plik JPK_KR(1) "
                                        "niesie nagłówek i księgi"));
    }
    const bool importFiles = c.files.any();
    if (!c.jpkFile.isEmpty() && importFiles)
        return usage(QStringLiteral("Opcji --jpk nie łączy się z plikami importu"));
    if (c.jpkFile.isEmpty() && !importFiles)
        return usage(QStringLiteral("Nie podano pliku z danymi"));
    return Ok;
}

// Books read only in part are not written: the file would look complete.
int notRead()
{
    err() << "Dane nie zostały wczytane w całości - plik JPK nie został utworzony.\n";
    err().flush();
    return Failed;
}

// The first road: the books of the settings' own document (text books, or a JPK file of it).
int generateFromSettings(const GenerateCall& c, CliPrompter& prompter, Progress& progress)
{
    Workspace ws(settingsFileDocument(c.settingsPath));
    SettingsFile settings;
    if (const int rc = openSettings(ws, settings, c.settingsPath); rc != Ok)
        return rc;
    bool read = false;
    QString why;
    if (const int rc = readBooks(ws, c.files, c.jpkFile, prompter, progress, read, why); rc != Ok)
        return why.isEmpty() ? rc : usage(why);
    if (!read)
        return notRead();
    if (&ws.document() == &jpkKrPd()) {
        jpk::applyPdValues(ws, c.pdValues);
        if (!settleMarkers(ws, prompter, c.pdOptions.markers, c.yesErrors))
            return Failed;
    }
    return writeFile(ws, prompter, progress, c);
}

// The JPK_KR(1) books of the second road through their settings into the JPK_KR(1) tables, and
// from there into the PD workspace; read is false when they were not read in full.
int convertKr1Books(const GenerateCall& c, Workspace& pd, CliPrompter& prompter, Progress& progress, bool& read)
{
    Workspace kr1(settingsFileDocument(c.settingsPath));
    SettingsFile settings;
    if (const int rc = openSettings(kr1, settings, c.settingsPath); rc != Ok)
        return rc;
    QString why;
    if (const int rc = readBooks(kr1, c.files, QString(), prompter, progress, read, why); rc != Ok)
        return why.isEmpty() ? rc : usage(why);
    if (read)
        jpk::convertWorkspace(kr1, pd, prompter);
    return Ok;
}

// The second and third roads: JPK_KR_PD made from JPK_KR(1) text books or a JPK_KR(1) file.
int generateConverted(const GenerateCall& c, CliPrompter& prompter, Progress& progress)
{
    // The PD-only values: the options over the PD settings over the defaults.
    Workspace pd(jpkKrPd());
    SettingsFile pdSettings;
    const QString& pdSettingsPath = c.pdOptions.pdSettings;
    if (!pdSettingsPath.isEmpty()) {
        if (&settingsFileDocument(pdSettingsPath) != &jpkKrPd() && QFileInfo::exists(pdSettingsPath))
            return usage(QStringLiteral("Plik %1 (--ustawienia-pd) nie jest plikiem ustawień JPK_KR_PD "
                                        "(brak Struktura=JPK_KR_PD)")
                             .arg(pdSettingsPath));
        if (const int rc = openSettings(pd, pdSettings, pdSettingsPath); rc != Ok)
            return rc;
        jpk::takeHeaderDefaults(pd);
    }
    jpk::applyPdValues(pd, c.pdValues);
    if (!c.kontrahentFile.isEmpty() && !ImportujBlok(pd, prompter, progress, MappingTable::KON, c.kontrahentFile)) {
        notWritten();
        return Failed;
    }

    bool read = false;
    if (!c.jpkFile.isEmpty())
        read = jpk::convertJpkFile(c.jpkFile, pd, prompter, &progress, c.yesErrors);
    else if (const int rc = convertKr1Books(c, pd, prompter, progress, read); rc != Ok)
        return rc;
    if (!read)
        return notRead();
    // What the PD file needs beyond JPK_KR(1): postings nested in their entries, markers.
    if (const QString faults = jpk::nestingFaults(pd); !faults.isEmpty()) {
        prompter.message(faults);
        return Failed;
    }
    if (!settleMarkers(pd, prompter, c.pdOptions.markers, c.yesErrors))
        return Failed;
    return writeFile(pd, prompter, progress, c);
}

} // namespace

// generate: the settings as at the program's start, the import of the data (or the load of a
// JPK_KR file), then the generate command. With --struktura JPK_KR_PD over JPK_KR(1) books (a
// JPK_KR(1) file, or text books through JPK_KR(1) settings), the PD tables are filled from them.
int runGenerate(const QStringList& args)
{
    GenerateCall c;
    if (const int rc = readCall(args, c); rc != Ok)
        return rc;
    CliPrompter prompter(c.yes);
    NullProgress progress;
    return c.convert ? generateConverted(c, prompter, progress) : generateFromSettings(c, prompter, progress);
}

} // namespace tabulo::cli
