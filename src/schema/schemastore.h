#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

struct _xmlSchema;

namespace tabulo::schema {

struct OfficialSchema;

/// Where schemas come from during a validation.
struct ValidationOptions
{
    /// The catalog ("catalog.xml") and cache folder of schemas; empty means the program's folder.
    QString schemasDir;
    /// A schema missing from the folder may be downloaded into it.
    bool allowNetwork = true;
    /// Limit of one schema download without any data arriving.
    int networkTimeoutMs = 30000;
    /// Where WeryfikujPlikJPK leaves the validator's "ustawienia.xml"; empty: it is not written.
    QString settingsFile;
    /// Further addresses of files of the official schema set (address -> file name), beside the
    /// ones the program knows: what is fetched from them must be the official bytes.
    QHash<QString, QString> officialAddresses;
};

/// The schema folder the options name (the program's folder when none is given).
[[nodiscard]] QString schemasDirOf(const ValidationOptions& options);

/// Where the bytes of a schema came from.
enum class SchemaSource
{
    File,    ///< a local file: named, beside the document, in the schema folder or its catalog
    BuiltIn, ///< the official set built into the program
    Cache,   ///< an earlier download
    Network, ///< downloaded now
};

/// Resolves schema addresses, in this order: a local path as given (the folder of the main
/// schema and the schema folder only); for an address, the schema folder's catalog and a file of
/// the official set in that folder holding the official bytes; the official set built into the
/// program, under every address the file is published at; the cached copy of that very address
/// in the folder's "cache"; and, when allowed, a download into it.
class SchemaStore
{
public:
    explicit SchemaStore(const ValidationOptions& options);

    /// The content for an address or local path; a null array with error set when unavailable.
    /// source, when given, learns where the content came from.
    [[nodiscard]] QByteArray fetch(const QString& address, QString& error, SchemaSource* source = nullptr);
    /// Lets local files below this folder be read (the folder of a local main schema).
    void allowFolder(const QString& dir);
    /// The file that holds (or will hold) a remote address: its catalog entry when that file is
    /// there; for an address of the official set, its file in the folder when that holds the
    /// official bytes; else its download path.
    [[nodiscard]] QString cachePath(const QString& url);
    /// The address is one the catalog or the official set knows exactly (used as it stands).
    [[nodiscard]] bool knows(const QString& address);
    /// Where a download of the address is kept: a file below "cache/<host>" named after the whole
    /// address. Downloads never write anywhere else (not into a catalog entry's file).
    [[nodiscard]] QString downloadPath(const QString& url) const;

private:
    void loadCatalog();
    /// The catalog's file or the schema folder's official file for a remote address; empty when none.
    [[nodiscard]] QString localFileFor(const QString& url);
    [[nodiscard]] QByteArray readLocal(const QString& path, QString& error) const;

    QString m_dir;
    bool m_allowNetwork;
    int m_timeoutMs;
    bool m_catalogLoaded = false;
    QHash<QString, QString> m_catalog; // decoded address -> file
    QHash<QString, const OfficialSchema*> m_official; // decoded address -> official file
    QStringList m_allowed;
};

/// A parsed schema set; frees itself.
struct SchemaDeleter
{
    void operator()(_xmlSchema* s) const;
};
using SchemaPtr = std::unique_ptr<_xmlSchema, SchemaDeleter>;

/// What a schema load read.
struct SchemaOrigin
{
    SchemaSource mainSource = SchemaSource::File; ///< where the main schema came from
    /// Every file read, the main schema first, holds the bytes of one of the official set.
    bool allOfficial = false;
    /// The official file the main schema's bytes are, or null.
    const OfficialSchema* mainOfficial = nullptr;
};

/// Loads the schema at location (an address or a local path) with everything it imports or
/// includes, and checks that it describes the namespace nameSpace. Null with error set on failure.
/// origin, when given, learns where the files came from.
[[nodiscard]] SchemaPtr loadSchema(const QString& nameSpace, const QString& location, SchemaStore& store,
                                   QString& error, SchemaOrigin* origin = nullptr);

} // namespace tabulo::schema
