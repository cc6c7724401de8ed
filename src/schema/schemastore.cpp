/*
 * Turns schema addresses into bytes and loads a schema through libxml2 with every file coming from
 * that lookup. For a remote address, fetch tries the schema folder, then the built-in copy of an
 * official file, then the download cache, and last the network; a local path must lie below an
 * allowed folder. loadSchema installs a loader that sends the parser's requests to fetch and
 * records whether the files are official. Addresses used as keys are percent-decoded on insertion
 * and on lookup, so both sides have to go through decoded().
 */
#include "schemastore.h"

#include "core/session.h"
#include "httpdownload.h"
#include "officialschemas.h"
#include "xmlsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <libxml/xmlschemas.h>
#include <libxml/schemasInternals.h>

namespace tabulo::schema {

namespace {

bool isRemote(const QString& address)
{
    return address.startsWith(u"http://", Qt::CaseInsensitive) || address.startsWith(u"https://", Qt::CaseInsensitive);
}

QString decoded(const QString& address) { return QUrl::fromPercentEncoding(address.toUtf8()); }

// A local path from a path or a file: address.
QString localPathOf(const QString& address)
{
    if (address.startsWith(u"file:", Qt::CaseInsensitive))
        return QUrl(address).toLocalFile();
    return address;
}

// cleanPath folds .. segments first, so schemas/../other/a.xsd is not below schemas. The added
// slash keeps schemas2/a.xsd from passing as a file of schemas.
bool isBelow(const QString& path, const QString& dir)
{
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p.startsWith(d + u'/');
}

} // namespace

QString schemasDirOf(const ValidationOptions& options)
{
    return options.schemasDir.isEmpty() ? programDir() : options.schemasDir;
}

SchemaStore::SchemaStore(const ValidationOptions& options)
    : m_dir(schemasDirOf(options)), m_allowNetwork(options.allowNetwork), m_timeoutMs(options.networkTimeoutMs)
{
    // The schema folder is allowed from the start; allowFolder only ever adds to the list.
    m_allowed << m_dir;
    for (const OfficialSchema& o : officialSchemas())
        for (const QString& a : o.addresses)
            m_official.insert(decoded(a), &o);
    // The options map an address to an official file name. They are entered after the built-in
    // table, so they win for an address present in both; names that are not official are skipped.
    // The stored pointers refer to the static table and need no cleanup.
    for (auto it = options.officialAddresses.cbegin(); it != options.officialAddresses.cend(); ++it)
        if (const OfficialSchema* o = officialSchemaNamed(it.value()))
            m_official.insert(decoded(it.key()), o);
}

// Tells whether an address is listed, not whether a file for it exists: a catalog entry pointing
// to a missing file still counts.
bool SchemaStore::knows(const QString& address)
{
    loadCatalog();
    const QString key = decoded(address);
    return m_catalog.contains(key) || m_official.contains(key);
}

void SchemaStore::allowFolder(const QString& dir) { m_allowed << dir; }

void SchemaStore::loadCatalog()
{
    if (m_catalogLoaded)
        return;
    // Set before the file is opened, so a missing catalog is looked for only once per store.
    m_catalogLoaded = true;
    QFile file(QDir(m_dir).filePath(QStringLiteral("catalog.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Our own reading of the catalog's uri and system entries: no DTD, no external references.
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on a parse error, so a malformed catalog keeps the entries read
    // before the error.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attrs = xml.attributes();
        QString key;
        if (xml.name() == u"uri")
            key = attrs.value(QStringLiteral("name")).toString();
        else if (xml.name() == u"system")
            key = attrs.value(QStringLiteral("systemId")).toString();
        const QString uri = attrs.value(QStringLiteral("uri")).toString();
        // Elements other than uri and system leave the key empty and drop out here. Remote targets
        // are skipped too, so the catalog can only point to local files.
        if (key.isEmpty() || uri.isEmpty() || isRemote(uri))
            continue;
        // A relative target is taken from the schema folder: xsd/a.xsd becomes a.xsd in its xsd
        // subfolder.
        m_catalog.insert(decoded(key), QDir(m_dir).absoluteFilePath(localPathOf(uri)));
    }
}

QString SchemaStore::localFileFor(const QString& url)
{
    loadCatalog();
    // A catalog entry whose file is missing does not end the search; the official file beside it
    // is tried next.
    const auto it = m_catalog.constFind(decoded(url));
    if (it != m_catalog.constEnd() && QFileInfo::exists(*it))
        return *it;
    // A file of the official set in the schema folder answers for every address it is
    // published under, once its bytes are the official ones.
    if (const OfficialSchema* o = m_official.value(decoded(url))) {
        const QString beside = QDir(m_dir).filePath(o->fileName);
        QFile f(beside);
        // A file with other bytes is passed over without an error, which lets fetch go on to the
        // built-in copy.
        if (f.open(QIODevice::ReadOnly) && o->matches(f.readAll()))
            return beside;
    }
    return {};
}

// The returned path need not exist: without a local file it is the place where a download would be
// stored.
QString SchemaStore::cachePath(const QString& url)
{
    const QString local = localFileFor(url);
    return local.isEmpty() ? downloadPath(url) : local;
}

QString SchemaStore::downloadPath(const QString& url) const
{
    // A downloaded schema answers only for its own address: it lives in a folder of its host,
    // under a name made from the whole address, so that no file it names (not even the trusted
    // local schema beside the program) and no other address with the same last segment can
    // take its place.
    const QUrl u(url);
    QString host = u.host().toLower();
    // Keeps two servers on one host apart: port 8080 on host a.b gives the folder a.b_8080.
    if (u.port() >= 0)
        host += QStringLiteral("_%1").arg(u.port());
    static const QRegularExpression unsafe(QStringLiteral("[^a-z0-9.\\-_]"));
    host.replace(unsafe, QStringLiteral("_"));
    // An empty name would drop the folder level and .. would lead out of the cache folder, so both
    // get an underscore in front.
    if (host.isEmpty() || host.startsWith(u'.'))
        host.prepend(u'_');
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._()\\-]+\\.xsd$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Decoding comes before the cut, so an encoded slash also ends a segment and cannot reach the
    // file name.
    const QString last = decoded(u.path()).section(u'/', -1);
    // The address is hashed as written, without decoding, so two spellings of one address get
    // separate cache files.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    QString name = QString::fromLatin1(hash);
    // A last segment of types.xsd gives the 20 hash digits followed by -types.xsd. One with other
    // characters, or without the .xsd ending, is dropped and the name is just the digits and .xsd.
    name += plain.match(last).hasMatch() ? QStringLiteral("-") + last : QStringLiteral(".xsd");
    return QDir(m_dir).filePath(QStringLiteral("cache/%1/%2").arg(host, name));
}

QByteArray SchemaStore::readLocal(const QString& path, QString& error) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return {};
    }
    QByteArray data = file.readAll();
    // Callers take a null array as failure, so an empty file has to come back as empty but not
    // null.
    if (data.isNull())
        data = QByteArray("");
    return data;
}

