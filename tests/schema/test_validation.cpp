/*
 * Runs JPK files through the validator and checks the verdict, the messages and the schema that
 * was used. WeryfikujPlikJPK is the one-call route; a WalidatorXML built on a prompter and options
 * is run by Weryfikacja1, Weryfikacja2 or validate and leaves what it found in its inputs and
 * stage. The fixture starts offline with the shared schema folder, and tests edit copies of one
 * valid sample, so a changed verdict can be traced to the edit. The prompter collects entries
 * across runs, so it has to be cleared before a further run whose messages are counted.
 */
#include "schema/validator.h"
#include "schema/xmlsupport.h"
#include "testutil.h"

#include "core/error.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::schema;
using namespace tabulo::schema::test;

namespace {

const QString kJpkNs = QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/");

// The test framework builds a new fixture for each test, so a test may change the options or the
// folder without affecting the next one.
class Validation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        options.schemasDir = sharedSchemas();
        // With the network off, a schema found neither locally nor among the built-in copies has
        // to end in an error instead of a slow or changing download.
        options.allowNetwork = false;
        valid = readAll(testData(QStringLiteral("jpk_valid.xml")));
        // An empty sample would leave the later replace calls with nothing to match. A fatal
        // failure in SetUp also keeps the test body from running.
        ASSERT_FALSE(valid.isEmpty());
    }
    QString write(const QString& name, const QByteArray& data) { return writeFile(dir.filePath(name), data); }
    // A copy of the valid file with one change.
    QString variant(const QString& name, const char* from, const char* to)
    {
        QByteArray data = valid;
        // Only the first occurrence is changed. The QByteArray overload that takes two strings
        // would change them all, which matters for elements that are repeated from row to row.
        const qsizetype at = data.indexOf(from);
        EXPECT_GE(at, 0) << from;
        data.replace(at, qsizetype(std::strlen(from)), to);
        return write(name, data);
    }

    QTemporaryDir dir;
    ValidationOptions options;
    RecordingPrompter prompter;
    QByteArray valid;
};

// xmllint's first error line for a file, for comparison with ours.
QString xmllintFirstError(const QString& file)
{
    // Without xmllint on the machine the result is an empty string, which the caller takes as
    // nothing to compare, so the tests do not depend on the tool.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return {};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With --nonet the tool may not fetch the schema's imports, so the catalog has to map their
    // addresses to files in the shared folder.
    env.insert(QStringLiteral("XML_CATALOG_FILES"), sharedSchemas() + QStringLiteral("/catalog.xml"));
    p.setProcessEnvironment(env);
    // --noout keeps the document itself from being printed, and --stream checks while reading
    // instead of building the whole tree first.
    p.start(xmllint, {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--stream"),
                      QStringLiteral("--schema"), sharedSchemaFile(), file});
    p.waitForFinished(60000);
    // Section 0 to 0 is the text before the first line break, so later errors and the closing
    // summary are dropped.
    return QString::fromUtf8(p.readAllStandardError()).section(u'\n', 0, 0);
}

