#pragma once

// What a document is, written once as plain data: its header and entity fields, its sections
// with their fields and control sums, its mapping tables, namespaces and template. The
// workspace, the import, the writer, the reader, the checks, the dump, the CLI and the window
// all take their lists from here; adding a field is one line in a table of documentstructure.cpp.

#include "ledgertable.h"

#include <QString>
#include <string_view>
#include <QStringView>
#include <span>
#include <vector>

namespace tabulo {

/// The mapping tables of the import configuration.
enum class MappingTable { NAG, ZOiS, DZ, KZ, DEF, KON };

/// Kinds of the main window's controls that hold values.
enum class ControlKind { Text, Check, Radio, Combo, Date };

/// How a header element gets its text in the file.
enum class HeaderRole {
    Value, ///< the box's value, written and read back
    Stamp, ///< the box's value, stamped with the time just before the file is written
    Fixed, ///< the template's own text; the box, if any, is not carried by the file
    Variant, ///< the box's value is no element: it chooses a form of the document (WariantZOiS)
};

/// One element of the header or the entity. Texts are UTF-8.
struct HeaderFieldSpec
{
    const char* element;
    const char* parent;        ///< path below the document element, "Podmiot1/AdresPodmiotu"
    const char* prefix;        ///< namespace prefix in the template; "" for the document's own
    HeaderRole role;
    bool box;                  ///< the window shows it in a box
    ControlKind kind;          ///< Text, Date or Check
    int size;                  ///< the box's typing limit; 0 for none
    const char* label;         ///< the window's label; "" for none
    int mappingRow;            ///< row of the header mapping table's defaults; 0 for none
    bool stored;               ///< kept in the settings file
    bool sayMissing;           ///< the reader names the element when the file lacks it
    bool besidePrevious;       ///< the header tab sets it on the previous field's line
    const char* initial;       ///< the box's value in a new workspace
    const char* templateText;  ///< the element's text in the template
    const char* attributes;    ///< the element's attributes in the template, as written

    // Documents after JPK_KR(1); its table leaves these at their defaults.
    FieldType type = FieldType::String; ///< Float: an amount; Integer: a number; Date with a date box
    int minimum = 0;                    ///< an Integer's choice: minimum…maximum; 0…0 for any
    int maximum = 0;
    /// Left out of the file when empty; a Check is written as "1" when checked and left out otherwise.
    bool optional = false;
    const char* pairedWith = ""; ///< the element given together with this one: both or neither
    const char* emptyTakes = ""; ///< the element whose value this one takes when left empty
    const char* documentation = ""; ///< the schema's description of the element, for the window
    /// The names of an Integer's values minimum…maximum, for a drop-down; empty for a plain box.
    std::span<const char* const> valueNames = {};

    [[nodiscard]] QString elementName() const { return QString::fromLatin1(element); }
};

/// One field of a section's ledger table.
struct FieldSpec
{
    const char* name;
    FieldType type;
    int size;            ///< n of String[n]; 0 for the other types
    const char* label;   ///< "" shows the name
    bool visible;
    const char* element; ///< the row's child element; "" when the file has none for it
    int gridWidth;       ///< the ledger grid's column width; 0 for the default

    // Documents after JPK_KR(1); its tables leave these at their defaults.
    bool optional = false;   ///< the element is left out when the cell is empty
    /// One branch of the row's choice ("Wn", "Ma"): a row writes the fields of one branch only,
    /// the first whose first field (its amount) is not zero, else the first branch.
    const char* branch = "";
    bool numberedWhenEmpty = false; ///< left empty, the row's running number in the file is written
    /// Left empty, the code of this field cut at its last "-", "." or "/" is written (the parent
    /// account of S_1); a code without one, or that the cut would leave empty, names itself.
    const char* derivedFrom = "";
};

/// The value a derived field (FieldSpec::derivedFrom) takes from its source: the code cut at its
/// last "-", "." or "/", or the code itself when it has none or the cut would leave nothing.
[[nodiscard]] std::string_view derivedParentCode(std::string_view code);

/// How a control element's value is made.
enum class ControlSum {
    RowCount, ///< the number of rows
    Sum,      ///< the sum of a Float field's stored values
};

struct ControlSpec
{
    const char* element;
    ControlSum kind;
    const char* field;   ///< the summed field
};

/// One section of the document: a ledger table whose rows become repeated elements.
struct SectionSpec
{
    MappingTable mapping;       ///< its mapping table
    const char* key;            ///< "ZOiS", "DZ", "KZ": the mapping table's key and the controls' middle
    std::span<const FieldSpec> fields;
    const char* rowElement;     ///< "Dziennik"
    const char* rowAttributes;  ///< the row's attributes in the template, as written
    const char* numberElement;  ///< the running number, the row's first child; "" for none
    const char* parentSection;  ///< row element of the section its rows nest in; "" at the top
    const char* controlElement; ///< "DziennikCtrl"; "" for none
    std::span<const ControlSpec> controls;
    bool trimOnLoad;            ///< the reader trims the texts of its rows

    // The import.
    const char* startMarker;    ///< the block's markers in a common file
    const char* endMarker;
    const char* messageName;    ///< its name in the row filling's messages
    const char* importFailure;  ///< the import's word when not every line was read
    const char* importDone;     ///< the message after a file of its own was read
    const char* loadName;       ///< its name in the count after a JPK file is loaded
    const char* dumpFile;       ///< the file of the tables' dump

    const char* what;           ///< its name in the checks' messages, "Dziennika"
    const char* importNotDone;  ///< the message after a file of its own could not be read

