#pragma once

// The one table of the program's settings: each setting's control in the window (whose name is
// also its key in the settings file, with "_Checked" or "_Text" after it), its kind and its value in a
// new workspace. The engine speaks of settings by these enums; only the settings file and the
// window's binder use the names.

#include "documentstructure.h"

#include <QChar>
#include <QString>
#include <span>

namespace tabulo {

/// The settings of the import format, the client application and the output file.
enum class Setting {
    OutputFile,        ///< the JPK file to write
    Verify,            ///< validate the file after writing it
    Separator,         ///< the field separator: tab, "|", ";" or ","
    DecimalSign,       ///< the decimal sign: "," or "."
    DateFormat,        ///< the date format's item
    Encoding,          ///< the import file's code page
    TrueWords,         ///< the texts read as true, each followed by ";"
    FalseWords,        ///< the texts read as false
    ZeroAmountIsEmpty, ///< an amount of 0 is stored as an empty cell
    UseDocumentMark,   ///< a document mark line must stand in a common file
    DocumentMark,      ///< that line
    ClientImport,      ///< the books come from the client application
    ClientProgram,     ///< the client application's program
    ExchangeFile,      ///< the file it writes
    ClientParameters,  ///< its argument pattern
    HideConfiguration, ///< the configuration tabs are hidden without "-k"
};

/// The settings of one block of the import file: the header's (MappingTable::NAG) or a section's.
enum class BlockSetting {
    CommonFile,     ///< the block stands in the common import file
    OwnFile,        ///< the block is a file of its own
    NoFile,         ///< the header comes from no file (the header only)
    Rows,           ///< one value per line (the header: one "name value" per line)
    Columns,        ///< one row per line (the header: names and values in columns)
    FromSecondLine, ///< the block's first line is a description
    Append,         ///< the import appends rows instead of replacing them (sections only)
    Start,          ///< the block's start line in a common file
    End,            ///< its end line
};

/// One setting's entry in the table.
struct SettingKey
{
    const char* control; ///< the window's control; also the settings file's key
    ControlKind kind;
    const char* initial; ///< the value in a new workspace: text, "1" for checked, an item number
    int items;           ///< a drop-down's number of items; 0 for other kinds
};

/// The table's entry of a setting.
[[nodiscard]] const SettingKey& settingKey(Setting s);
/// Every setting, in the table's order.
[[nodiscard]] std::span<const Setting> allSettings();
/// The control of a setting.
[[nodiscard]] QString controlName(Setting s);

/// Every block setting, in the enum's order.
[[nodiscard]] std::span<const BlockSetting> allBlockSettings();
/// The kind of a block setting.
[[nodiscard]] ControlKind blockSettingKind(BlockSetting s);
/// The control of a block's setting; empty when the block has no such setting (NoFile of a
/// section, Append of the header).
[[nodiscard]] QString blockControl(MappingTable block, BlockSetting s);
/// A block setting's value in a new workspace (Start and End: the section's markers).
[[nodiscard]] QString blockInitial(const DocumentSpec& doc, MappingTable block, BlockSetting s);
/// The block settings that exclude each other (the source, the layout).
[[nodiscard]] std::span<const BlockSetting> blockGroup(BlockSetting s);

/// The window's box of a header field; empty for a field the window does not show.
[[nodiscard]] QString headerBox(const HeaderFieldSpec& field);

/// The window's pages, whose names the settings file keeps for the page shown last.
[[nodiscard]] QString headerPageName();
/// A section's ledger page.
[[nodiscard]] QString ledgerPageName(MappingTable section);
/// A section's import settings page.
[[nodiscard]] QString importPageName(MappingTable section);
/// The window's pages on a document, in order: the header, the ledger pages, the account markers
/// (a document with a marker table), the header's import page, the sections' import pages with
/// the template's before the last of them, the import file's page, the field descriptions.
[[nodiscard]] const QStringList& pageNames(const DocumentSpec& doc = jpkKr1());
/// A section's ledger grid, whose column layout the settings file keeps under this name.
[[nodiscard]] QString gridName(MappingTable section);

/// The system name of a section's ledger table, which messages show.
[[nodiscard]] QString ledgerName(MappingTable section);

/// The inputs the validator window keeps in its own settings file.
enum class ValidatorKey { XmlFile, NameSpace, SchemaXsd, GetFromXml, Msxml6, Ixmldom, NoDek };
/// An input's key in the validator's settings file.
[[nodiscard]] QString validatorKey(ValidatorKey k);

/// The import file's code page: an item of the setting, or none chosen (the byte-order mark
/// decides, Windows-1250 without one).
enum class ImportEncoding { ByMark = -1, Windows1250 = 0, Utf8 = 1, Dos852 = 2 };

} // namespace tabulo
