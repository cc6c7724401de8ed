/*
 * Generates synthetic bookkeeping text for import benchmarks, together with a settings file whose
 * column mappings describe that text. Each public generator creates the folder, saves the settings
 * through a temporary Workspace, then streams the header and ledger blocks through a Writer, which
 * encodes and counts them. Field values are computed from the row index, so equal sizes give equal
 * data. The semicolon positions in the written lines and the mapping positions in the settings
 * form one contract: changing a line's layout means changing its mapping too.
 */
#include "import_generator.h"

#include "core/codepage.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "import/mappingtables.h"
#include "import/mappingsession.h"

#include <QDir>
#include <cstdio>
#include <string>

namespace tabulo::bench {

namespace {

// Buffered writer that turns UTF-8 source text into the file's encoding.
class Writer
{
public:
    Writer(const QString& path, bool utf8) : m_utf8(utf8)
    {
        // If the open fails, m_file stays null: flush() then discards the text, so lines still
        // grows while bytes stays 0.
        m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
        // The byte order mark goes through the buffer like other text, so it counts towards bytes
        // but not lines.
        if (m_utf8)
            m_buf = "\xEF\xBB\xBF";
    }
    ~Writer()
    {
        // Buffered text has to reach the file before it is closed.
        flush();
        if (m_file)
            std::fclose(m_file);
    }
    // A copy would close the same FILE a second time.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void line(const std::string& utf8Text)
    {
        if (m_utf8) {
            m_buf += utf8Text;
        } else {
            const QString t = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
            cp1250::encodeAppend(t, m_buf);
        }
        m_buf += "\r\n";
        ++lines;
        // The test runs after a whole line is added, so the buffer can pass 1 MiB by up to one
        // line; memory use stays independent of the file's size.
        if (m_buf.size() > (1u << 20))
            flush();
    }
    void flush()
    {
        // Counts what fwrite reports as written, so a short write shows up as a smaller total.
        if (m_file && !m_buf.empty())
            bytes += static_cast<std::int64_t>(std::fwrite(m_buf.data(), 1, m_buf.size(), m_file));
        m_buf.clear();
    }
    std::int64_t lines = 0;
    std::int64_t bytes = 0;

private:
    std::FILE* m_file = nullptr;
    std::string m_buf;
    bool m_utf8;
};

// Spreads amounts from 10,00 to 99 999,99 for non-negative i, with a decimal comma and a space
// before the last three whole digits. For i = 1 the sum is 1000 + 7919 = 8919, giving "89,19"; for
// i = 20 it is 159380, giving "1 593,80".
std::string amount(std::int64_t i)
{
    const std::int64_t grosze = 1000 + (i * 7919) % 9'999'000;
    const std::int64_t zl = grosze / 100;
    char buf[48];
    if (zl >= 1000)
        std::snprintf(buf, sizeof buf, "%lld %03lld,%02lld", static_cast<long long>(zl / 1000),
                      static_cast<long long>(zl % 1000), static_cast<long long>(grosze % 100));
    else
        std::snprintf(buf, sizeof buf, "%lld,%02lld", static_cast<long long>(zl), static_cast<long long>(grosze % 100));
    return buf;
}

// Days stop at 28 so that each month, February included, gets valid dates. i = 27 gives
// 28-01-2016, i = 28 gives 01-02-2016, and the cycle restarts after 336 values.
std::string date(std::int64_t i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-2016", static_cast<int>(1 + i % 28), static_cast<int>(1 + (i / 28) % 12));
    return buf;
}

std::string n(std::int64_t v) { return std::to_string(v); }

// Finds the field by name in column 0 and overwrites position, default and condition together. A
// later call for the same field therefore replaces the earlier one entirely, and omitted arguments
// clear their cells. A name that is not in the table changes nothing.
void map(Workspace& ws, MappingTable t, const char* field, const char* pos, const char* def = "", const char* cond = "")
{
    StringGrid& g = ws.mappingTable(t);
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(0, r) == QLatin1String(field)) {
            g.setCell(3, r, QString::fromUtf8(pos));
            g.setCell(4, r, QString::fromUtf8(def));
            g.setCell(5, r, QString::fromUtf8(cond));
        }
}

void writeSettings(const QString& path, bool utf8)
{
    // Removed before loadSession so that values saved by an earlier run cannot carry over.
    QFile::remove(path);
    Workspace ws;
    SettingsFile settings;
    loadSession(ws, settings, CommandLine{}, path);
    // These choices must agree with the generated text: semicolons between fields, decimal commas,
    // day-month-year dates, and the encoding given to Writer.
    ws.setChoice(Setting::Separator, 2);
    ws.setChoice(Setting::DecimalSign, 0);
    ws.setChoice(Setting::DateFormat, 0);
    ws.setChoice(Setting::Encoding, utf8 ? 1 : 0);
    ws.setChecked(Setting::UseDocumentMark, true);
    // Rows 1 to 4 match the document codes 1 to 4 that generateImport writes in the fifth journal
    // column.
    ws.mappingTable(MappingTable::DEF).setCell(1, 1, "Faktura VAT");
    ws.mappingTable(MappingTable::DEF).setCell(1, 2, "Wyciąg bankowy");
    ws.mappingTable(MappingTable::DEF).setCell(1, 3, "Polecenie księgowania");
    ws.mappingTable(MappingTable::DEF).setCell(1, 4, "Kasa przyjmie");

    const auto Z = MappingTable::ZOiS;
    const char* zois[] = {"KodKonta",        "OpisKonta",        "TypKonta",          "KodZespolu",
                          "OpisZespolu",     "KodKategorii",     "OpisKategorii",     "KodPodkategorii",
                          "OpisPodkategorii", "BilansOtwarciaWinien", "BilansOtwarciaMa", "ObrotyWinien",
                          "ObrotyMa",        "ObrotyWinienNarast", "ObrotyMaNarast",   "SaldoWinien",
                          "SaldoMa"};
    for (int i = 0; i < 17; ++i)
        map(ws, Z, zois[i], std::to_string(i + 1).c_str());
    // Special cases come after the loop because they replace its rows. Column 6 is written empty,
    // so the default decides from column 4: 1 gives AKT, 2 gives ROZ, and 3 falls through to INNE.
    map(ws, Z, "KodKategorii", "6", "#(@4:[1=AKT|2=ROZ|INNE])");
    // Column 3 holds Pozabilansowe in every tenth account row and Bilansowe in the others, so both
    // outcomes of the condition occur.
    map(ws, Z, "SaldoWinien", "16", "", "@IFN(3|Bilansowe|IGNORE)");

    const auto D = MappingTable::DZ;
    const char* dz[] = {"LpZapisuDziennika", "NrZapisuDziennika", "OpisDziennika", "NrDowoduKsiegowego",
                        "RodzajDowodu",      "DataOperacji",      "DataDowodu",    "DataKsiegowania",
                        "KodOperatora",      "OpisOperacji",      "DziennikKwotaOperacji"};
    for (int i = 0; i < 11; ++i)
        map(ws, D, dz[i], std::to_string(i + 1).c_str());
    map(ws, D, "RodzajDowodu", "0", "#(@5:T)");
    // Column 8 is left empty in every seventh entry; the default refers to the operation date in
    // column 6.
    map(ws, D, "DataKsiegowania", "8", "#(@6)");

    const auto K = MappingTable::KZ;
    const char* kz[] = {"#Zapisu",    "NrZapisu", "KodKontaWinien", "KwotaWinien", "KwotaWinienWaluta", "KodWalutyWinien",
                        "OpisZapisuWinien", "KodKontaMa", "KwotaMa", "KwotaMaWaluta", "KodWalutyMa", "OpisZapisuMa"};
    for (int i = 0; i < 12; ++i)
        map(ws, K, kz[i], std::to_string(i + 1).c_str());
    // Column 5 has an amount only in the EUR rows, where column 6 is not PLN.
    map(ws, K, "KwotaWinienWaluta", "5", "", "@IF(6|PLN|IGNORE)");
    // Column 11 is empty in every posting, which makes the default apply.
    map(ws, K, "KodWalutyMa", "11", "PLN");

    for (const MappingTable t : kMappingTables)
        ws.setModified(t, true);
    storeSession(ws, settings);
    settings.save();
}

// The mapping tables of the PD books: each field at its column, in the tables' order.
void writePdSettings(const QString& path)
{
    QFile::remove(path);
    Workspace ws(jpkKrPd());
    SettingsFile settings;
    loadSession(ws, settings, CommandLine{}, path);
    ws.setChoice(Setting::Separator, 2);
    ws.setChoice(Setting::DecimalSign, 0);
    ws.setChoice(Setting::DateFormat, 0);
    ws.setChoice(Setting::Encoding, 0);
    ws.setChecked(Setting::UseDocumentMark, true);
    // Must match the mark that opens the first line written by generatePdImport.
    ws.setText(Setting::DocumentMark, "*JPK_KR_PD*");
    for (const SectionSpec& sec : ws.document().sections) {
        // Data begins directly after each block's start marker, with no line of column names to
        // skip.
        ws.setBlockChecked(sec.mapping, BlockSetting::FromSecondLine, false);
        // Numbering restarts at 1 in each section, so generated lines must list their values in
        // the order of sec.fields.
        int column = 0;
        for (const FieldSpec& f : sec.fields)
            map(ws, sec.mapping, f.name, std::to_string(++column).c_str());
    }
    for (const MappingTableSpec& m : ws.document().mappingTables)
        ws.setModified(m.table, true);
    storeSession(ws, settings);
    settings.save();
}

} // namespace