TEST_F(Validation, ValidFilesPassAgainstTheLocalSchema)
{
    for (const QString& file : {testData(QStringLiteral("jpk_valid.xml")),
                                QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml")}) {
        prompter.entries.clear();
        EXPECT_TRUE(WeryfikujPlikJPK(file, prompter, options)) << prompter.last().toStdString();
        // Success is reported too, by exactly one message. Clearing the entries for each file
        // keeps this count from adding up over the loop.
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_EQ(prompter.last(), QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD").arg(file));
    }
}

TEST_F(Validation, DeclaredAddressIsResolvedThroughTheCatalogWithoutNetwork)
{
    // The address the document template declares; the schema folder maps it and every import.
    QByteArray data = valid;
    // Matching the start of the root tag puts the new attributes in front of the default namespace
    // and leaves all line numbers as they were.
    data.replace("<JPK xmlns=", "<JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                "xsi:noNamespaceSchemaLocation=\"http://www.mf.gov.pl/documents/764034/5134536/"
                                "Schemat_JPK_KR%281%29_v1-0.xsd\" xmlns=");
    const QString file = write(QStringLiteral("declared.xml"), data);
    WalidatorXML w(prompter, options);
    w.inputs.xmlFile = file;
    EXPECT_TRUE(w.Weryfikacja2()) << prompter.last().toStdString();
    // Weryfikacja2 writes what it derived back into the inputs. The address stays as the document
    // declares it, with %28 and %29 still encoded, and is not replaced by the path of a local
    // file.
    EXPECT_EQ(w.inputs.schemaXsd,
              QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd"));
    EXPECT_EQ(w.inputs.nameSpace, kJpkNs);
    EXPECT_EQ(w.stage, ValidationStage::Ready);
}

TEST_F(Validation, InvalidFilesReportTheFirstErrorOnly)
{
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        int line;
        // Either the rejected value, such as 10.123, or the name of the element concerned.
        const char* fragment;
    } cases[] = {
        {"missing_element", "<KwotaWinien>10.00</KwotaWinien><KodKontaMa>", "<KodKontaMa>", 11, "KwotaWinien"},
        {"three_decimals", "<KwotaMa>10.00</KwotaMa>", "<KwotaMa>10.123</KwotaMa>", 11, "10.123"},
        {"bad_nip", "<etd:NIP>8117960116</etd:NIP>", "<etd:NIP>81179601</etd:NIP>", 4, "81179601"},
        {"out_of_order", "<DataOd>2020-01-01</DataOd><DataDo>2020-01-31</DataDo>",
         "<DataDo>2020-01-31</DataDo><DataOd>2020-01-01</DataOd>", 3, "DataDo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second fault further down must not show: only the first error is reported.
        QByteArray data = valid;
        // Replacing by position touches the first match alone, so the expected line number belongs
        // to a single place in the file.
        data.replace(data.indexOf(c.from), qsizetype(std::strlen(c.from)), c.to);
        data.replace("<SumaMa>50.00</SumaMa>", "<SumaMa>x</SumaMa>");
        const QString file = write(QString::fromLatin1(c.name) + QStringLiteral(".xml"), data);
        prompter.entries.clear();
        EXPECT_FALSE(WeryfikujPlikJPK(file, prompter, options));
        ASSERT_EQ(prompter.entries.size(), 1u);
        const QString msg = prompter.last();
        // The message has three parts divided by blank lines: the schema's absolute path, the
        // error code and the reason.
        const QString head = QFileInfo(sharedSchemaFile()).absoluteFilePath() + QStringLiteral("\r\n\r\nErrorCode: ");
        ASSERT_TRUE(msg.startsWith(head)) << msg.toStdString();
        // Text that is no number would turn into 0 in toInt and so fail the lower bound as well.
        const QString code = msg.mid(head.size()).section(QStringLiteral("\r\n\r\n"), 0, 0);
        EXPECT_GE(code.toInt(), 1800) << code.toStdString(); // libxml2's schema validity errors
        // Section 0 is the path, section 1 the code, and everything from section 2 on is the
        // reason. Leaving the end open keeps the rest even if the reason holds a blank line
        // itself.
        const QString reason = msg.section(QStringLiteral("\r\n\r\n"), 2);
        // The line, then the file it is in.
        EXPECT_TRUE(reason.endsWith(QStringLiteral("\r\nLine: %1\r\nPlik: %2").arg(c.line).arg(file)))
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.fragment))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(u'x' + QStringLiteral("</SumaMa>")));
        const QString lint = xmllintFirstError(file);
        if (!lint.isEmpty()) {
            // The first line of the reason is the parser's own text. xmllint prints the same text
            // behind the file name and line, as in ":11:", so ours must be the end of its line.
            const QString text = reason.section(QStringLiteral("\r\n"), 0, 0);
            EXPECT_TRUE(lint.endsWith(text)) << lint.toStdString() << "\n" << text.toStdString();
            EXPECT_TRUE(lint.contains(QStringLiteral(":%1:").arg(c.line))) << lint.toStdString();
        }
    }
}

