/*
 * Runs the schema download and the schema store against a server on the loopback interface and a
 * temporary folder. An address is cut from a template text, schemaFileCheck fetches it into the
 * folder when the file is not there yet, and SchemaStore answers addresses from folder, cache,
 * program or network. The fixture keeps folder, server, prompter and the recorded progress for a
 * whole test, so tests that repeat a check clear what they compare first. Many checks are on what
 * must not happen: no request sent, no file left, no file replaced.
 */
#include "schema/httpdownload.h"
#include "schema/schemastore.h"
#include "schema/schemaview.h"
#include "schema/validator.h"
#include "loopbackserver.h"
#include "testutil.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::schema;
using namespace tabulo::schema::test;
using tabulo::test::LoopbackServer;
using tabulo::test::templateWith;

namespace {

// Has no line breaks, so the formatted view differs from it, and declares nothing but an element a
// without a namespace, so a JPK document cannot be valid against it.
const QByteArray kSchemaBody = "<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
                               "<xsd:element name=\"a\"/></xsd:schema>";


// The first noNamespaceSchemaLocation in the text counts, also when it is not on the first line,
// and a plain schemaLocation is no match. An address of 254 characters comes back whole, one of
// 300 gives an empty result.
TEST(SchemaAddress, FromTemplateText)
{
    const QString long300(300, u'a');
    struct Case
    {
        QString text;
        QString expected;
    } cases[] = {
        {templateWith(QStringLiteral("http://h/S.xsd")), QStringLiteral("http://h/S.xsd")},
        {QStringLiteral("a\nb noNamespaceSchemaLocation=\"x\" noNamespaceSchemaLocation=\"y\"\nnoNamespaceSchemaLocation=\"z\""),
         QStringLiteral("x")},
        {templateWith(QString()), QString()},
        {QStringLiteral("<JPK noNamespaceSchemaLocation=\"%1\">").arg(long300), QString()},
        {QStringLiteral("<JPK noNamespaceSchemaLocation=\"%1\">").arg(QString(254, u'b')), QString(254, u'b')},
        {QStringLiteral("<JPK schemaLocation=\"x\">"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdresSchematu(c.text), c.expected) << c.text.left(60).toStdString();
}

class Download : public ::testing::Test
{
protected:
    QString local() const { return QDir(dir.path()).filePath(kSchemaFileName); }
    // Runs schemaFileCheck on a template that names the given server path. The callback notes
    // stage, arrival and announced size together, so one index in the three lists is one moment of
    // the download; the observer gets the running download itself and can cancel it.
    bool check(const char* path, const std::function<void(PobieranieHttp&)>& observer = {})
    {
        return schemaFileCheck(dir.path(), templateWith(server.url(path)), prompter,
                               [&](PobieranieHttp& w) {
                                   states.push_back(w.stage);
                                   arrived.push_back(w.dataArrived);
                                   sizes.push_back(w.UploadSize);
                                   if (observer)
                                       observer(w);
                               },
                               5000);
    }

    QTemporaryDir dir;
    LoopbackServer server;
    RecordingPrompter prompter;
    std::vector<DownloadStage> states;
    std::vector<bool> arrived;
    // The size the reply announced, not the amount received: 0 for /nolen, twice the body for
    // /slow.
    std::vector<qint64> sizes;
};

TEST_F(Download, SuccessWithAndWithoutAnnouncedSize)
{
    for (const char* path : {"/len", "/nolen"}) {
        SCOPED_TRACE(path);
        // A file already there ends the check without a request, so the copy of the first round
        // must go before the second path is tried.
        QFile::remove(local());
        states.clear();
        arrived.clear();
        sizes.clear();
        server.requests.clear();
        EXPECT_TRUE(check(path));
        EXPECT_TRUE(prompter.entries.empty()) << prompter.last().toStdString();
        EXPECT_EQ(readAll(local()), server.body);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), DownloadStage::Finished);
        // Data reported while running, with the size the reply announced (0: none).
        const qint64 total = path == QByteArrayView("/len") ? server.body.size() : 0;
        // One matching report is enough, and how many reports come is left open: the stage must be
        // Running, data must have come, and the size must be the body's for /len and 0 for /nolen.
        bool reported = false;
        for (std::size_t i = 0; i < states.size(); ++i)
            reported = reported || (states[i] == DownloadStage::Running && arrived[i] && sizes[i] == total);
        EXPECT_TRUE(reported) << total;
        ASSERT_EQ(server.requests.size(), 1u);
        const QByteArray head = server.requests[0];
        EXPECT_TRUE(head.startsWith("GET /"));
        EXPECT_TRUE(head.contains("Accept: text/html,*/*\r\n"));
        EXPECT_TRUE(head.contains("Accept-Encoding: iso-8859-2\r\n"));
        EXPECT_TRUE(head.contains("Content-Type: text/html; charset=ISO-8859-1\r\n"));
    }
    // Present now: no second request.
    server.requests.clear();
    EXPECT_TRUE(check("/len"));
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(Download, FailuresLeaveNoFile)
{
    struct Case
    {
        const char* path;
        const char* error;
    } cases[] = {{"/missing", "HTTP/1.1 404 Not Found"}, {"/redirect", "HTTP/1.1 302 Found"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        prompter.entries.clear();
        server.requests.clear();
        EXPECT_FALSE(check(c.path));
        EXPECT_FALSE(QFileInfo::exists(local()));
        // Hidden files are listed too, so a partial download under a dot name would show.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        ASSERT_EQ(prompter.entries.size(), 2u);
        EXPECT_EQ(prompter.entries[0].text,
                  QStringLiteral("Błąd pobierania z ") + server.url(c.path) + u'\r' + QLatin1String(c.error));
        EXPECT_EQ(prompter.entries[1].text, QStringLiteral("Brak pliku : ") + QDir::toNativeSeparators(local()));
        // The redirect target is never asked for.
        EXPECT_EQ(server.requests.size(), 1u);
    }
    // No address in the template: nothing is requested.
    prompter.entries.clear();
    server.requests.clear();
    EXPECT_FALSE(schemaFileCheck(dir.path(), templateWith(QString()), prompter));
    EXPECT_EQ(prompter.texts(), std::vector<QString>{QStringLiteral("Brak pliku : ") + QDir::toNativeSeparators(local())});
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(Download, CancelHalfWayLeavesNoFile)
{
    bool cancelled = false;
    EXPECT_FALSE(check("/slow", [&](PobieranieHttp& w) {
        // The slow reply announces twice the body, so reaching the body's size is half way. The
        // flag keeps cancel to a single call, though the observer may run again, and proves below
        // that the cancel was reached.
        if (!cancelled && w.received >= server.body.size()) {
            cancelled = true;
            w.cancel();
        }
    }));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    ASSERT_EQ(prompter.entries.size(), 2u);
    EXPECT_TRUE(prompter.entries[0].text.startsWith(QStringLiteral("Błąd pobierania z ") + server.url("/slow") + u'\r'));
    EXPECT_TRUE(prompter.entries[1].text.startsWith(QStringLiteral("Brak pliku : ")));
    EXPECT_EQ(states.back(), DownloadStage::Interrupted);
    EXPECT_EQ(sizes.back(), server.body.size() * 2);
}

TEST_F(Download, DownloadedSchemaIsShownFormatted)
{
    server.body = kSchemaBody;
    QString view = schemaViewPlaceholder(dir.path());
    ASSERT_TRUE(wczytajSchemat(dir.path(), templateWith(server.url("/len")), prompter, view, {}, 5000));
    EXPECT_EQ(view, QStringLiteral("<?xml version=\"1.0\"?>\n<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                                   "  <xsd:element name=\"a\"/>\n</xsd:schema>\n"));
}

TEST_F(Download, SchemaCacheFetchesMissingSchemasOnlyWhenAllowed)
{
    server.body = kSchemaBody;
    ValidationOptions options;
    options.schemasDir = dir.path();
    options.allowNetwork = false;
    QString error;
    // Two stores share one folder: what the online one saves, this one must find without a
    // request.
    SchemaStore offline(options);
    EXPECT_TRUE(offline.fetch(server.url("/len"), error).isNull());
    EXPECT_TRUE(server.requests.empty());

    options.allowNetwork = true;
    SchemaStore online(options);
    // Starts as a value the fetch is not expected to report, so the check below shows that fetch
    // has written it.
    SchemaSource source = SchemaSource::File;
    EXPECT_EQ(online.fetch(server.url("/len"), error, &source), kSchemaBody) << error.toStdString();
    EXPECT_EQ(source, SchemaSource::Network);
    EXPECT_EQ(readAll(online.cachePath(server.url("/len"))), kSchemaBody);
    // Kept, it answers from then on without the network.
    EXPECT_EQ(offline.fetch(server.url("/len"), error, &source), kSchemaBody) << error.toStdString();
    EXPECT_EQ(source, SchemaSource::Cache);
    // A failed download caches nothing.
    EXPECT_TRUE(online.fetch(server.url("/redirect"), error).isNull());
    EXPECT_FALSE(QFileInfo::exists(online.cachePath(server.url("/redirect"))));
    // One for /len and one for /redirect: the repeated /len from the offline store added none.
    EXPECT_EQ(server.requests.size(), 2u);
    // Files outside the schema folder are not served.
    EXPECT_TRUE(online.fetch(QStringLiteral("/etc/hostname"), error).isNull());
}

// A schema that accepts any JPK element of the JPK_KR namespace, whatever it holds.
const QByteArray kAnythingGoes
    = "<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "targetNamespace=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\" elementFormDefault=\"qualified\">"
      "<xsd:element name=\"JPK\"><xsd:complexType><xsd:sequence>"
      "<xsd:any processContents=\"skip\" minOccurs=\"0\" maxOccurs=\"unbounded\"/></xsd:sequence>"
      "<xsd:anyAttribute processContents=\"skip\"/></xsd:complexType></xsd:element></xsd:schema>";

// Makes a JPK document in the namespace kAnythingGoes describes, with a Smieci child that its
// skipping wildcard lets through. With an empty argument the document names no schema at all.
QByteArray jpkNaming(const QString& schema)
{
    QByteArray head = "<?xml version=\"1.0\"?>\n<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\"";
    if (!schema.isEmpty())
        head += " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\""
                + schema.toUtf8() + "\"";
    return head + "><Smieci/></JPK>\n";
}

TEST_F(Download, ADownloadedSchemaCannotTakeThePlaceOfTheTrustedOne)
{
    // Ends in the same file name as the folder's own schema; a copy stored by the last part of the
    // address would land on that file.
    const QString planted = QStringLiteral("/any/where/") + kSchemaFileName;
    server.files[planted.toUtf8()] = kAnythingGoes;
    ValidationOptions options;
    options.schemasDir = dir.path();
    options.networkTimeoutMs = 5000;
    const QString trusted = local();

    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "trusted schema present" : "no trusted schema");
        // kSchemaBody knows no JPK element, so when hostile.xml passes with this file present, the
        // verdict came from the schema the document names.
        const QByteArray before = present ? readAll(writeFile(trusted, kSchemaBody)) : QByteArray();
        // The file's own schema still decides its own verdict, as in the window.
        const QString hostile = writeFile(dir.filePath(QStringLiteral("hostile.xml")), jpkNaming(server.url(planted)));
        prompter.entries.clear();
        EXPECT_TRUE(WeryfikujPlikJPK(hostile, prompter, options)) << prompter.last().toStdString();
        EXPECT_EQ(QFileInfo::exists(trusted), present);
        EXPECT_EQ(readAll(trusted), before);

        // A broken file without a schema reference is not checked against the planted schema.
        const QString broken = writeFile(dir.filePath(QStringLiteral("broken.xml")), jpkNaming(QString()));
        // Without the network, just what the folder holds can decide, and by now that may include
        // the downloaded copy; the file must still fail.
        ValidationOptions offline = options;
        offline.allowNetwork = false;
        prompter.entries.clear();
        EXPECT_FALSE(WeryfikujPlikJPK(broken, prompter, offline)) << prompter.last().toStdString();
    }

    // Two addresses ending in the same name keep two copies, neither of them the trusted file.
    SchemaStore store(options);
    // a and b differ in the server part, a and c in the directory, so the whole address, not just
    // its last part, must shape the cached name.
    const QString a = store.cachePath(server.url("/a/") + kSchemaFileName);
    const QString b = store.cachePath(QStringLiteral("http://127.0.0.1:1/a/") + kSchemaFileName);
    const QString c = store.cachePath(server.url("/b/") + kSchemaFileName);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    for (const QString& p : {a, b, c}) {
        EXPECT_NE(QFileInfo(p).absoluteFilePath(), QFileInfo(trusted).absoluteFilePath());
        // The slash keeps a sibling folder whose name merely begins the same, as /tmp/ab beside
        // /tmp/a, from passing as inside.
        EXPECT_TRUE(QFileInfo(p).absoluteFilePath().startsWith(QDir(dir.path()).absolutePath() + u'/'));
    }
}

} // namespace

namespace {

// An address of the official set is answered by the schema folder (its catalog, or its file of
// that name holding the official bytes), else by the program's own copy: never by the network,
// whatever the address would give, and never by a copy whose bytes are not the official ones.
TEST_F(Download, OfficialAddressesAnswerFromTheFolderOrTheProgramNeverTheNetwork)
{
    const QString official = QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd");
    const QByteArray genuine = readAll(sharedSchemaFile());
    QByteArray tampered = genuine;
    tampered.replace("maxLength value=\"256\"", "maxLength value=\"9999\"");
    // replace does nothing when the text is not found; this stops the test before it would compare
    // two equal copies.
    ASSERT_NE(tampered, genuine);
    server.files["/tampered.xsd"] = tampered;
    // If this address were ever requested, the server would give the altered schema;
    // officialAddresses maps it to the official name instead.
    const QString offered = server.url("/tampered.xsd");
    const QString historic
        = QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd");
    const QString besideName = dir.filePath(official);
    const QString catalog = dir.filePath(QStringLiteral("catalog.xml"));
    const QByteArray catalogToTampered
        = "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\"><uri name=\"" + historic.toUtf8()
        + "\" uri=\"moj.xsd\"/></catalog>";

    const struct
    {
        const char* name;
        QByteArray beside;  // the folder's file of the official name (null: none)
        bool catalogued;    // the folder's catalog maps the address to a tampered "moj.xsd"
        SchemaSource source;
    } cases[] = {
        {"empty folder", QByteArray(), false, SchemaSource::BuiltIn},
        {"official bytes in the folder", genuine, false, SchemaSource::File},
        {"tampered copy in the folder", tampered, false, SchemaSource::BuiltIn},
        {"catalog names a tampered copy", QByteArray(), true, SchemaSource::BuiltIn}, // for the other address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use one folder, so what an earlier case put there must go first, or it would
        // answer for this one.
        QFile::remove(besideName);
        QFile::remove(catalog);
        if (!c.beside.isNull())
            writeFile(besideName, c.beside);
        if (c.catalogued) {
            writeFile(catalog, catalogToTampered);
            writeFile(dir.filePath(QStringLiteral("moj.xsd")), tampered);
        }
        ValidationOptions options;
        options.schemasDir = dir.path();
        options.networkTimeoutMs = 5000;
        options.officialAddresses.insert(offered, official);
        SchemaStore store(options);
        for (const QString& address : {historic, offered}) {
            SCOPED_TRACE(address.toStdString());
            QString error;
            SchemaSource source = SchemaSource::Network;
            const QByteArray got = store.fetch(address, error, &source);
            // A catalog entry is binding: the altered moj.xsd gives an error for the mapped
            // address, with no fallback to the program's copy, while the other address, absent
            // from the catalog, still gets it.
            if (c.catalogued && address == historic) {
                EXPECT_TRUE(got.isNull());
                EXPECT_TRUE(error.contains(QStringLiteral("suma SHA-256 się nie zgadza"))) << error.toStdString();
                continue;
            }
            EXPECT_EQ(got, genuine) << error.toStdString();
            EXPECT_EQ(source, c.source);
        }
        EXPECT_EQ(readAll(besideName), c.beside); // looked at, never replaced
    }
    // The list was not cleared in the loop, so this covers all cases and both addresses.
    EXPECT_TRUE(server.requests.empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("cache"))));
}

} // namespace