GeneratedImport generatePdImport(const QString& dirPath, const ImportSizes& sizes)
{
    // The folder must exist before the settings are saved and the data file is opened.
    QDir().mkpath(dirPath);
    const QDir dir(dirPath);
    GeneratedImport g;
    g.dataFile = dir.filePath("bench_pd_common.txt");
    g.settingsFile = dir.filePath("bench_pd_settings.ini");
    writePdSettings(g.settingsFile);
    Writer w(g.dataFile, false);
    w.line("*JPK_KR_PD* plik testowy wydajności");
    w.line("[Naglowek_Start]");
    // DataOd … KodUrzedu, CelZlozenia, the entity and its address, the markers, the variant, RPD.
    for (const char* v : {"01-01-2016", "31-12-2016", "", "", "", "", "PLN", "1471", "1", "5252344078",
                          "\"Przedsiębiorstwo Wydajnościowe \"\"Żuraw\"\" Sp. z o.o.\"", "012345678", "PL",
                          "mazowieckie", "Warszawa", "Warszawa", "Świętokrzyska", "12", "3a", "Warszawa", "00-916", "0",
                          "0", "7", "0", "0", "0", "0", "0", "0", "0", "0"})
        w.line(v);
    w.line("[Naglowek_Koniec]");
    w.line("[Kontrahent_Start]");
    w.line("[Kontrahent_Koniec]");

    w.line("[ZOiS_Start]");
    for (std::int64_t i = 0; i < sizes.zois; ++i)
        w.line(n(100 + i) + "-" + n(i % 97) + ";Konto rozrachunkowe nr " + n(i) + " (Łódź);;" + amount(i) + ";0,00;"
               + amount(i + 1) + ";" + amount(i + 2) + ";" + amount(i + 3) + ";" + amount(i + 4) + ";" + amount(i + 5)
               + ";0,00;INNE;;");
    w.line("[ZOiS_Koniec]");

    w.line("[Dziennik_Start]");
    // Entry numbers run from DZ/1/2016 upwards; the posting lines below refer to them.
    for (std::int64_t i = 0; i < sizes.dziennik; ++i)
        w.line("DZ/" + n(i + 1) + "/2016;Dziennik główny;;FV " + n(i) + "/2016;FV;" + date(i) + ";" + date(i + 1)
               + ";" + date(i) + ";JK;" + "\"Sprzedaż usług księgowych; okres " + n(i % 12 + 1) + "\";" + amount(i)
               + ";");
    w.line("[Dziennik_Koniec]");

    w.line("[Konta_Start]");
    // Postings 0 to 4 name entry DZ/1/2016, 5 to 9 name DZ/2/2016. Each posting has its entry in
    // the journal only if sizes.dziennik is at least kontoZapis / 5, rounded up.
    for (std::int64_t i = 0; i < sizes.kontoZapis; ++i) {
        const bool eur = i % 20 == 0;
        const std::string entry = "DZ/" + n(i / 5 + 1) + "/2016;;";
        // The Winien amount stands in column 5 and the Ma amount of the next line in column 8.
        // Both currency branches add one semicolon, which keeps the later columns in place.
        w.line(entry + "Zapłata za fakturę FV/" + n(i) + "/2016 - usługi;201-2-1-" + n(1000 + i % 8999) + ";"
               + amount(i) + ";" + (eur ? amount(i / 4) + ";EUR" : std::string(";")) + ";;;");
        w.line(entry + "Przychód ze sprzedaży usług;700-" + n(i % 97) + ";;;;" + amount(i) + ";;");
    }
    w.line("[Konta_Koniec]");
    // The totals are read while the Writer is still open, so the remaining buffer must be written
    // first or bytes would miss it.
    w.flush();
    g.lines = w.lines;
    g.bytes = w.bytes;
    return g;
}