TEST_F(Validation, PreparationFailures)
{
    const QString broken = write(QStringLiteral("broken.xml"), "<?xml version=\"1.0\"?>\n<JPK>\n  <Naglowek></Nagl>\n</JPK>\n");
    // This one is well formed, so it passes the parser and fails later, when no block with a
    // usable declaration is found.
    const QString noBlock = write(QStringLiteral("noblock.xml"), "<Faktura><Pozycja/></Faktura>");
    struct Case
    {
        QString file;
        QString expected;
    } cases[] = {
        {broken, QStringLiteral("Błąd wczytania pliku XMLL:\rOpening and ending tag mismatch: Naglowek line 3 and Nagl"
                                "\r\nLine: 3\r\n  <Naglowek></Nagl>\r\nPlik: ")
                     + broken},
        {noBlock, QStringLiteral("Nie odnaleziono bloku właściwego dla dokumentów klasy deklaracji XML.")},
    };
    for (const Case& c : cases) {
        prompter.entries.clear();
        WalidatorXML w(prompter, options);
        std::vector<ValidationStage> stages;
        // The callback reads the stage at the moment it is called, so the vector records the
        // transitions in their order.
        w.changed = [&] { stages.push_back(w.stage); };
        w.inputs.xmlFile = c.file;
        EXPECT_FALSE(w.Weryfikacja2());
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_EQ(prompter.last(), c.expected);
        ASSERT_FALSE(stages.empty());
        // A run begins with ReadingXml and comes back to Ready even when it fails, so a listener
        // always sees it end in these cases.
        EXPECT_EQ(stages.front(), ValidationStage::ReadingXml);
        EXPECT_EQ(stages.back(), ValidationStage::Ready);
    }

    prompter.entries.clear();
    WalidatorXML w(prompter, options);
    w.inputs.xmlFile = dir.filePath(QStringLiteral("missing.xml"));
    EXPECT_FALSE(w.Weryfikacja2());
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_TRUE(prompter.last().startsWith(QStringLiteral("Błąd wczytania pliku XMLL:\r"))) << prompter.last().toStdString();
    EXPECT_TRUE(prompter.last().contains(QStringLiteral("\r\nLine: 0\r\n")));
    EXPECT_TRUE(prompter.last().endsWith(QStringLiteral("\r\nPlik: ") + w.inputs.xmlFile));
}

// What the parser quotes from a file that is no text reaches the message as escapes: no raw
// control character, no byte that is no UTF-8.
TEST_F(Validation, APreparationFailureQuotesNoRawBinary)
{
    // Bytes 01 and 02 are control characters, ff cannot occur in UTF-8, and 1b begins a terminal
    // escape sequence. The literal holds no zero byte, so it can be turned into a QByteArray
    // without giving its length.
    const QString binary
        = write(QStringLiteral("binarny.xml"), QByteArray("<?xml version=\"1.0\"?>\n<JPK>\x01\x02\xff\x1b[31m</JPK>\n"));
    WalidatorXML w(prompter, options);
    w.inputs.xmlFile = binary;
    EXPECT_FALSE(w.Weryfikacja2());
    ASSERT_EQ(prompter.entries.size(), 1u);
    const QString msg = prompter.last();
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Błąd wczytania pliku XMLL:\r"))) << msg.toStdString();
    // The doubled backslashes mean that the message holds four visible characters for each such
    // byte, for example a backslash, x, f and f.
    EXPECT_TRUE(msg.contains(QStringLiteral("\r\nLine: 2\r\n<JPK>\\x01\\x02\\xff\\x1b[31m</JPK>\r\nPlik: ") + binary))
        << msg.toStdString();
    // U+FFFD is ruled out as well: it is what decoding puts in place of bytes that are not UTF-8,
    // so finding it would mean that ff had been decoded before it was escaped.
    for (const QChar c : msg)
        EXPECT_TRUE(c == u'\r' || c == u'\n'
                    || (c.unicode() >= 0x20 && c.unicode() != 0x7f && c != QChar::ReplacementCharacter))
            << "U+" << std::hex << int{c.unicode()};
}

TEST(PrintableText, ControlCharactersAndBytesThatAreNoUtf8BecomeEscapes)
{
    const struct
    {
        QByteArray in;
        // The largest number of characters to take from the input; -1 sets no limit. In the last
        // case a limit of 4 takes \x01, \x02, the two-byte letter and a, which is five bytes, and
        // drops bcdef.
        qsizetype max;
        // When set, CR and LF pass through unchanged; otherwise they become \x0d and \x0a. A tab
        // is kept even when this is false.
        bool breaks;
        QString out;
    } cases[] = {
        {"zwyk\xc5\x82y tekst\tz tab\xc4\x85", -1, false, QStringLiteral("zwykły tekst\tz tabą")},
        {QByteArray("a\0b\x01\x1f\x7f", 6), -1, false, QStringLiteral("a\\x00b\\x01\\x1f\\x7f")},
        {"\x89PNG\r\n\x1a\n", -1, false, QStringLiteral("\\x89PNG\\x0d\\x0a\\x1a\\x0a")},
        {"w1\nw2\r\n", -1, true, QStringLiteral("w1\nw2\r\n")},
        // A C1 control, an overlong form, a lone surrogate, a cut sequence.
        {"\xc2\x85|\xc0\xaf|\xed\xa0\x80|\xe2\x82", -1, false,
         QStringLiteral("\\u0085|\\xc0\\xaf|\\xed\\xa0\\x80|\\xe2\\x82")},
        {"\xf0\x9f\x98\x80ok", -1, false, QStringLiteral("\U0001F600ok")},
        // The limit counts characters of the text, an escape as one.
        {"\x01\x02\xc5\x82" "abcdef", 4, false, QStringLiteral("\\x01\\x02\u0142a")},
    };
    // The input is printed in hex on failure, because it may hold bytes that a terminal cannot
    // show.
    for (const auto& c : cases)
        EXPECT_EQ(printableText(c.in, c.max, c.breaks), c.out) << c.in.toHex().constData();
}

