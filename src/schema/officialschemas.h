#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace tabulo::schema {

/// One file of the official JPK_KR(1) schema set: its name, the SHA-256 of its bytes as
/// published, and the addresses it is published or commonly referenced under.
struct OfficialSchema
{
    QString fileName;
    QByteArray sha256; // hex
    QStringList addresses;

    /// The bytes are this file as published.
    [[nodiscard]] bool matches(const QByteArray& bytes) const;
};

/// The official schema set the program knows without a catalog.
[[nodiscard]] const std::vector<OfficialSchema>& officialSchemas();

/// The official file of that name, or null.
[[nodiscard]] const OfficialSchema* officialSchemaNamed(const QString& fileName);

} // namespace tabulo::schema
