/*
 * Gives import tests a ready workspace or settings file, and helpers to read fixtures, write bytes
 * and show messages. configureRealistic lays down defaults, then the choices, then single rows
 * through mapField. writeRealisticSettings puts it between loadSession and storeSession and then
 * saves, so that a test can begin from a file on disk. Failures are reported to the running test,
 * but an ASSERT here leaves only the helper: the caller goes on unless it checks for a fatal
 * failure itself.
 */
#pragma once

#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "import/mappingtables.h"
#include "import/mappingsession.h"

#include <QFile>
#include <QString>
#include <QStringConverter>
#include <gtest/gtest.h>
#include <ostream>

// PrintTo is found through the namespace of its argument, so it has to be declared where QString
// is. These macros open that namespace when Qt is built with one and are empty otherwise.
QT_BEGIN_NAMESPACE
/// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace tabulo::test {

/// Sets one row of a section mapping table, found by its field name.
inline void mapField(Workspace& ws, MappingTable t, const QString& field, const QString& position,
                     const QString& def = {}, const QString& condition = {})
{
    StringGrid& g = ws.mappingTable(t);
    // Row 0 is left out of the search. Column 0 holds the field name; columns 3, 4 and 5 take
    // position, default and condition. All three are written, so a def or condition left out of
    // the call clears what the row held before.
    for (int r = 1; r < g.rowCount(); ++r)
        if (g.cell(0, r) == field) {
            g.setCell(3, r, position);
            g.setCell(4, r, def);
            g.setCell(5, r, condition);
            return;
        }
    // Reached when no row has this name, as with a misspelt field. The test fails, but the calls
    // after this one still run and can report their own fields.
    ADD_FAILURE() << "no mapping row " << field.toStdString();
}

