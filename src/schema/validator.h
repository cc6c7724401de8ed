#pragma once

#include "core/prompter.h"
#include "officialschemas.h"
#include "schemastore.h"

#include <QRect>
#include <QString>
#include <functional>

namespace tabulo::schema {

/// The seven inputs of one validation, as the validator window shows them.
struct ValidatorInputs
{
    QString xmlFile;         ///< JvFilenameEdit_XML: the XML file to validate
    QString nameSpace;       ///< ed_NameSpace: the namespace the schema is registered under
    QString schemaXsd;       ///< fn_ShematXSD: the schema, a local path or an address
    bool getFromXml = true;  ///< cbh_GetFromXML: derive namespace and schema from the file
    bool msxml6 = false;     ///< xsd_1: method MSXML6
    bool ixmldom = true;     ///< xsd_2: method IXMLDOM
    bool noDek = false;      ///< chb_noDek: the document element is the validation block

    bool operator==(const ValidatorInputs&) const = default;
};

/// The validator window's settings: its inputs and its placement (null when never stored).
struct ValidatorSettings
{
    ValidatorInputs inputs;
    QRect placement;
};

/// "ustawienia.xml" in the settings folder (configDir).
[[nodiscard]] QString validatorSettingsPath();
/// Reads the validator's settings; a missing or broken file gives the defaults (false then).
bool loadValidatorSettings(const QString& path, ValidatorSettings& settings);
/// Writes the validator's settings atomically; false (the old file intact, reason set) on failure.
bool saveValidatorSettings(const QString& path, const ValidatorSettings& settings, QString* reason = nullptr);
/// The message of a failed write of the validator's settings.
[[nodiscard]] QString validatorSettingsFailure(const QString& path, const QString& reason);

/// What the preparation found about the validation block (xsdNode).
struct ValidationBlock
{
    bool found = false;
    QString qualifiedName;
    QString namespaceUri;
    QString noNamespaceSchemaLocation; ///< attribute "xsi:noNamespaceSchemaLocation", by its literal name
    QString tns;                       ///< attribute "xmlns:tns"
    QString schemaLocation;            ///< attribute "xsi:schemaLocation", by its literal name
};

/// The schema a validation went on to use once the preparation had passed.
struct SchemaUsed
{
    bool prepared = false; ///< the file was read and its block found: a verdict was due
    QString nameSpace;
    QString schemaXsd;     ///< empty: method MSXML6 checked the file without a schema
    bool loaded = false;   ///< the schema was loaded (origin is known)
    SchemaOrigin origin;   ///< where its files came from
    QString rootName;      ///< the document element's local name
    QString rootNamespace; ///< the document element's namespace

    /// The main schema came from the set built into the program.
    [[nodiscard]] bool builtIn() const { return loaded && origin.mainSource == SchemaSource::BuiltIn; }
    /// The document element is in the namespace of a document the program knows (null: it is not).
    [[nodiscard]] const OfficialDocument* document() const;
    /// Every schema file used holds the official bytes of the document's own schema set.
    [[nodiscard]] bool official() const;
};

/// What a validation is doing; the window shows it (on its button), the engine only says it.
enum class ValidationStage
{
    Ready,          ///< nothing runs: a validation may start
    ReadingXml,     ///< the preparation reads the file and finds its validation block
    CheckingIxmldom, ///< method IXMLDOM loads the schema and checks the file
    CheckingMsxml6, ///< method MSXML6 loads the schema
};

/// The validator (TForm_WalidatorXML) without its window: the inputs, the stage and the two
/// validation methods. Every message goes through the prompter.
class WalidatorXML
{
public:
    WalidatorXML(Prompter& prompter, ValidationOptions options);

    /// The block names sought in this order.
    [[nodiscard]] static const QStringList& blockNames();
    /// The version string of the class identifiers.
    [[nodiscard]] static QString msxmlVersion() { return QStringLiteral("6.0"); }

    /// Preparation: checks the file is well-formed, finds the validation block and derives the
    /// namespace and schema inputs. Streams the file.
    bool WczytajXML();
    /// Method IXMLDOM: true only when the document is valid against the schema.
    bool Weryfikacja2();
    /// Method MSXML6: true when the document loaded without a parse or validation error. A schema
    /// that cannot be loaded raises TabuloError (its message has no text of this method's own).
    bool Weryfikacja1();
    /// Runs the chosen method; a raised error is shown as a message.
    void validate();
    /// The schema of the last validation.
    [[nodiscard]] SchemaUsed schemaUsed() const;

    ValidatorInputs inputs;
    ValidationBlock xsdNode;
    /// A namespace or schema already in the inputs is kept although the file declares another
    /// (a schema named on the command line wins over the file's own). Off in the window.
    bool keepGiven = false;

    ValidationStage stage = ValidationStage::Ready;
    bool busy = false; ///< a long step runs (the window shows the hourglass)
    /// Called whenever the stage, busy or the inputs change (the window shows them here).
    std::function<void()> changed;

private:
    void setStage(ValidationStage s);
    void notify();

    /// The schema to load: a location the document gave relative to itself is looked for
    /// beside the document first, then in the schema folder.
    [[nodiscard]] QString schemaToLoad() const;

    /// The reason of a failed validation with the file it is about.
    [[nodiscard]] QString aboutFile(const QString& reason) const;

    Prompter& m_prompter;
    ValidationOptions m_options;
    bool m_schemaFromDocument = false;
    bool m_schemaLoaded = false;
    SchemaOrigin m_origin;
    QString m_rootName;
    QString m_rootNamespace;
};

/// Validates a written JPK_KR file with method IXMLDOM. The local schema "Schemat_JPK_KR(1)_v1-0.xsd"
/// in the schema folder is used for a file that declares no schema; the outcome reaches the
/// user through the prompter. Leaves the validator's settings in options.settingsFile when set.
/// Returns the validation's verdict; used, when given, learns the schema it was checked against.
bool WeryfikujPlikJPK(const QString& fileName, Prompter& prompter, const ValidationOptions& options,
                      SchemaUsed* used = nullptr);

/// The location within an "xsi:schemaLocation" value (up to ".xsd"), or
/// the value's leading part when no location can be cut out.
[[nodiscard]] QString locationFromSchemaLocation(const QString& value);
/// Platform rule: a declared schema reference is cut to the text behind the first blank or
/// control character, leading blanks removed.
[[nodiscard]] QString cutDeclaredReference(const QString& value);

} // namespace tabulo::schema
