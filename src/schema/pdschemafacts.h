#pragma once

// What the built-in schema of a document says beyond its description: the currency list and the
// dictionaries of the variant rows, each value with its documentation, read once from the
// program's own copy of the main schema.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace tabulo {
struct DocumentSpec;
} // namespace tabulo

namespace tabulo::schema {

/// One value of a schema dictionary and its documentation ("WYNIKOWE | … | Usługi obce").
struct SchemaValue
{
    QByteArray value;
    QString documentation;
};

/// The value lists of a document's schema.
struct SchemaFacts
{
    struct Child
    {
        bool required = true;
        QSet<QByteArray> dictionary;     // empty: any text
        std::vector<SchemaValue> values; // the dictionary in schema order, documented
    };
    QSet<QByteArray> currencies;
    QSet<QByteArray> currencyElements; // elements of the currency type
    QHash<QByteArray, QHash<QByteArray, Child>> rowChildren; // "ZOiS7" -> "S_12_1" -> ...
    bool loaded = false;
};

/// Reads the facts from the built-in main schema of the document; not loaded when it has none.
[[nodiscard]] SchemaFacts readSchemaFacts(const DocumentSpec& document);
/// The facts of the document read once (the program knows one document with such lists).
[[nodiscard]] const SchemaFacts& schemaFacts(const DocumentSpec& document);

/// Whether the built-in schema of a document laid out by its body order requires a child of a
/// variant row ("S_12_1" of "ZOiS7"); false for a row or child it does not name.
[[nodiscard]] bool schemaRequiresChild(const DocumentSpec& document, const QString& row, const char* child);

} // namespace tabulo::schema