    // Documents after JPK_KR(1); its table leaves these at their defaults.
    const char* wrapperElement = ""; ///< one element around all its rows, "ZOiS"; "" for none
    /// The header element whose number completes the row element: rowElement "ZOiS" with
    /// WariantZOiS 7 gives rows "ZOiS7"; "" for a fixed row element.
    const char* rowVariant = "";
    const char* joinField = "";      ///< nested rows: the field holding the parent row's key, "D_1"
    const char* parentKey = "";      ///< nested rows: the parent section's field it matches, "D_1"

    /// The row element for a variant number (the fixed row element when it has no variants).
    [[nodiscard]] QString rowName(int variant) const;
    [[nodiscard]] QString keyName() const { return QString::fromLatin1(key); }
    /// The ledger table's fields.
    [[nodiscard]] std::vector<FieldDef> fieldDefs() const;
    /// The spec of a field by name, or nullptr.
    [[nodiscard]] const FieldSpec* field(QStringView name) const;
};

/// One mapping table: how it is stored, titled and shown.
struct MappingTableSpec
{
    MappingTable table;
    const char* key;            ///< its name in the settings, "NAG"
    const char* title;          ///< the label above it
    const char* resetQuestion;
    const char* grid;           ///< the window's grid
    const char* tabCaption;     ///< the tab it is on
    const char* sectionName;    ///< what it fills, in messages about it; "" for the substitutions
    int rowHeight;
};

/// One form of a header choice: its element and its children in the file's order.
struct ChoiceFormSpec
{
    /// One child: a header element, and whether this form lets it out when empty.
    struct Child
    {
        const char* element;
        bool optional;
    };
    const char* element;           ///< "AdresPol"
    const char* when;              ///< the deciding value that chooses it ("PL"); "" for any other value
    std::span<const Child> children;
};

/// An element holding one of several forms, chosen by a header value: Podmiot1/Adres holds
/// AdresPol for the country code PL and AdresZagr for any other.
struct HeaderChoiceSpec
{
    const char* parent;    ///< "Podmiot1/Adres": the header fields with this parent are placed by the form
    const char* decidedBy; ///< the header element whose value chooses, "KodKraju"
    std::span<const ChoiceFormSpec> forms; ///< the first is the template's and that of an empty value

    /// The form for a deciding value (blanks and letter case ignored).
    [[nodiscard]] const ChoiceFormSpec& formFor(QStringView value) const;
};

/// A control element of the whole document, over the rows of one section.
struct DocumentControlSpec
{
    const char* element;  ///< "C_2"
    ControlSum kind;
    MappingTable section; ///< the section whose rows it counts or sums
    const char* field;    ///< the summed field; "" for a count
};

struct NamespaceSpec
{
    const char* prefix; ///< "" for the default namespace
    const char* uri;
};

/// A whole document type.
struct DocumentSpec
{
    const char* name;           ///< "JPK_KR(1)"
    const char* rootElement;
    const char* systemCode;     ///< KodFormularza's kodSystemowy, which the reader insists on
    const char* declaration;    ///< the template's first line
    const char* comment;        ///< the template's comment before the document element
    std::span<const NamespaceSpec> namespaces;
    const char* schemaLocation; ///< xsi:noNamespaceSchemaLocation
    std::span<const HeaderFieldSpec> header;
    std::span<const MappingTableSpec> mappingTables;
    std::span<const SectionSpec> sections;

    // Documents after JPK_KR(1); its description leaves these at their defaults.
    /// The schema location is written as xsi:schemaLocation, after the document's namespace,
    /// rather than as xsi:noNamespaceSchemaLocation.
    bool schemaLocationWithNamespace = false;
    /// The header lists each parent's fields in the file's order; otherwise the fields without a
    /// mapping row come first, then the others by mapping row.
    bool headerInFileOrder = false;
    std::span<const HeaderChoiceSpec> choices = {};
    /// The document element's children in order: header parents' first elements, sections' top
    /// elements and the control element. Empty: the header, then each section and its control.
    std::span<const char* const> bodyOrder = {};
    const char* controlElement = ""; ///< the document's control element, "Ctrl"; "" for none
    std::span<const DocumentControlSpec> controls = {};
    /// Text cells keep every character (the file is UTF-8), not only those of Windows-1250.
    bool textUtf8 = false;
    /// The key of the account-marker table in the settings file, "ZNK"; "" for a document whose
    /// accounts carry no markers.
    const char* markerTableKey = "";

    /// The section of a mapping table, or nullptr (NAG, DEF).
    [[nodiscard]] const SectionSpec* section(MappingTable t) const;
    /// The section whose row element this is (letter case ignored), or nullptr.
    [[nodiscard]] const SectionSpec* sectionByRow(QStringView element) const;
    [[nodiscard]] const MappingTableSpec& mappingTable(MappingTable t) const;
    /// The header field of this element, or nullptr.
    [[nodiscard]] const HeaderFieldSpec* headerByElement(QStringView element,
                                                         Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    /// The sections whose rows nest in this section's rows.
    [[nodiscard]] std::vector<const SectionSpec*> children(const SectionSpec& parent) const;
};

/// JPK_KR(1).
[[nodiscard]] const DocumentSpec& jpkKr1();
/// JPK_KR_PD(1), the yearly file for the income tax.
[[nodiscard]] const DocumentSpec& jpkKrPd();

/// The name under which a mapping table is stored in the settings ("NAG", "ZOiS", "DZ", "KZ", "DEF", "KON").
[[nodiscard]] QString mappingTableKey(MappingTable t);

} // namespace tabulo
