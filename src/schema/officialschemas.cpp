/*
 * Two fixed tables live here: the official schema files with their digests and addresses, and the
 * documents with their root namespaces. The lookups scan them linearly by name, address, content
 * or namespace and return pointers into function-local statics, which stay valid until program
 * exit and must not be deleted. A document leads to its main schema by file name, and a schema
 * entry leads to its embedded copy through the resource folder, which is registered when its path
 * is first asked for. Embedded bytes are handed out only after their digest matches the table.
 */
#include "officialschemas.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>
#include <mutex>

// The resources live in this static library: nothing else refers to them, so the linker would
// leave them out unless they are registered from code that is used.
static void initOfficialSchemaResources() { Q_INIT_RESOURCE(officialschemas); }

namespace tabulo::schema {

namespace {

// Table addresses and looked-up addresses both pass through here, so a name written with %281%29
// equals one written with (1). Nothing else is normalised: letter case and http against https
// still count.
QString percentDecoded(const QString& address) { return QUrl::fromPercentEncoding(address.toUtf8()); }

// Runs the registration once, even when several threads ask at the same time. The function it
// calls is defined outside the namespaces because Q_INIT_RESOURCE cannot be used inside one.
void ensureResources()
{
    static std::once_flag once;
    std::call_once(once, initOfficialSchemaResources);
}

} // namespace

bool OfficialSchema::matches(const QByteArray& bytes) const
{
    // toHex() gives lower-case digits and the comparison is exact, so digests in the table have to
    // be written in lower case.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() == sha256;
}

// For the first table entry this gives :/schematy/jpk_kr1/Schemat_JPK_KR(1)_v1-0.xsd. Going
// through builtInSchemasDir() also registers the resources, so the path can be opened at once.
QString OfficialSchema::builtInPath() const { return builtInSchemasDir() + u'/' + set + u'/' + fileName; }

QByteArray OfficialSchema::builtInBytes() const
{
    QFile file(builtInPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // A digest mismatch gives the same null array as a file that cannot be opened, so callers need
    // only one test.
    return matches(bytes) ? bytes : QByteArray();
}

QString builtInSchemasDir()
{
    // Has to precede any use of the returned path: until the registration has run, the folder may
    // not exist.
    ensureResources();
    return QStringLiteral(":/schematy");
}

const std::vector<OfficialSchema>& officialSchemas()
{
    // The ministry has moved the main schemas more than once; every address it has published a
    // file under, and the ones widespread bookkeeping systems write, name the same bytes.
    static const QString crd = QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/");
    static const QString kr = QStringLiteral("jpk_kr1");
    static const QString pd = QStringLiteral("jpk_kr_pd");
    // Each entry lists file name, digest, addresses and set in member order. The file name and set
    // together form the resource path, so a new entry also needs its file embedded there. File
    // names must stay unique across both sets, because lookup by name returns the first match.
    static const std::vector<OfficialSchema> set{
        {QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd"),
         "eeda7c0924b4c889933083af92706a0f5f0c54155251e5063108c6ace4dcf9c1",
         {QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR(1)_v1-0.xsd"),
          QStringLiteral("https://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR(1)_v1-0.xsd"),
          QStringLiteral("https://www.gov.pl/attachment/6fe929f1-398d-45ac-baa3-e4a12a336a42"),
          QStringLiteral("https://www.gov.pl/documents/2034621/2182793/Schemat_JPK_KR(1)_v1-0.xsd/"
                         "30ee4a20-f2f5-ba7d-6c90-8500facddd60"),
          // What the preparation derives from the namespace of a JPK_KR(1) document.
          QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/schemat.xsd")},
         kr},
        {QStringLiteral("StrukturyDanych_v4-0E.xsd"),
         "a552ffb48be94a6825e4633f32fbed49e0b9f7684a987798ea80f19dbb640dbc",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/StrukturyDanych_v4-0E.xsd")},
         kr},
        {QStringLiteral("ElementarneTypyDanych_v4-0E.xsd"),
         "f755041536245044d113306a7611c1a44a7f6a1024a00cf11ec05973b11bf039",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/ElementarneTypyDanych_v4-0E.xsd")},
         kr},
        {QStringLiteral("KodyUrzedowSkarbowych_v4-0E.xsd"),
         "f12b96a080f32cf1b07e42764680c3c3983433e516342c50060b9738d671bc0a",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/KodyUrzedowSkarbowych_v4-0E.xsd")},
         kr},
        {QStringLiteral("KodyKrajow_v4-1E.xsd"),
         "02275945cbdbca7b3f92e6d6ef034987ccd029b73a2c0d015294a2872e141d28",
         {crd + QStringLiteral("2016/01/25/eD/DefinicjeTypy/KodyKrajow_v4-1E.xsd")},
         kr},
        {QStringLiteral("KodyCechKrajow_v3-0E.xsd"),
         "4087f29027b69099397d34b276f9e26c7d6c1d835d988105b0f96df754ab321c",
         {crd + QStringLiteral("2013/05/23/eD/KodyCECHKRAJOW/KodyCechKrajow_v3-0E.xsd")},
         kr},
        {QStringLiteral("Schemat_JPK_KR_PD(1)_v1-1.xsd"),
         "251bab822af09d638225068538dcd64c0b3b56c11a13a0c7cda0f709e0d5063a",
         {QStringLiteral("https://www.gov.pl/attachment/4ec8f106-032c-42f2-9fb5-15b5ec5ca670"),
          // What the preparation derives from the namespace of a JPK_KR_PD(1) document.
          QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/09/04/09041/schemat.xsd")},
         pd},
        {QStringLiteral("StrukturyDanych_v10-0E.xsd"),
         "1137ce6e3c11c2b9ef3f05e4e72d6dcd6b4fa94908ea558f2ba15de0259bb2aa",
         {crd + QStringLiteral("2022/01/05/eD/DefinicjeTypy/StrukturyDanych_v10-0E.xsd")},
         pd},
        {QStringLiteral("ElementarneTypyDanych_v10-0E.xsd"),
         "8a531cb181d3e298d11b28766655ae91fee2d7851440095932ffc82137ed2be1",
         {crd + QStringLiteral("2022/01/05/eD/DefinicjeTypy/ElementarneTypyDanych_v10-0E.xsd")},
         pd},
        {QStringLiteral("KodyKrajow_v10-0E.xsd"),
         "1d41a1b3184188f2d20a51d3afde26204dda182ec5dacf018204dcc9870dc644",
         {crd + QStringLiteral("2022/01/05/eD/DefinicjeTypy/KodyKrajow_v10-0E.xsd")},
         pd},
        {QStringLiteral("KodyUrzedowSkarbowych_v8-0E.xsd"),
         "af27f583ea1ceb44ed37e0ec0d9bfdf2bfda74aadd5841ccbf0fc241175c2e91",
         {crd + QStringLiteral("2022/01/05/eD/KodyUrzedowSkarbowych/KodyUrzedowSkarbowych_v8-0E.xsd")},
         pd},
    };
    return set;
}

const OfficialSchema* officialSchemaNamed(const QString& fileName)
{
    for (const OfficialSchema& s : officialSchemas())
        if (s.fileName == fileName)
            return &s;
    return nullptr;
}

const OfficialSchema* officialSchemaAt(const QString& address)
{
    if (address.isEmpty())
        return nullptr;
    const QString key = percentDecoded(address);
    for (const OfficialSchema& s : officialSchemas())
        for (const QString& a : s.addresses)
            if (percentDecoded(a) == key)
                return &s;
    return nullptr;
}

const OfficialSchema* officialSchemaWithBytes(const QByteArray& bytes)
{
    // Hashed once before the loop; calling matches() on each entry would hash the same bytes again
    // every time.
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    for (const OfficialSchema& s : officialSchemas())
        if (s.sha256 == hash)
            return &s;
    return nullptr;
}

const OfficialSchema& OfficialDocument::mainSchema() const
{
    // mainFile must name an entry of officialSchemas(), as it does for both documents in the
    // table. The assertion checks this in debug builds only, and the dereference below relies on
    // it.
    const OfficialSchema* s = officialSchemaNamed(mainFile);
    Q_ASSERT(s != nullptr);
    return *s;
}

const std::vector<OfficialDocument>& officialDocuments()
{
    static const std::vector<OfficialDocument> documents{
        {QStringLiteral("JPK_KR(1)"), QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/"),
         QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd")},
        {QStringLiteral("JPK_KR_PD(1)"), QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/09/04/09041/"),
         QStringLiteral("Schemat_JPK_KR_PD(1)_v1-1.xsd")},
    };
    return documents;
}

const OfficialDocument* officialDocumentOf(const QString& nameSpace)
{
    // The comparison is exact, including the slash that ends both namespaces in the table: the
    // same text without it finds nothing.
    for (const OfficialDocument& d : officialDocuments())
        if (d.nameSpace == nameSpace)
            return &d;
    return nullptr;
}

} // namespace tabulo::schema