TEST_F(Validation, UnloadableSchemaGivesTheComposedMessage)
{
    // A namespace whose schema the program does not carry, no local schema and no network: the
    // namespace plus "schemat.xsd" cannot be fetched.
    const QString newNs = QStringLiteral("http://jpk.mf.gov.pl/wzor/2099/01/01/01011/");
    QByteArray data = valid;
    // This overload replaces every occurrence, so no trace of the known namespace is left that
    // could lead to a built-in schema.
    data.replace(kJpkNs.toUtf8(), newNs.toUtf8());
    QTemporaryDir empty;
    options.schemasDir = empty.path();
    EXPECT_FALSE(WeryfikujPlikJPK(write(QStringLiteral("nowy.xml"), data), prompter, options));
    ASSERT_EQ(prompter.entries.size(), 1u);
    const QString msg = prompter.last();
    // Start and end of the message are fixed text and are compared exactly. The reason between
    // them, inside Komunikat, is only searched for the note that fetching is switched off.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("<Blad typ=\"Problem z weryfikatorem XSD\">\r<NameSpace>") + newNs
                               + QStringLiteral("</NameSpace>\r<Schema>") + newNs
                               + QStringLiteral("schemat.xsd</Schema>\r<Komunikat>")))
        << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QStringLiteral("</Komunikat>\r</Blad>\r\rSprawdź czy :\r"
                                            "- masz niezbędne do weryfikacji aktywne połączenie z internetem.\r"
                                            "- nie ma problemów ze stroną zawierającą adres wzorców weryfikacji XSD")));
    EXPECT_TRUE(msg.contains(QStringLiteral("pobieranie z sieci wyłączone")));

    // A schema of another namespace cannot be registered under the block's namespace.
    prompter.entries.clear();
    WalidatorXML w(prompter, options);
    w.inputs.xmlFile = testData(QStringLiteral("jpk_valid.xml"));
    // With getFromXml off, the schema is the one given in schemaXsd and is not derived from the
    // document.
    w.inputs.getFromXml = false;
    w.inputs.schemaXsd = sharedSchemas() + QStringLiteral("/KodyCechKrajow_v3-0E.xsd");
    EXPECT_FALSE(w.Weryfikacja2());
    EXPECT_TRUE(prompter.last().startsWith(QStringLiteral("<Blad typ="))) << prompter.last().toStdString();
}

