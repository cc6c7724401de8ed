#include "schema/officialschemas.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

using namespace tabulo::schema;

namespace {

QByteArray resource(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "hash  name" lines of a SHA256SUMS file.
std::map<QString, QByteArray> sums(const QByteArray& text)
{
    std::map<QString, QByteArray> out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype gap = line.indexOf("  ");
        EXPECT_EQ(gap, 64) << line.constData();
        out[QString::fromUtf8(line.mid(gap + 2).trimmed())] = line.left(gap);
    }
    return out;
}

const QStringList kSets = {QStringLiteral("jpk_kr1"), QStringLiteral("jpk_kr_pd")};

} // namespace

// Every file the program carries is the ministry's, byte for byte: its SHA-256 is the one in the
// set's SHA256SUMS and the one the program trusts, and nothing is carried or trusted that is not
// listed there.
TEST(BuiltInSchemas, EveryCopyIsThePublishedBytes)
{
    size_t xsdFiles = 0;
    for (const QString& set : kSets) {
        SCOPED_TRACE(set.toStdString());
        const QString dir = builtInSchemasDir() + u'/' + set;
        const auto listed = sums(resource(dir + QStringLiteral("/SHA256SUMS")));
        ASSERT_FALSE(listed.empty());
        QStringList carried = QDir(dir).entryList(QDir::Files);
        carried.removeAll(QStringLiteral("SHA256SUMS"));
        QStringList names;
        for (const auto& [name, hash] : listed) {
            SCOPED_TRACE(name.toStdString());
            names << name;
            const QByteArray bytes = resource(dir + u'/' + name);
            ASSERT_FALSE(bytes.isEmpty());
            EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), hash);
            if (!name.endsWith(u".xsd"))
                continue;
            ++xsdFiles;
            const OfficialSchema* s = officialSchemaNamed(name);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->sha256, hash);
            EXPECT_EQ(s->set, set);
            EXPECT_EQ(s->builtInBytes(), bytes);
            EXPECT_EQ(officialSchemaWithBytes(bytes), s);
        }
        carried.sort();
        names.sort();
        EXPECT_EQ(carried, names);
    }
    EXPECT_EQ(officialSchemas().size(), xsdFiles);
}

// The addresses the program knows a file by are every address the set's own catalog maps to it,
// and the address derived from each document's namespace names its main schema.
TEST(BuiltInSchemas, TheCatalogsAddressesNameTheSameFiles)
{
    for (const QString& set : kSets) {
        SCOPED_TRACE(set.toStdString());
        QXmlStreamReader xml(resource(builtInSchemasDir() + u'/' + set + QStringLiteral("/catalog.xml")));
        int entries = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto attrs = xml.attributes();
            const QString address = xml.name() == u"uri"    ? attrs.value(QStringLiteral("name")).toString()
                : xml.name() == u"system" ? attrs.value(QStringLiteral("systemId")).toString()
                                          : QString();
            if (address.isEmpty())
                continue;
            ++entries;
            SCOPED_TRACE(address.toStdString());
            const OfficialSchema* s = officialSchemaAt(address);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->fileName, attrs.value(QStringLiteral("uri")).toString());
            EXPECT_EQ(s->set, set);
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GE(entries, 9);
    }
    ASSERT_EQ(officialDocuments().size(), 2u);
    for (const OfficialDocument& d : officialDocuments()) {
        SCOPED_TRACE(d.name.toStdString());
        EXPECT_EQ(officialSchemaAt(d.nameSpace + QStringLiteral("schemat.xsd")), &d.mainSchema());
        EXPECT_EQ(officialDocumentOf(d.nameSpace), &d);
        // The main schema describes the document's namespace.
        EXPECT_TRUE(d.mainSchema().builtInBytes().contains("targetNamespace=\"" + d.nameSpace.toUtf8() + '"'));
    }
    EXPECT_EQ(officialSchemaAt(QStringLiteral("http://example.invalid/Schemat_JPK_KR(1)_v1-0.xsd")), nullptr);
    EXPECT_EQ(officialDocumentOf(QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/10/26/10261/")), nullptr);
}