GeneratedImport generateImport(const QString& dirPath, const ImportSizes& sizes, bool utf8)
{
    QDir().mkpath(dirPath);
    const QDir dir(dirPath);
    GeneratedImport g;
    g.dataFile = dir.filePath(utf8 ? "bench_common_utf8.txt" : "bench_common.txt");
    g.settingsFile = dir.filePath(utf8 ? "bench_settings_utf8.ini" : "bench_settings.ini");
    writeSettings(g.settingsFile, utf8);
    {
        Writer w(g.dataFile, utf8);
        w.line("*JPK_KR(1)* plik testowy wydajności");
        w.line("[Naglowek_Start]");
        for (const char* v : {"01-01-2016", "31-12-2016", "PLN", "1471", "5252344078",
                              "\"Przedsiębiorstwo Wydajnościowe \"\"Żuraw\"\" Sp. z o.o.\"", "012345678", "PL",
                              "mazowieckie", "Warszawa", "Warszawa", "Świętokrzyska", "12", "3a", "Warszawa", "00-916",
                              "Warszawa"})
            w.line(v);
        w.line("[Naglowek_Koniec]");

        w.line("[ZOiS_Start]");
        for (std::int64_t i = 0; i < sizes.zois; ++i)
            w.line(n(100 + i) + "-" + n(i % 97) + ";Konto rozrachunkowe nr " + n(i) + " (Łódź);"
                   + (i % 10 ? "Bilansowe" : "Pozabilansowe") + ";" + n(1 + i % 3) + ";Zespół " + n(i % 9)
                   + ";;Kategoria " + n(i % 5) + ";PK" + n(i % 11) + ";Podkategoria;" + amount(i) + ";0,00;"
                   + amount(i + 1) + ";" + amount(i + 2) + ";" + amount(i + 3) + ";" + amount(i + 4) + ";"
                   + amount(i + 5) + ";");
        w.line("[ZOiS_Koniec]");

        w.line("[Dziennik_Start]");
        // The description contains a semicolon and so needs its quotes; unquoted, it would push
        // the amount from column 11 to 12.
        for (std::int64_t i = 0; i < sizes.dziennik; ++i)
            w.line(n(i + 1) + ";DZ/" + n(i + 1) + "/2016;Dziennik główny;FV " + n(i) + "/2016;" + n(1 + i % 4) + ";"
                   + date(i) + ";" + date(i + 1) + ";" + (i % 7 ? date(i) : std::string()) + ";JK;"
                   + "\"Sprzedaż usług księgowych; okres " + n(i % 12 + 1) + "\";" + amount(i));
        w.line("[Dziennik_Koniec]");

        w.line("[Konta_Start]");
        for (std::int64_t i = 0; i < sizes.kontoZapis; ++i) {
            // Every twentieth posting carries a foreign amount taken from a quarter of the index:
            // i = 20 pairs 1 593,80 with 405,95 EUR.
            const bool eur = i % 20 == 0;
            w.line(n(i + 1) + ";PK/" + n(i / 5 + 1) + "/2016;201-2-1-" + n(1000 + i % 8999) + ";" + amount(i) + ";"
                   + (eur ? amount(i / 4) : std::string()) + ";" + (eur ? "EUR" : "PLN")
                   + ";Zapłata za fakturę FV/" + n(i) + "/2016 - usługi;700-" + n(i % 97) + ";" + amount(i) + ";;;"
                   + "Przychód ze sprzedaży usług");
        }
        w.line("[Konta_Koniec]");
        w.flush();
        g.lines = w.lines;
        g.bytes = w.bytes;
    }
    return g;
}

} // namespace tabulo::bench
