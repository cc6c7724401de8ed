#pragma once

#include "core/inifile.h"
#include "core/markerfile.h"
#include "core/ledgertable.h"
#include "core/stringgrid.h"
#include "core/workspace.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tabulo {

class Prompter;

/// A column of a mapping table as the window shows it.
struct MappingColumn
{
    QString title;
    int width = 0;
    bool editable = false;
};

/// The designed columns of a mapping table (titles, default widths, which the user may edit).
[[nodiscard]] std::vector<MappingColumn> mappingColumns(MappingTable t);
/// The title label above a table, e.g. "Tabela połączenia \"ZOiS\"".
[[nodiscard]] QString mappingTableTitle(MappingTable t, const DocumentSpec& doc = jpkKr1());
/// Row height in pixels: 20 for the mapping tables, 18 for the substitution table.
[[nodiscard]] int mappingRowHeight(MappingTable t, const DocumentSpec& doc = jpkKr1());
/// The question of a table's reset ("Wymazać bieżący i utworzyć nowy wzorzec ...").
[[nodiscard]] QString resetQuestion(MappingTable t, const DocumentSpec& doc = jpkKr1());
/// Caption of the reset question box.
inline const QString kResetTitle = QStringLiteral("Nowy wzorzec");
/// Titles and filter of the ".ccv" file dialogs.
inline const QString kCcvSaveTitle = QStringLiteral("Wybierz plik połączenia");
inline const QString kCcvLoadTitle = QStringLiteral("Wskarz plik połączenia");
inline const QString kCcvFilter = QStringLiteral("Pliki TabeliPołaczenia (*.ccv)|*.ccv");
inline const QString kCcvDefaultExt = QStringLiteral("ccv");

/// The ledger table a section mapping table describes (nullptr for NAG and DEF).
[[nodiscard]] LedgerTable* ledgerFor(Workspace& ws, MappingTable t);

/// Default contents of a section mapping table: one row per field of the ledger table.
void setSectionDefaults(StringGrid& grid, const LedgerTable& table);
/// Default contents of the header mapping table: each header field that has a mapping row, at
/// that row, with its row number as its position.
void setHeaderDefaults(StringGrid& grid, const DocumentSpec& doc);
/// Default contents of the substitution table: rows numbered 1 to 40, texts empty.
void setSubstitutionDefaults(StringGrid& grid);
/// Default contents of any of the five tables of the workspace.
void setMappingDefaults(Workspace& ws, MappingTable t);

/// Whether typing ch into a table marks it modified: '#', '(', ')', digits, '@', ASCII letters, '|'.
[[nodiscard]] bool keySetsModified(QChar ch);
/// The window calls this for a character typed into a table: sets the flag by the rule above.
void noteTypedChar(Workspace& ws, MappingTable t, QChar ch);

/// How the cells of a table are held as bytes: Windows-1250 (JPK_KR(1) settings and ".ccv"
/// files), or UTF-8, which keeps every character (settings of a document with UTF-8 texts).
enum class CellBytes { Windows1250, Utf8 };

/// The ".ccv" bytes of a table: cells in the given form, 0x00 between cells, 0x01 after each row.
[[nodiscard]] QByteArray ccvBytes(const StringGrid& grid, CellBytes form = CellBytes::Windows1250);
/// Loads ".ccv" bytes over a grid (not emptied first; rows and columns only grow, except that
/// the last row is dropped at the end). Throws TabuloError, the grid untouched, for a table far
/// larger than any of the program's.
void loadCcvBytes(StringGrid& grid, QByteArrayView bytes, CellBytes form = CellBytes::Windows1250);
/// The table text stored in the settings: the cells with U+0171 between cells and U+02D9 after
/// each row. In the Windows-1250 form the cells are what the ".ccv" bytes read as Windows-1250
/// (a character outside it becomes "?"); in the UTF-8 form they are kept whole.
[[nodiscard]] QString tableText(const StringGrid& grid, CellBytes form = CellBytes::Windows1250);
/// Loads a table text over a grid, as loadCcvBytes.
void loadTableText(StringGrid& grid, const QString& text, CellBytes form = CellBytes::Windows1250);
/// The form of the tables stored in the settings of the workspace's document.
[[nodiscard]] CellBytes settingsCellBytes(const Workspace& ws);

/// The account-marker table in the stored table form (UTF-8 cells): a title row naming the
/// columns konto, S_12_1, S_12_2, S_12_3, S_3 and stan, then one row per account in the table's
/// order. A line break in a cell is stored as a blank, as the settings file keeps one line per key.
[[nodiscard]] QString markerTableText(const MarkerTable& table);
/// Reads a stored account-marker table; nothing and error set for a text cut short, a row whose
/// cells do not match the title row, or one the marker file would refuse (an account twice, a
/// wrong state).
[[nodiscard]] std::optional<MarkerTable> loadMarkerTableText(const QString& text, QString* error);
/// Why the stored account-marker table of the settings cannot be read; empty when it can or when
/// there is none.
[[nodiscard]] QString storedMarkerTableFault(const IniFile& ini, const DocumentSpec& doc);

/// Writes a table to a ".ccv" file atomically; throws TabuloError when it cannot be written.
/// The modified flag is not touched.
void saveCcv(const StringGrid& grid, const QString& fileName);
/// Loads a ".ccv" file into a table of the workspace and sets that table's modified flag;
/// throws TabuloError when the file cannot be read (the table is then unchanged).
void loadCcv(Workspace& ws, MappingTable t, const QString& fileName);

/// The reset command: asks the table's question ("Nowy wzorzec") and on Yes gives the table its
/// default contents. The modified flag is not touched. True when the table was reset.
bool resetMappingTable(Workspace& ws, MappingTable t, Prompter& prompter);

/// Start: all five tables get their defaults, the flags are cleared, then each table whose named
/// text in the settings is not empty is loaded from it. A text that is refused leaves its table
/// at the defaults, with the reason added to problems. The account-marker table of a document
/// that has one is read the same way (empty when none is stored or it is refused).
void startMappingTables(Workspace& ws, const IniFile& ini, QStringList* problems = nullptr);
/// Why the stored text of a table cannot serve as that table (missing, no rows, or a row whose
/// cells do not match the table's columns); empty when it can.
[[nodiscard]] QString storedTableFault(const IniFile& ini, MappingTable t);
/// Close: each table whose flag is set is written to its named text and its flag cleared; so is
/// the account-marker table.
void storeMappingTables(Workspace& ws, IniFile& ini);

} // namespace tabulo