/// The configuration of the realistic common file tests/data/import/common_utf8.txt: ';' separated,
/// decimal comma, dates DD-MM-RRRR, header in column layout, the first ZOiS line descriptive.
inline void configureRealistic(Workspace& ws, int codePage)
{
    // The defaults come first because the calls below set only some rows and cells and leave the
    // rest as it is.
    for (const MappingTable t : kMappingTables)
        setMappingDefaults(ws, t);
    // The numbers are places in choice lists: here 2 stands for ';', and the two zeros below for
    // the decimal comma and DD-MM-RRRR.
    ws.setChoice(Setting::Separator, 2);
    ws.setChoice(Setting::DecimalSign, 0);
    ws.setChoice(Setting::DateFormat, 0);
    // codePage is such a place too, not the number of a code page: Dos852 is 2, not 852.
    ws.setChoice(Setting::Encoding, codePage);
    ws.setChecked(Setting::UseDocumentMark, true);
    ws.setBlockChecked(MappingTable::ZOiS, BlockSetting::FromSecondLine, true);

    StringGrid& nag = ws.mappingTable(MappingTable::NAG);
    // Cells are addressed column first, then row: row 18 gets its name in column 0 and its text in
    // column 2.
    nag.setCell(0, 18, "CelZlozenia");
    nag.setCell(2, 18, "korekta");

    StringGrid& def = ws.mappingTable(MappingTable::DEF);
    def.setCell(1, 1, "Faktura VAT");
    def.setCell(1, 2, "Kategoria ogólna");
    def.setCell(1, 3, "Kasa przyjmie");
    def.setCell(1, 4, "Rozchód wewnętrzny");

    const auto Z = MappingTable::ZOiS;
    mapField(ws, Z, "KodKonta", "1");
    mapField(ws, Z, "OpisKonta", "2");
    mapField(ws, Z, "TypKonta", "3", "Pozabil.", "@IF(3|Pozabilansowe|DEF)");
    mapField(ws, Z, "KodZespolu", "4");
    mapField(ws, Z, "OpisZespolu", "5");
    mapField(ws, Z, "KodKategorii", "", "#(@4:[1=AKT|2=ROZ|INNE])");
    mapField(ws, Z, "OpisKategorii", "0", "#(2)");
    mapField(ws, Z, "KodPodkategorii", "", "#(@1)-#(@4)");
    const char* amounts[] = {"BilansOtwarciaWinien", "BilansOtwarciaMa", "ObrotyWinien", "ObrotyMa",
                             "ObrotyWinienNarast",   "ObrotyMaNarast",   "SaldoWinien",  "SaldoMa"};
    // The amounts take positions 6 to 13 in the order of the array: BilansOtwarciaWinien is 6 and
    // SaldoMa 13. Only index 6, SaldoWinien at position 12, has a condition. A name put in before
    // it would shift both its position and the condition.
    for (int i = 0; i < 8; ++i)
        mapField(ws, Z, amounts[i], QString::number(6 + i), {},
                 i == 6 ? QStringLiteral("@IFN(3|Bilansowe|IGNORE)") : QString());

    const auto D = MappingTable::DZ;
    mapField(ws, D, "LpZapisuDziennika", "1");
    mapField(ws, D, "NrZapisuDziennika", "2");
    mapField(ws, D, "OpisDziennika", "3");
    mapField(ws, D, "NrDowoduKsiegowego", "4");
    mapField(ws, D, "RodzajDowodu", "", "#(@5:T)");
    mapField(ws, D, "DataOperacji", "6");
    mapField(ws, D, "DataDowodu", "7");
    mapField(ws, D, "DataKsiegowania", "8", "#(@6)");
    mapField(ws, D, "KodOperatora", "9");
    mapField(ws, D, "OpisOperacji", "10");
    mapField(ws, D, "DziennikKwotaOperacji", "11");

    const auto K = MappingTable::KZ;
    mapField(ws, K, "#Zapisu", "1");
    mapField(ws, K, "NrZapisu", "2");
    mapField(ws, K, "KodKontaWinien", "3");
    mapField(ws, K, "KwotaWinien", "4");
    mapField(ws, K, "KwotaWinienWaluta", "5", {}, "@IF(6|PLN|IGNORE)");
    mapField(ws, K, "KodWalutyWinien", "6", "PLN");
    mapField(ws, K, "OpisZapisuWinien", "7");
    mapField(ws, K, "KodKontaMa", "8");
    mapField(ws, K, "KwotaMa", "9");
    mapField(ws, K, "KwotaMaWaluta", "10");
    mapField(ws, K, "KodWalutyMa", "11", "PLN");
    mapField(ws, K, "OpisZapisuMa", "12");
}

/// Writes a settings file holding the realistic configuration, through the close sequence.
inline void writeRealisticSettings(const QString& path, int codePage)
{
    Workspace ws;
    SettingsFile settings;
    ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, path));
    configureRealistic(ws, codePage);
    // The cells were set straight on the grids, so each table is marked as modified before
    // storeSession runs.
    for (const MappingTable t : kMappingTables)
        ws.setModified(t, true);
    storeSession(ws, settings);
    ASSERT_TRUE(settings.save());
}

// ASSERT macros need a function returning void, so a missing file is reported with ADD_FAILURE and
// the caller gets an empty string.
inline QString readFixture(const QString& name)
{
    // TABULO_TEST_DATA has to be a string literal, since it is joined with the next one at compile
    // time.
    QFile f(QStringLiteral(TABULO_TEST_DATA "/import/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    // The file is opened without text mode, so \r\n stays as it is. The bytes are read as UTF-8,
    // whichever code page a test uses later.
    return QString::fromUtf8(f.readAll());
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    // WriteOnly empties an existing file first, so no old bytes remain behind shorter new ones.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

/// The messages a prompter recorded, as one text for failure output.
inline std::string joined(const RecordingPrompter& p)
{
    std::string s;
    // Each message stands in brackets, which keeps empty ones visible; with no messages the result
    // is empty.
    for (const auto& t : p.texts())
        s += "[" + t.toStdString() + "] ";
    return s;
}

} // namespace tabulo::test
