/*
 * Checks the text a user sees in the schema view: formatXmlText reindents XML, and wczytajSchemat
 * fills the view from a file in the given folder, from the built-in copy or over HTTP. Each
 * loading test takes a temporary directory as the program's folder, so a file left by one test
 * cannot satisfy another. Failures are read from the RecordingPrompter's entries together with the
 * view string, which the loader fills through a reference. Where a download is expected, the
 * loopback server's request list and the saved file prove it.
 */
#include "schema/schemaview.h"
#include "loopbackserver.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::schema;
using namespace tabulo::schema::test;

namespace {

TEST(SchemaView, ReformatsOneLineXml)
{
    const FormattedXml f = formatXmlText(QStringLiteral(
        "<?xml version='1.0' encoding=\"Windows-1250\" standalone=\"yes\"?><a x=\"1\">  <!-- uwaga -->\n <b>tekst ż</b>"
        "<c><d/></c></a>"));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_EQ(f.text, QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\"?>\n"
                                     "<a x=\"1\">\n  <!-- uwaga -->\n  <b>tekst ż</b>\n  <c>\n    <d/>\n  </c>\n</a>\n"));
}

TEST(SchemaView, TextThatIsNotXmlStaysAsItIs)
{
    const QString html = QStringLiteral("<html>\n<body>Błąd 500\n</html>");
    const FormattedXml f = formatXmlText(html);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.text, html);
    EXPECT_TRUE(f.error.contains(QStringLiteral("\r\nLine: 3\r\n</html>"))) << f.error.toStdString();
}

TEST(SchemaView, LocalSchemaIsLoadedWithoutRequest)
{
    QTemporaryDir dir;
    // The copy must bear kSchemaFileName, because that is the name looked up in the folder.
    ASSERT_TRUE(QFile::copy(sharedSchemaFile(), QDir(dir.path()).filePath(kSchemaFileName)));
    RecordingPrompter prompter;
    QString view = schemaViewPlaceholder(dir.path());
    EXPECT_TRUE(view.startsWith(QStringLiteral("Wczytaj dane z pliku: ")));
    // An address that cannot be reached shows that nothing is fetched.
    ASSERT_TRUE(wczytajSchemat(dir.path(), QStringLiteral("noNamespaceSchemaLocation=\"http://127.0.0.1:1/x\""),
                               prompter, view));
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_TRUE(view.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xsd:schema ")));
    EXPECT_TRUE(view.contains(QStringLiteral("\n  <xsd:import namespace=")));
    EXPECT_TRUE(view.contains(QStringLiteral("\n      <xsd:documentation>Symbol wzoru formularza</xsd:documentation>")));
    EXPECT_FALSE(view.contains(u'\t'));

    // A broken file: its text stays in the view, the parser's error is reported.
    writeFile(QDir(dir.path()).filePath(kSchemaFileName), "<html><body>nie ma</html>");
    view.clear();
    EXPECT_FALSE(wczytajSchemat(dir.path(), QString(), prompter, view));
    EXPECT_EQ(view, QStringLiteral("<html><body>nie ma</html>"));
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_TRUE(prompter.last().contains(QStringLiteral("Line: 1\r\n<html><body>nie ma</html>"))) << prompter.last().toStdString();
}

// Without the file beside the program the view shows the program's own copy of the schema the
// template names: no download, no file written. A template naming another address still downloads.
TEST(SchemaView, TheBuiltInSchemaIsShownWithoutAFileOrARequest)
{
    QTemporaryDir dir;
    tabulo::test::LoopbackServer server;
    const QString historic
        = QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd");
    RecordingPrompter prompter;
    QString view;
    ASSERT_TRUE(wczytajSchemat(dir.path(), tabulo::test::templateWith(historic), prompter, view));
    EXPECT_TRUE(prompter.entries.empty()) << prompter.last().toStdString();
    EXPECT_TRUE(view.contains(QStringLiteral("\n      <xsd:documentation>Symbol wzoru formularza</xsd:documentation>")));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // Looking the schema up by the template's address and by its file name must lead to the same
    // built-in entry.
    EXPECT_EQ(builtInSchemaOf(tabulo::test::templateWith(historic)), officialSchemaNamed(kSchemaFileName));

    server.body = "<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/>";
    EXPECT_EQ(builtInSchemaOf(tabulo::test::templateWith(server.url("/len"))), nullptr);
    ASSERT_TRUE(wczytajSchemat(dir.path(), tabulo::test::templateWith(server.url("/len")), prompter, view, {}, 5000));
    // The view already held a schema from the first call, so its content would prove little here.
    // One request and a file in the formerly empty folder show that the server was asked.
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath(kSchemaFileName)));
}

} // namespace