// With no schema file anywhere and no network, JPK_KR(1) and JPK_KR_PD(1) files are checked
// against the program's own copies of the official sets, under whatever official address they
// name or none, with both methods; a fault is still found.
TEST_F(Validation, JpkFilesValidateOfflineAgainstTheBuiltInSets)
{
    // An empty folder takes away both the shared schema files and their catalog, which leaves the
    // built-in sets as the only source.
    QTemporaryDir empty;
    options.schemasDir = empty.path();
    QByteArray declared = valid;
    declared.replace("<JPK xmlns=", "<JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                    "xsi:noNamespaceSchemaLocation=\"http://www.mf.gov.pl/documents/764034/5134536/"
                                    "Schemat_JPK_KR%281%29_v1-0.xsd\" xmlns=");
    // The schema column is the address expected in the result. A file that declares none gets its
    // namespace with schemat.xsd appended.
    const struct
    {
        QString file;
        QString schema;
    } cases[] = {
        {testData(QStringLiteral("jpk_valid.xml")), kJpkNs + QStringLiteral("schemat.xsd")},
        {write(QStringLiteral("declared.xml"), declared),
         QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd")},
        {QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/schema_probe.xml"),
         QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/09/04/09041/schemat.xsd")},
        {QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/synthetic_extended_ZOiS7.xml"),
         QStringLiteral("http://jpk.mf.gov.pl/wzor/2024/09/04/09041/schemat.xsd")},
    };
    for (const auto& c : cases) {
        for (const bool msxml6 : {false, true}) {
            SCOPED_TRACE(c.file.toStdString() + (msxml6 ? " msxml6" : ""));
            prompter.entries.clear();
            WalidatorXML w(prompter, options);
            w.inputs.xmlFile = c.file;
            EXPECT_TRUE(msxml6 ? w.Weryfikacja1() : w.Weryfikacja2()) << prompter.last().toStdString();
            const SchemaUsed used = w.schemaUsed();
            // For a built-in schema the result reports the address the document led to, not a
            // path, since no schema file on disk was used.
            EXPECT_EQ(used.schemaXsd, c.schema);
            // builtIn and official answer different questions: where the schema came from, and
            // whether its content is the official one. A file in the schema folder can be official
            // without being built in.
            EXPECT_TRUE(used.builtIn());
            EXPECT_TRUE(used.official());
            ASSERT_NE(used.document(), nullptr);
            // This ties the chosen set to the document, so a JPK_KR file checked with the
            // JPK_KR_PD set, or the reverse, would be noticed.
            EXPECT_EQ(used.document()->nameSpace, used.rootNamespace);
        }
    }
    // After eight runs, four files with two methods each, the folder is still empty: the built-in
    // sets are not unpacked into it.
    EXPECT_EQ(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    prompter.entries.clear();
    QByteArray pd = readAll(QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd/schema_probe.xml"));
    // replace does nothing when the text is not found. Without this check, a changed sample would
    // show up later as a puzzling pass of the edited file.
    ASSERT_TRUE(pd.contains("<KodUrzedu>0202</KodUrzedu>"));
    pd.replace("<KodUrzedu>0202</KodUrzedu>", "<KodUrzedu>X</KodUrzedu>");
    EXPECT_FALSE(WeryfikujPlikJPK(write(QStringLiteral("pd_zly.xml"), pd), prompter, options));
    EXPECT_TRUE(prompter.last().contains(QStringLiteral("KodUrzedu"))) << prompter.last().toStdString();
}

// A schema file the user keeps beside the program under the official name is used as before,
// and it is told apart from the official schema by its bytes, not by its name.
TEST_F(Validation, TheSchemaFoldersOwnFileIsUsedAndJudgedByItsBytes)
{
    QTemporaryDir folder;
    options.schemasDir = folder.path();
    // This is the decoded form of the name: the official address writes the parentheses as %28 and
    // %29.
    const QString local = folder.filePath(QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd"));
    const QByteArray genuine = readAll(sharedSchemaFile());
    QByteArray loosened = genuine;
    // Only the type of one element is relaxed, to a plain string. KodUrzedu with the value X is
    // then valid, while the genuine schema rejects it.
    loosened.replace("<xsd:element name=\"KodUrzedu\" type=\"etd:TKodUS\"/>",
                     "<xsd:element name=\"KodUrzedu\" type=\"xsd:string\"/>");
    // Equal bytes would mean that the replacement matched nothing and both rounds tested the same
    // schema.
    ASSERT_NE(loosened, genuine);
    QByteArray odd = valid;
    odd.replace("<KodUrzedu>2434</KodUrzedu>", "<KodUrzedu>X</KodUrzedu>");
    const QString oddFile = write(QStringLiteral("urzad_x.xml"), odd);
    for (const bool official : {true, false}) {
        SCOPED_TRACE(official ? "official bytes" : "loosened copy");
        writeFile(local, official ? genuine : loosened);
        SchemaUsed used;
        prompter.entries.clear();
        // The verdict follows the bytes in the folder: X fails with the genuine schema and passes
        // with the loosened one. The built-in copy would reject it in both rounds, so the pass
        // proves that the local file was used.
        EXPECT_EQ(WeryfikujPlikJPK(oddFile, prompter, options, &used), !official) << prompter.last().toStdString();
        EXPECT_EQ(used.schemaXsd, QFileInfo(local).absoluteFilePath());
        EXPECT_FALSE(used.builtIn());
        EXPECT_EQ(used.official(), official);
    }
}

TEST_F(Validation, MethodMsxml6)
{
    // No schema derivable: only well-formedness counts.
    const QString plain = write(QStringLiteral("plain.xml"), "<Dokument><a>1</a></Dokument>");
    // One validator serves all the steps below, so inputs set for one step remain in force for the
    // next.
    WalidatorXML w(prompter, options);
    w.inputs.xmlFile = plain;
    EXPECT_TRUE(w.Weryfikacja1());
    EXPECT_EQ(prompter.last(), QStringLiteral("Plik XML zgodny ze schemą xsd"));
    // No schema was found, so the success message above rests on the document being well formed,
    // although its wording speaks of a schema.
    EXPECT_TRUE(w.inputs.schemaXsd.isEmpty());

    // With a schema: the reason alone.
    prompter.entries.clear();
    // The comma makes the amount invalid, since XML Schema decimals allow only a point.
    w.inputs.xmlFile = variant(QStringLiteral("bad.xml"), "<KwotaMa>10.00</KwotaMa>", "<KwotaMa>1,5</KwotaMa>");
    w.inputs.getFromXml = false;
    w.inputs.schemaXsd = sharedSchemaFile();
    EXPECT_FALSE(w.Weryfikacja1());
    ASSERT_EQ(prompter.entries.size(), 1u);
    // The text begins directly with the parser's reason, without the schema path and ErrorCode
    // that WeryfikujPlikJPK puts in front.
    EXPECT_TRUE(prompter.last().startsWith(QStringLiteral("Element '{") + kJpkNs + QStringLiteral("}KwotaMa'")))
        << prompter.last().toStdString();

    prompter.entries.clear();
    // getFromXml is still off and schemaXsd still points to the shared schema, so this pass is a
    // real schema check.
    w.inputs.xmlFile = testData(QStringLiteral("jpk_valid.xml"));
    EXPECT_TRUE(w.Weryfikacja1());
    EXPECT_EQ(prompter.last(), QStringLiteral("Plik XML zgodny ze schemą xsd"));

    // A schema that cannot be added: the error propagates; the validator is ready again.
    prompter.entries.clear();
    w.inputs.schemaXsd = dir.filePath(QStringLiteral("none.xsd"));
    // Weryfikacja1 lets the exception out and prompts nothing, so a direct caller has to handle
    // it. The stage must be set back to Ready on this path too.
    EXPECT_THROW(w.Weryfikacja1(), TabuloError);
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_EQ(w.stage, ValidationStage::Ready);
    w.inputs.ixmldom = false;
    w.inputs.msxml6 = true;
    // The same inputs through validate, with the flags choosing the msxml6 method: the exception
    // does not reach the caller but becomes a single entry of kind Error.
    w.validate();
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Kind::Error);
}

TEST_F(Validation, ExternalEntitiesAndDtdsReachNothing)
{
    const QString secret = write(QStringLiteral("secret.txt"), "2434");
    const QString dtd = write(QStringLiteral("ext.dtd"), "<!ENTITY urz \"2434\">");
    // A SYSTEM identifier is a URI, so the local path has to be written as a file URL.
    const QString secretUrl = QUrl::fromLocalFile(secret).toString();
    const QString dtdUrl = QUrl::fromLocalFile(dtd).toString();
    QByteArray withEntity = valid;
    withEntity.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE JPK [<!ENTITY urz SYSTEM \""
                           + secretUrl.toUtf8() + "\">]>");
    withEntity.replace("<KodUrzedu>2434</KodUrzedu>", "<KodUrzedu>&urz;</KodUrzedu>");
    // Starts from the first variant, where the reference to urz is already in place. Only the
    // DOCTYPE changes: the entity is now declared in an external DTD instead of inside the
    // document.
    QByteArray withDtd = withEntity;
    withDtd.replace("<!DOCTYPE JPK [<!ENTITY urz SYSTEM \"" + secretUrl.toUtf8() + "\">]>",
                    "<!DOCTYPE JPK SYSTEM \"" + dtdUrl.toUtf8() + "\">");

    for (const QByteArray& data : {withEntity, withDtd}) {
        prompter.entries.clear();
        // The network is allowed on purpose, so that the refusal to load the entity cannot be
        // credited to the offline option.
        options.allowNetwork = true;
        WalidatorXML w(prompter, options);
        w.inputs.xmlFile = write(QStringLiteral("entity.xml"), data);
        w.inputs.getFromXml = false;
        w.inputs.schemaXsd = sharedSchemaFile();
        // Were the entity expanded (from the file or from the DTD) the document would be valid.
        EXPECT_FALSE(w.Weryfikacja2());
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_TRUE(prompter.last().startsWith(QStringLiteral("Błąd wczytania pliku XMLL:\rEntity 'urz' not defined")))
            << prompter.last().toStdString();
        prompter.entries.clear();
        EXPECT_FALSE(w.Weryfikacja1());
        // For this method only the absence of the success wording is required, not a certain error
        // text.
        EXPECT_FALSE(prompter.last().contains(QStringLiteral("zgodny")));
    }
}

TEST_F(Validation, LocalSchemaOnlyForFilesWithoutHints)
{
    // The file declares an address: that address is used, not the local schema file.
    QByteArray data = valid;
    data.replace("<JPK xmlns=", "<JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                "xsi:noNamespaceSchemaLocation=\"http://example.invalid/JPK.xsd\" xmlns=");
    const QString file = write(QStringLiteral("hinted.xml"), data);
    options.settingsFile = dir.filePath(QStringLiteral("ustawienia.xml"));
    // The shared folder holds a schema that would accept this document, so the failure shows that
    // the declared address was not silently swapped for the local file.
    EXPECT_FALSE(WeryfikujPlikJPK(file, prompter, options));
    EXPECT_TRUE(prompter.last().contains(QStringLiteral("<Schema>http://example.invalid/JPK.xsd</Schema>")));
    ValidatorSettings stored;
    // The inputs are stored although the check failed. They hold the address found in the
    // document, with getFromXml off.
    ASSERT_TRUE(loadValidatorSettings(options.settingsFile, stored));
    EXPECT_EQ(stored.inputs.xmlFile, file);
    EXPECT_EQ(stored.inputs.schemaXsd, QStringLiteral("http://example.invalid/JPK.xsd"));
    EXPECT_FALSE(stored.inputs.getFromXml);
}

TEST(ValidatorSettingsFile, RoundTripAndDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ustawienia.xml"));
    ValidatorSettings s;
    EXPECT_FALSE(loadValidatorSettings(path, s));
    EXPECT_EQ(s.inputs, ValidatorInputs());

    ValidatorSettings w;
    // The values are given by position, so they depend on the field order of ValidatorInputs. The
    // strings contain a backslash, a letter outside ASCII and the characters <, & and >, which
    // have to survive being written as XML.
    w.inputs = {QStringLiteral("C:\\a ż.xml"), QStringLiteral("urn:x"), QStringLiteral("b<&>.xsd"), false, true, false, true};
    w.placement = QRect(10, 20, 350, 184);
    ASSERT_TRUE(saveValidatorSettings(path, w));
    // Saving must leave nothing beside the settings file, such as a temporary copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ustawienia.xml")});
    ASSERT_TRUE(loadValidatorSettings(path, s));
    EXPECT_EQ(s.inputs, w.inputs);
    EXPECT_EQ(s.placement, w.placement);
    EXPECT_TRUE(readAll(path).contains("<Configuration>"));
    // This pins the name under which a value is stored. A round trip alone would still succeed if
    // saving and loading changed the name together.
    EXPECT_TRUE(readAll(path).contains("Form1\\fn_ShematXSD.Text"));

    // The inputs still hold values from the successful load, so comparing them with the defaults
    // proves that a failed load resets them. The three cases are XML without its closing tag, text
    // that is no XML, and a foreign root element.
    for (const char* broken : {"<Configuration><Value name=\"Form1\\xsd_1.Checked\">True</Value>", "garbage",
                               "<Other/>"}) {
        writeFile(path, broken);
        EXPECT_FALSE(loadValidatorSettings(path, s));
        EXPECT_EQ(s.inputs, ValidatorInputs());
    }
}

} // namespace

// One very long text costs in proportion to its length: the verdict on 60 MB in one element
// comes in seconds (it took half a minute when the check appended the parser's pieces one by
// one). The bound is generous.
TEST_F(Validation, OneVeryLongTextIsCheckedInLinearTime)
{
    QByteArray data = valid;
    const qsizetype at = data.indexOf("<OpisDziennika>") + qsizetype(std::strlen("<OpisDziennika>"));
    // indexOf gives -1 for a missing tag; with the tag's 15 characters added that is 14, which
    // this bound catches. A real position lies well beyond 100.
    ASSERT_GT(at, 100);
    data.insert(at, QByteArray(60'000'000, 'a'));
    const QString file = write(QStringLiteral("dlugi.xml"), data);
    // Frees the 60 MB buffer before the timed part, which reads the file from disk.
    data.clear();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(WeryfikujPlikJPK(file, prompter, options));
    // elapsed counts milliseconds, so the limit is 25 seconds.
    EXPECT_LT(timer.elapsed(), 25000);
    // The message might quote the long value, so a failure prints its first 300 characters at
    // most.
    EXPECT_TRUE(prompter.last().contains(QStringLiteral("maxLength"))) << prompter.last().left(300).toStdString();
}

// The same valid file under every form of schema address other programs write, offline: a
// location relative to the document (beside it, or only in the schema folder), the historic,
// the current attachment and the documents/…/id addresses, and none at all (the namespace's
// ".../schemat.xsd"), with both methods; once with the shared folder and its catalog, once with
// a folder that holds the official files and no catalog.
TEST_F(Validation, EveryAddressFormOfTheOfficialSchemaValidatesOffline)
{
    QTemporaryDir noCatalog;
    // Only the .xsd files are copied, so catalog.xml stays behind and the addresses have to be
    // matched without it.
    for (const QString& name : QDir(sharedSchemas()).entryList({QStringLiteral("*.xsd")}))
        ASSERT_TRUE(QFile::copy(sharedSchemas() + u'/' + name, noCatalog.filePath(name)));
    const QString ns = QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/");
    const QString addresses[] = {
        QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd"),
        QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd"),
        QStringLiteral("https://www.gov.pl/attachment/6fe929f1-398d-45ac-baa3-e4a12a336a42"),
        QStringLiteral("https://www.gov.pl/documents/2034621/2182793/Schemat_JPK_KR(1)_v1-0.xsd/"
                       "30ee4a20-f2f5-ba7d-6c90-8500facddd60"),
        QString(),
    };
    // Two folders, five addresses and two methods make 20 runs; the trace text names the one that
    // fails.
    for (const QString& folder : {sharedSchemas(), noCatalog.path()}) {
        for (const QString& address : addresses) {
            QByteArray data = valid;
            // schemaLocation pairs a namespace with an address, divided by a space, while
            // noNamespaceSchemaLocation holds an address alone. The empty entry leaves the sample
            // as it is, without a hint.
            if (!address.isEmpty())
                data.replace("<JPK xmlns=", "<JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
                                                (ns + u' ' + address).toUtf8() + "\" xmlns=");
            // The document in a folder of its own, the program run from another one.
            QTemporaryDir docDir;
            const QString file = writeFile(docDir.filePath(QStringLiteral("jpk.xml")), data);
            for (const bool msxml6 : {false, true}) {
                SCOPED_TRACE((folder + " | " + (address.isEmpty() ? "none" : address) + (msxml6 ? " | msxml6" : ""))
                                 .toStdString());
                // A copy for each run, so the changed folder does not carry over to the fixture's
                // options, which the last check relies on.
                ValidationOptions o = options;
                o.schemasDir = folder;
                WalidatorXML w(prompter, o);
                w.inputs.xmlFile = file;
                w.inputs.ixmldom = !msxml6;
                w.inputs.msxml6 = msxml6;
                prompter.entries.clear();
                const bool ok = msxml6 ? w.Weryfikacja1() : w.Weryfikacja2();
                EXPECT_TRUE(ok) << prompter.last().toStdString();
            }
        }
    }
    // Relative to the document first: a schema beside it that is not the official one decides.
    QTemporaryDir docDir;
    // This schema has the right target namespace, so it can be registered for the document, but it
    // declares only Inny and therefore rejects the root element JPK.
    writeFile(docDir.filePath(QStringLiteral("Schemat_JPK_KR(1)_v1-0.xsd")),
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"" + ns.toUtf8() +
                  "\"><xs:element name=\"Inny\"/></xs:schema>");
    QByteArray data = valid;
    data.replace("<JPK xmlns=", "<JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                "xsi:schemaLocation=\"" + ns.toUtf8() + " Schemat_JPK_KR(1)_v1-0.xsd\" xmlns=");
    WalidatorXML w(prompter, options);
    w.inputs.xmlFile = writeFile(docDir.filePath(QStringLiteral("jpk.xml")), data);
    prompter.entries.clear();
    // The options still name the shared folder, whose official schema of the same name would
    // accept the file. The failure thus proves that the copy beside the document goes first.
    EXPECT_FALSE(w.Weryfikacja2());
    EXPECT_TRUE(prompter.last().contains(QStringLiteral("JPK"))) << prompter.last().toStdString();
}