QByteArray SchemaStore::fetch(const QString& address, QString& error, SchemaSource* source)
{
    SchemaSource ignored;
    SchemaSource& from = source != nullptr ? *source : ignored;
    // Covers local paths and files of the schema folder; the later branches overwrite it. On
    // failure the value says nothing about where data came from.
    from = SchemaSource::File;
    if (!isRemote(address)) {
        // Refuses other schemes, such as ftp, which would otherwise be treated as a relative path.
        if (address.contains(u"://") && !address.startsWith(u"file:", Qt::CaseInsensitive)) {
            error = QStringLiteral("Nieobsługiwany adres schematu: %1").arg(address);
            return {};
        }
        QString path = localPathOf(address);
        // The literal path is tried first, so a file whose name really contains a percent sign is
        // still found.
        if (!QFileInfo::exists(path) && QFileInfo::exists(decoded(path)))
            path = decoded(path);
        // Must stay after the decoding above: a decoded path can contain .. segments that the
        // encoded one did not show.
        const bool allowed = std::any_of(m_allowed.cbegin(), m_allowed.cend(),
                                         [&](const QString& dir) { return isBelow(path, dir); });
        if (!allowed) {
            error = QStringLiteral("Odmowa wczytania pliku spoza katalogu schematów: %1").arg(path);
            return {};
        }
        return readLocal(path, error);
    }
    const OfficialSchema* official = m_official.value(decoded(address));
    // Dereferences official, so it may be called only when the address belongs to an official
    // file.
    const auto notOfficial = [&](const QString& where) {
        error = QStringLiteral("%1 nie jest oficjalnym schematem %2 (suma SHA-256 się nie zgadza) - odrzucony")
                    .arg(where, official->fileName);
    };
    // What the schema folder holds for the address comes first.
    if (const QString local = localFileFor(address); !local.isEmpty()) {
        QByteArray data = readLocal(local, error);
        // This check matters for files named by the catalog, which localFileFor returns without
        // looking at their bytes. A mismatch here is an error and does not fall back to the
        // built-in copy.
        if (official && !data.isNull() && !official->matches(data)) {
            notOfficial(local);
            return {};
        }
        return data;
    }
    // Then the program's own copy: an official file needs neither a cache nor the network.
    if (official) {
        QByteArray data = official->builtInBytes();
        if (data.isNull()) {
            notOfficial(official->builtInPath());
            return {};
        }
        from = SchemaSource::BuiltIn;
        return data;
    }
    const QString path = downloadPath(address);
    // Checked before the network switch, so schemas downloaded earlier still load with the network
    // turned off.
    if (QFileInfo::exists(path)) {
        from = SchemaSource::Cache;
        return readLocal(path, error);
    }
    if (!m_allowNetwork) {
        error = QStringLiteral("Brak schematu %1 w katalogu %2 (pobieranie z sieci wyłączone)")
                    .arg(address, QDir::toNativeSeparators(m_dir));
        return {};
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The body is collected in memory, so nothing is written to disk unless the whole request
    // succeeded.
    HttpGetResult r = httpGet(address, buffer, m_timeoutMs);
    if (!r.ok) {
        error = QStringLiteral("Błąd pobierania z %1\r%2").arg(address, r.error);
        return {};
    }
    // The cache is written atomically: a failure leaves no half schema behind.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    // The result of mkpath is not tested because a missing folder makes open fail here. Until
    // commit succeeds the target path is untouched. A failed write fails the whole fetch, although
    // the body did arrive.
    if (!out.open(QIODevice::WriteOnly) || out.write(buffer.data()) != buffer.data().size() || !out.commit()) {
        error = QStringLiteral("%1: %2").arg(path, out.errorString());
        return {};
    }
    from = SchemaSource::Network;
    return buffer.data();
}

void SchemaDeleter::operator()(_xmlSchema* s) const { xmlSchemaFree(s); }

// Returns a null schema and sets error on failure; origin is written only on success. The
// namespace is compared after parsing, because the target namespace is known only then.
SchemaPtr loadSchema(const QString& nameSpace, const QString& location, SchemaStore& store, QString& error,
                     SchemaOrigin* origin)
{
    QString main = location;
    if (!isRemote(location)) {
        const QFileInfo info(localPathOf(location));
        main = info.absoluteFilePath();
        // Lets a local main schema include files from its own folder and below. The permission
        // stays in the store after this call.
        store.allowFolder(info.absolutePath());
    }
    // The first file the parse asks for is the main schema; whether each one is official is
    // told by its bytes, wherever it came from.
    SchemaOrigin seen;
    bool first = true;
    // Has to be in place before xmlSchemaParse and stay alive through it. The lambda works on seen
    // and first by reference, and a failed fetch changes neither.
    ScopedSchemaLoader loader([&](const QString& url, QString& err) {
        SchemaSource source = SchemaSource::File;
        QByteArray data = store.fetch(url, err, &source);
        if (data.isNull())
            return data;
        const OfficialSchema* official = officialSchemaWithBytes(data);
        if (first) {
            first = false;
            seen.mainSource = source;
            seen.mainOfficial = official;
            seen.allOfficial = official != nullptr;
        } else {
            // One file that is not official settles the answer: official, other, official gives
            // true, false, false.
            seen.allOfficial = seen.allOfficial && official != nullptr;
        }
        return data;
    });
    XmlErrorCollector errors;
    const QByteArray url = main.toUtf8();
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(url.constData());
    if (pctxt == nullptr) {
        error = QStringLiteral("xmlSchemaNewParserCtxt");
        return {};
    }
    // The context keeps the address of errors, which therefore has to outlive the parse.
    xmlSchemaSetParserStructuredErrors(pctxt, &XmlErrorCollector::handler, &errors);
    SchemaPtr schema(xmlSchemaParse(pctxt));
    // Freed before the result is tested, so both outcomes release the context.
    xmlSchemaFreeParserCtxt(pctxt);
    if (!schema) {
        error = errors.first.reason.isEmpty() ? QStringLiteral("Nie można wczytać schematu %1").arg(location)
                                              : errors.first.reason;
        return {};
    }
    // A schema without a target namespace gives an empty string, which matches only when the
    // caller passed an empty namespace.
    const QString target = schema->targetNamespace != nullptr
        ? QString::fromUtf8(reinterpret_cast<const char*>(schema->targetNamespace))
        : QString();
    if (target != nameSpace) {
        error = QStringLiteral("Przestrzeń nazw schematu \"%1\" nie zgadza się z podaną \"%2\"").arg(target, nameSpace);
        return {};
    }
    if (origin != nullptr)
        *origin = seen;
    return schema;
}

} // namespace tabulo::schema
