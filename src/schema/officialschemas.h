#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tabulo::schema {

/// One file of an official schema set: its name, the SHA-256 of its bytes as published, the
/// addresses it is published or commonly referenced under, and the set it belongs to.
struct OfficialSchema
{
    QString fileName;
    QByteArray sha256; // hex
    QStringList addresses;
    QString set; ///< the folder of its set among the built-in files ("jpk_kr1", "jpk_kr_pd")

    /// The bytes are this file as published.
    [[nodiscard]] bool matches(const QByteArray& bytes) const;
    /// Where the program carries its copy (a Qt resource path).
    [[nodiscard]] QString builtInPath() const;
    /// The program's own copy of the file; null when the copy is not the official bytes.
    [[nodiscard]] QByteArray builtInBytes() const;
};

/// A document whose official schema set the program carries.
struct OfficialDocument
{
    QString name;      ///< "JPK_KR(1)"
    QString nameSpace; ///< the namespace of its root element
    QString mainFile;  ///< the file of its main schema

    /// The main schema's entry in the official set.
    [[nodiscard]] const OfficialSchema& mainSchema() const;
};

/// Every file of the official sets the program knows and carries.
[[nodiscard]] const std::vector<OfficialSchema>& officialSchemas();

/// The official file of that name, or null.
[[nodiscard]] const OfficialSchema* officialSchemaNamed(const QString& fileName);

/// The official file published under that address (compared without percent-encoding), or null.
[[nodiscard]] const OfficialSchema* officialSchemaAt(const QString& address);

/// The official file whose bytes these are, or null.
[[nodiscard]] const OfficialSchema* officialSchemaWithBytes(const QByteArray& bytes);

/// The documents whose official schemas the program carries.
[[nodiscard]] const std::vector<OfficialDocument>& officialDocuments();

/// The document of that root namespace, or null.
[[nodiscard]] const OfficialDocument* officialDocumentOf(const QString& nameSpace);

/// The resource folder of the built-in sets, each set in a folder of its own with its
/// catalog.xml and SHA256SUMS as published.
[[nodiscard]] QString builtInSchemasDir();

} // namespace tabulo::schema
