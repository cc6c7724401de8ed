/*
 * Checks the command line at two levels: the option parser directly in the test process, and the
 * built tabulo-cli binary as a child process judged by its exit code, stdout and stderr. Most
 * tests write their input into a temporary folder, run the program through a helper that waits for
 * it, then compare the code, the messages and what is left on disk. The expected codes follow one
 * scheme: 0 for success, 1 for data or files that fail, 2 for a wrong call, while the helpers add
 * -1 for a crash or a hang. Messages are compared as literal Polish text, so rewording one in the
 * program breaks a test here. The binary and the shared samples are found through compile-time
 * paths, so tabulo-cli has to be built before the tests run.
 */
#include "cli/options.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include "posixonly.h"
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using tabulo::cli::Options;

// Options writes its results through the pointers registered before parse(), and parse() returns
// an optional that is empty when every argument was accepted.
TEST(CliOptions, ParsesFlagsValuesAndPositionals)
{
    QString settings, output, common;
    bool yes = false, given = false;
    Options o;
    o.value({"--settings"}, &settings);
    // Both spellings fill the same variable. The extra bool tells whether the option was present
    // at all, which the value alone could not show.
    o.value({"-o", "--output"}, &output, &given);
    o.flag({"--yes"}, &yes);
    o.positional(&common);
    // The positional stands between two options on purpose: options and positionals may come in
    // any order.
    EXPECT_FALSE(o.parse({"--settings", "a.ini", "dane.txt", "--output", "x.xml", "--yes"}));
    EXPECT_EQ(settings, "a.ini");
    EXPECT_EQ(common, "dane.txt");
    EXPECT_EQ(output, "x.xml");
    EXPECT_TRUE(given);
    EXPECT_TRUE(yes);

    // The first argument that does not fit is returned.
    const struct
    {
        QStringList args;
        // For an option whose value is missing or empty this is the option's name, not the value.
        // In the last row only one positional is registered, so the second one, "b.txt", does not
        // fit.
        QString bad;
    } refused[] = {{{"--nieznana"}, "--nieznana"}, {{"--settings"}, "--settings"}, {{"-o", ""}, "-o"},
                   {{"a.txt", "b.txt"}, "b.txt"}};
    for (const auto& r : refused) {
        // A new parser and new targets for each row, so that a positional taken by one row cannot
        // count against the next.
        Options p;
        QString s, out, pos;
        p.value({"--settings"}, &s);
        p.value({"-o"}, &out);
        p.positional(&pos);
        // An accepted call turns into an empty string here. No row expects that, so wrongly
        // accepted arguments fail the comparison instead of reading an empty optional.
        EXPECT_EQ(p.parse(r.args).value_or(QString()), r.bad) << r.args.join(u' ').toStdString();
    }
}

namespace {
// Returns the exit code, or -1 when the program did not start, did not end within two minutes or
// crashed. In those cases *err keeps its former content. Stdout is not collected; cli() below does
// that.
int runCli(const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), args);
    // The wait has to come first, since the exit status means something only once the process has
    // ended. A program that could not be started also makes the wait return false.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}
} // namespace

TEST(CliCommands, ValidateAndUsageExitCodes)
{
    const QString schemas = QStringLiteral(TABULO_SHARED_DIR "/schemas");
    const QString sample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml");
    QTemporaryDir dir;
    const QString broken = dir.filePath("zly.xml");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QFile in(sample);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray xml = in.readAll();
    // Only the text after the start tag changes, so the file stays well-formed XML and is refused
    // by the schema check rather than by the parser.
    xml.replace("<KodUrzedu>", "<KodUrzedu>X"); // not an office code any more
    f.write(xml);
    // The child opens this file by its path, so the buffered bytes must be on disk before it
    // starts.
    f.close();

    QString err;
    EXPECT_EQ(runCli({"validate", sample, "--schemas", schemas, "--offline"}, &err), 0) << err.toStdString();
    EXPECT_EQ(runCli({"validate", broken, "--schemas", schemas, "--offline"}, &err), 1);
    EXPECT_TRUE(err.contains(u"KodUrzedu")) << err.toStdString();
    // An unknown method, a missing file argument and an unknown command are wrong calls and give
    // 2. A file that was read but does not match its schema gave 1 above.
    EXPECT_EQ(runCli({"validate", sample, "--method", "dom"}), 2);
    EXPECT_EQ(runCli({"validate"}), 2);
    EXPECT_EQ(runCli({"nieznane"}, &err), 2);
    EXPECT_TRUE(err.contains(u"Nieznane polecenie: nieznane"));
    EXPECT_EQ(runCli({"--help"}), 0);
    EXPECT_EQ(runCli({"schema", "--schemas", schemas}), 0);
}

namespace {

struct CliRun
{
    int code = -1; ///< -1: killed by a signal or hung
    QString out, err;
};

// Runs the program; setup runs in the child before it starts (resource limits).
// Waits for a started program and takes its exit code and output.
CliRun finished(QProcess& p)
{
    CliRun r;
    // On a timeout the result keeps its defaults: code -1 and no output. The caller's QProcess
    // then kills the child when it is destroyed.
    if (!p.waitForFinished(120000))
        return r;
    // After a crash the exit code has no meaning, so it is replaced by -1. The output is still
    // collected below, so a failing test can show what the program said before it died.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The modifier runs after the fork and before the program is loaded, so a limit set there binds
// the child and not the test process. Where Q_OS_UNIX is not defined, setup is ignored without
// notice, so a test that relies on it has to be compiled or skipped by platform itself.
CliRun cli(const QStringList& args, [[maybe_unused]] const std::function<void()>& setup = {})
{
    QProcess p;
#ifdef Q_OS_UNIX
    if (setup)
        p.setChildProcessModifier(setup);
#endif
    p.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), args);
    return finished(p);
}

// An unreadable file and an empty one both give an empty array. A test that edits the content
// should therefore first assert that it holds what is expected.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any former content. The file is closed when f goes out of scope on return, so a program
// started afterwards sees all of it.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// kSchemaFile is built from this constant during start-up. Within one source file such constants
// are initialised in the order they are written, so this one must stay first.
const QString kSchemas = QStringLiteral(TABULO_SHARED_DIR "/schemas");
const QString kSchemaFile = kSchemas + QStringLiteral("/Schemat_JPK_KR(1)_v1-0.xsd");

} // namespace

// The input breaks the official schema and passes the permissive one, so the exit code alone tells
// which of the two was used: 0 for the file's own, 1 for the official one.
TEST(CliCommands, VerdictNamesTheSchemaAndTheCommandLineSchemaWins)
{
    QTemporaryDir dir;
    // A schema of the file's own choosing that accepts any JPK element, and a file it passes.
    const QString permissive = dir.filePath("wszystko.xsd");
    // processContents="skip" leaves the content of JPK unchecked, which is why the spoiled office
    // code gets through this schema.
    ASSERT_TRUE(writeFile(permissive,
                          "<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                          "targetNamespace=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\" elementFormDefault=\"qualified\">"
                          "<xsd:element name=\"JPK\"><xsd:complexType><xsd:sequence><xsd:any processContents=\"skip\" "
                          "minOccurs=\"0\" maxOccurs=\"unbounded\"/></xsd:sequence><xsd:anyAttribute processContents=\"skip\"/>"
                          "</xsd:complexType></xsd:element></xsd:schema>"));
    QByteArray xml = readFile(QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml"));
    xml.replace("<KodUrzedu>", "<KodUrzedu>X");
    // The trailing space makes the pattern match a start tag with attributes, so the new ones are
    // inserted in front of those already there. The schema has a target namespace although it is
    // named by noNamespaceSchemaLocation; the program is expected to use it all the same.
    xml.replace("<JPK ", "<JPK xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\""
                             + permissive.toUtf8() + "\" ");
    const QString file = dir.filePath("wlasny_schemat.xml");
    ASSERT_TRUE(writeFile(file, xml));

    // The file's own schema decides, and the verdict says which schema that was.
    CliRun r = cli({"validate", file, "--schemas", kSchemas, "--offline"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("zgodna ze schemą XSD\nSprawdzono ze schematem: ") + permissive))
        << r.err.toStdString();

    // --schema wins over the file's own; so does --namespace.
    for (const QString& method : {QStringLiteral("ixmldom"), QStringLiteral("msxml6")}) {
        SCOPED_TRACE(method.toStdString());
        r = cli({"validate", file, "--method", method, "--schema", kSchemaFile, "--schemas", kSchemas, "--offline"});
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"KodUrzedu")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Sprawdzono ze schematem: ") + kSchemaFile)) << r.err.toStdString();
    }
    // A namespace that differs from the given one is a failed validation (1), not a wrong call
    // (2), although it was passed on the command line.
    r = cli({"validate", file, "--schema", kSchemaFile, "--namespace", "urn:inna", "--schemas", kSchemas, "--offline"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"nie zgadza się z podaną \"urn:inna\"")) << r.err.toStdString();

    // The official schema named alike for a valid file.
    const QString sample = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml");
    r = cli({"validate", sample, "--schemas", kSchemas, "--offline"});
    EXPECT_EQ(r.code, 0);
    // A schema found through the folder is expected under its absolute path, while the one given
    // with --schema is expected above just as it was passed.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Sprawdzono ze schematem: ") + QFileInfo(kSchemaFile).absoluteFilePath()))
        << r.err.toStdString();
}

namespace {

// Runs a copy of the program from another folder, with an empty home and working folder.
CliRun cliFrom(const QString& program, const QStringList& args, const QString& workDir)
{
    QProcess p;
    // Starting from the inherited environment keeps the variables the program may need to load at
    // all. Only those that lead to the user's own folders are replaced below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings, data or cache files placed by these variables would land under workDir, where
    // entries() can find them.
    env.insert(QStringLiteral("HOME"), workDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), workDir + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), workDir + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), workDir + QStringLiteral("/.cache"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    return finished(p);
}

QStringList entries(const QString& dir)
{
    // Hidden entries count too: the redirected folders start with a dot, and without this flag a
    // stray .config or .cache would go unnoticed.
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

const QString kJpkNs = QStringLiteral("http://jpk.mf.gov.pl/wzor/2016/03/09/03091/");
const QString kTemplateAddress
    = QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd");

} // namespace

// A copy of the program alone in a folder, run from another one, with no schema file anywhere:
// the example's file is checked against the program's own official schema, and the schema
// commands show it, without a download and without writing anything.
TEST(CliCommands, WithoutOptionsTheBuiltInSchemaChecksFromAnyFolder)
{
    // Program, working folder and documents are kept apart, so that anything written by the way
    // shows up in one of the first two, which are listed at the end. Only docs may receive files.
    QTemporaryDir programDir, workDir, docs;
    const QString program = programDir.filePath(QStringLiteral("tabulo-cli") + kProgramSuffix);
    // QFile::copy carries the permissions over as well, so the copy can be executed.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli") + kProgramSuffix, program));
    const QString jpk = docs.filePath(QStringLiteral("JPK_KR_2016.xml"));
    CliRun r = cliFrom(program, {"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", jpk, "--yes"}, workDir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = cliFrom(program, {"validate", jpk}, workDir.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The whole of stderr is compared, so an extra warning would fail here too. The three values
    // go into one arg() call, which fills the markers in a single pass; the "%28" and "%29" inside
    // the address are then not mistaken for place markers.
    EXPECT_EQ(r.err, QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD\nSprawdzono ze schematem: %2 (przestrzeń nazw: "
                                    "%3; schemat wbudowany w program)\n")
                         .arg(jpk, kTemplateAddress, kJpkNs));

    // From the schema folder's catalog it is a file: the same line without the last part.
    r = cliFrom(program, {"validate", jpk, "--schemas", kSchemas}, workDir.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The closing bracket comes right after the namespace, so matching the end of the text also
    // proves that the note about the built-in schema is absent.
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("zgodna ze schemą XSD\nSprawdzono ze schematem: %1 (przestrzeń nazw: %2)\n")
                                   .arg(kTemplateAddress, kJpkNs)))
        << r.err.toStdString();

    // A fault is still a fault.
    QByteArray broken = readFile(jpk);
    // Without this check a changed document would make the replacement below do nothing, and the
    // test would then fail for a misleading reason.
    ASSERT_TRUE(broken.contains("<KodUrzedu>"));
    broken.replace("<KodUrzedu>", "<KodUrzedu>X");
    const QString bad = docs.filePath(QStringLiteral("zly.xml"));
    ASSERT_TRUE(writeFile(bad, broken));
    r = cliFrom(program, {"validate", bad}, workDir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"KodUrzedu")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("\nPlik: ") + bad)) << r.err.toStdString();

    r = cliFrom(program, {"schema"}, workDir.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral("Schemat wbudowany w program: Schemat_JPK_KR(1)_v1-0.xsd (%1)\n").arg(kTemplateAddress));
    // With --show the schema text itself goes to stdout. Stderr has to stay empty, so the output
    // can be redirected to a file or piped as it is.
    r = cliFrom(program, {"schema", "--show"}, workDir.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xsd:schema ")))
        << r.out.left(200).toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("targetNamespace=\"%1\"").arg(kJpkNs)));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // Checked after all the runs, so it covers generate, validate and schema together: no
    // downloaded, unpacked or cached schema may remain beside the program or in its home.
    EXPECT_EQ(entries(programDir.path()), QStringList{QStringLiteral("tabulo-cli") + kProgramSuffix});
    EXPECT_EQ(entries(workDir.path()), QStringList());
}

// A schema that accepts any element "JPK" of a namespace (none when empty), whatever it holds.
QByteArray permissiveSchema(const QString& nameSpace)
{
    // Without a namespace the targetNamespace attribute is left out rather than written empty, so
    // the declared JPK belongs to no namespace and matches a plain <JPK> root.
    const QByteArray target = nameSpace.isEmpty()
        ? QByteArray()
        : " targetNamespace=\"" + nameSpace.toUtf8() + "\" elementFormDefault=\"qualified\"";
    return "<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"" + target
        + "><xsd:element name=\"JPK\"><xsd:complexType><xsd:sequence><xsd:any processContents=\"skip\" "
          "minOccurs=\"0\" maxOccurs=\"unbounded\"/></xsd:sequence><xsd:anyAttribute processContents=\"skip\"/>"
          "</xsd:complexType></xsd:element></xsd:schema>";
}

// A file that names a permissive schema of its own keeps its verdict, but the verdict no longer
// passes for a check of a JPK_KR file against the official schema.
TEST(CliCommands, ValidateSaysWhenTheFileOrItsSchemaIsNotTheOfficialOne)
{
    QTemporaryDir dir;
    const QString jpkSchema = dir.filePath("wszystko.xsd");
    const QString plainSchema = dir.filePath("bez_przestrzeni.xsd");
    const QString otherSchema = dir.filePath("faktura.xsd");
    ASSERT_TRUE(writeFile(jpkSchema, permissiveSchema(kJpkNs)));
    ASSERT_TRUE(writeFile(plainSchema, permissiveSchema(QString())));
    ASSERT_TRUE(writeFile(otherSchema, permissiveSchema(QStringLiteral("urn:faktura"))));
    const QByteArray sample = readFile(QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr1_valid.JpkEdytor.xml"));
    // This anchors the replacement at the sample's root element. If the sample started
    // differently, withRoot would return it unchanged, the case would run against the official
    // schema and the reason would be hard to see; hence the assertion.
    const QByteArray root = "<JPK xmlns:etd=";
    ASSERT_TRUE(sample.contains(root));
    const QByteArray xsi = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"";
    // QByteArray::replace changes the array in place, so a copy is edited and the sample stays
    // intact for the other cases.
    const auto withRoot = [&](const QByteArray& newRoot) { return QByteArray(sample).replace(root, newRoot); };
    // A DOCTYPE has to stand after the XML declaration and before the root element. The
    // declaration must end with "?>" and a line feed, otherwise nothing is inserted.
    const auto doctype = [&](const QString& schema, const QByteArray& xml) {
        return QByteArray(xml).replace("?>\n", "?>\n<!DOCTYPE JPK SYSTEM \"" + schema.toUtf8() + "\">\n");
    };
    const QByteArray noNamespace = "<JPK>\n  <Naglowek>\n    <KodUrzedu>X</KodUrzedu>\n  </Naglowek>\n</JPK>\n";
    const QString official = QStringLiteral("urzędowy schemat JPK_KR(1): Schemat_JPK_KR(1)_v1-0.xsd");

    // In the first two cases the document is a JPK_KR file checked with a different schema, so the
    // warning is about the schema. In the next two the root element is not in the JPK_KR
    // namespace, so it is about the document. The untouched sample shows that no warning appears
    // without cause.
    const struct
    {
        const char* name;
        QByteArray xml;
        QString warning; // empty: none
    } cases[] = {
        {"noNamespaceSchemaLocation", withRoot("<JPK " + xsi + jpkSchema.toUtf8() + "\" xmlns:etd="),
         QStringLiteral("Uwaga: sprawdzono ze schematem innym niż urzędowy (%1; %2)").arg(jpkSchema, official)},
        {"DOCTYPE", doctype(jpkSchema, sample),
         QStringLiteral("Uwaga: sprawdzono ze schematem innym niż urzędowy (%1; %2)").arg(jpkSchema, official)},
        {"DOCTYPE without namespace", doctype(plainSchema, "<?xml version=\"1.0\"?>\n" + noNamespace),
         QStringLiteral("Uwaga: plik nie jest dokumentem JPK_KR (element główny <JPK> bez przestrzeni nazw)")},
        {"another namespace",
         "<?xml version=\"1.0\"?>\n<JPK xmlns=\"urn:faktura\" " + xsi + otherSchema.toUtf8() + "\"><A/></JPK>\n",
         QStringLiteral("Uwaga: plik nie jest dokumentem JPK_KR (element główny <JPK> w przestrzeni nazw urn:faktura)")},
        {"official", sample, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name keeps the files apart, and since some names contain spaces, such paths are
        // tried along the way.
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        ASSERT_TRUE(writeFile(file, c.xml));
        // No schema folder is given, so the schema is either the one the file names or the
        // program's own. The warning does not change the exit code: every case ends with 0.
        const CliRun r = cli({"validate", file, "--offline"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.startsWith(QStringLiteral("Budowa pliku %1 zgodna ze schemą XSD\nSprawdzono ze schematem: ").arg(file)))
            << r.err.toStdString();
        // The warning has to be the last line, after the verdict and the schema that was used.
        if (c.warning.isEmpty())
            EXPECT_FALSE(r.err.contains(u"Uwaga")) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.endsWith(c.warning + u'\n')) << r.err.toStdString();
    }
}

// A file that is no text: the failure names the file and shows what it quotes as escapes.
TEST(CliCommands, AFailedValidationNamesTheFileAndQuotesNoRawBinary)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("obraz.xml");
    // The length is given because the data contains zero bytes, at which an array built from a
    // plain C string would end. The literal is 8 + 4 + 4 + 2 = 18 bytes long.
    ASSERT_TRUE(writeFile(file, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01\x02", 18)));
    const CliRun r = cli({"validate", file, "--offline"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(u"Błąd wczytania pliku XMLL:\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(QStringLiteral("\nPlik: ") + file + u'\n')) << r.err.toStdString();
    // The backslash is doubled in the source: the message must show the byte as the four
    // characters \x89, followed by the readable letters.
    EXPECT_TRUE(r.err.contains(u"\\x89PNG")) << r.err.toStdString();
    // Apart from line feeds, control characters and DEL are refused. So is the replacement
    // character, which fromUtf8 puts wherever the bytes were not valid UTF-8, and that is how a
    // raw byte in the message would be caught. Polish letters pass, being above 0x20.
    for (const QChar c : r.err)
        EXPECT_TRUE(c == u'\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7f && c != QChar::ReplacementCharacter))
            << "U+" << std::hex << int{c.unicode()};
}

TEST(CliCommands, SchemaCheckReportsABrokenLocalSchema)
{
    const struct
    {
        const char* name;
        QByteArray content;
    } broken[] = {{"pusty", ""},
                  {"smieci", "to nie jest schemat"},
                  {"binarny", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                  {"urwany", "<?xml version=\"1.0\"?><xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"},
                  {"inny_xml", "<?xml version=\"1.0\"?><html><body/></html>"}};
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        // A new folder for each case, because the damaged schema always has to carry the official
        // file name.
        QTemporaryDir dir;
        const QString local = dir.filePath("Schemat_JPK_KR(1)_v1-0.xsd");
        ASSERT_TRUE(writeFile(local, b.content));
        const CliRun r = cli({"schema", "--schemas", dir.path()});
        // A damaged file in the given folder is an error, even though the program has a schema
        // built in. Falling back to that one silently would hide the damage.
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(u"jest uszkodzony")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(readFile(local), b.content); // reported, not replaced
    }
    // The counterpart: the same command on an intact folder succeeds, so the failures above come
    // from the content of the file.
    const CliRun ok = cli({"schema", "--schemas", kSchemas});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(u"Schemat_JPK_KR(1)_v1-0.xsd"));
}

TEST(CliCommands, OutputThatIsNoRegularFileIsRefusedAndLeftAlone)
{
    POSIX_ONLY("FIFOs and devices made with mkfifo and mknod");
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString fifo = dir.filePath("kolejka.xml");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A device of its own when allowed to make one (root), else the system's null device.
    QString device = dir.filePath("urzadzenie");
    // With a node of its own, a test run as root does not expose the system's device if the
    // program were to replace its output. Without the right to create one, mknod fails and the
    // link below leads to the system's device.
    if (mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        device = QStringLiteral("/dev/null");
    const QString toDevice = dir.filePath("do_urzadzenia.xml");
    ASSERT_TRUE(QFile::link(device, toDevice));
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));

    // The folder is tried with and without the trailing slash, since the two are different strings
    // to any code that derives a file name from them.
    for (const QString& out : {fifo, toDevice, folder, folder + u'/'}) {
        SCOPED_TRACE(out.toStdString());
        struct stat before{};
        // stat() follows links, so for toDevice it describes the device. The link itself is
        // checked after the loop.
        ASSERT_EQ(stat(QFile::encodeName(out).constData(), &before), 0);
        const CliRun r = cli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out, "--yes"});
        // Opening a FIFO for writing blocks until someone reads from it, and nobody does here. A
        // program that opened it before checking its type would hang and show up as -1 instead of
        // 2.
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        struct stat after{};
        ASSERT_EQ(stat(QFile::encodeName(out).constData(), &after), 0);
        // An unchanged inode means the entry was not deleted and created again; an unchanged mode
        // means that its type and permissions are still the same.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_TRUE(QFileInfo(toDevice).isSymLink());
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Guards against the name being completed with an extension, which would put the result beside
    // the folder.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral(".xml")));

    // A link to a regular file is written through.
    const QString target = dir.filePath("cel.xml");
    ASSERT_TRUE(writeFile(target, "OLD"));
    const QString link = dir.filePath("link.xml");
    ASSERT_TRUE(QFile::link(target, link));
    const CliRun ok = cli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", link, "--yes"});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    // Saving by renaming a new file over the link's name would leave a regular file here and "OLD"
    // in the target. Both checks together rule that out.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readFile(target).contains("<JPK"));
#endif
}

TEST(CliCommands, SettingsWithoutTheirSectionOrTablesAreRefused)
{
    QTemporaryDir dir;
    const QByteArray good = readFile(kKr1ExampleSettings);
    ASSERT_FALSE(good.isEmpty());
    // One table's line replaced (or dropped) in the example settings.
    const auto withTable = [&](const QByteArray& key, const QByteArray& line) {
        QByteArray b = good;
        const qsizetype at = b.indexOf("\r\n" + key + "=");
        // A fatal ASSERT returns without a value and so cannot be used in a lambda that returns
        // one.
        EXPECT_GE(at, 0) << key.constData();
        const qsizetype end = b.indexOf("\r\n", at + 2);
        return b.replace(at + 2, end - at - 2, line);
    };
    // bez_NAG puts a different key on the line and pusty_KZ keeps the key without a value; both
    // count as a missing table. urwany_DZ keeps only the first 40 bytes of the value: the search
    // text, CR LF plus "DZ=", is 5 bytes long, so + 5 is where the value starts.
    const struct
    {
        const char* name;
        QByteArray content;
        const char* why;
    } cases[] = {
        {"pusty", "", "brak sekcji [Form_ImportJPK_KR1]"},
        {"inna_sekcja", "[Ustawienia]\r\nNAG=x\r\n", "brak sekcji [Form_ImportJPK_KR1]"},
        {"bez_NAG", withTable("NAG", "fn_JPK_Text=x.xml"), "tabela NAG: brak tabeli"},
        {"pusty_KZ", withTable("KZ", "KZ="), "tabela KZ: brak tabeli"},
        {"smieci_ZOiS", withTable("ZOiS", "ZOiS=abc"), "tabela ZOiS:"},
        {"urwany_DZ", withTable("DZ", "DZ=" + good.mid(good.indexOf("\r\nDZ=") + 5, 40)), "tabela DZ:"},
        {"smieci_DEF", withTable("DEF", "DEF=abc"), "tabela DEF:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString ini = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ini"));
        ASSERT_TRUE(writeFile(ini, c.content));
        const QString out = dir.filePath("wynik.xml");
        const CliRun g = cli({"generate", "--settings", ini, kKr1ExampleBooks, "-o", out});
        EXPECT_EQ(g.code, 2) << g.err.toStdString();
        EXPECT_TRUE(g.err.contains(QLatin1String(c.why))) << g.err.toStdString();
        // The settings have to be refused before the output is created, otherwise a wrong call
        // would leave a file behind.
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(cli({"import", "--settings", ini, kKr1ExampleBooks}).code, 2);
    }
    // The example itself, and one without the optional substitution table, are accepted.
    const QString noDef = dir.filePath("bez_DEF.ini");
    // The table may be missing, but smieci_DEF above shows that one which is present has to be
    // readable.
    ASSERT_TRUE(writeFile(noDef, withTable("DEF", "")));
    for (const QString& ini : {kKr1ExampleSettings, noDef}) {
        const CliRun r = cli({"import", "--settings", ini, kKr1ExampleBooks});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
}

TEST(CliCommands, FileSizeLimitAndMemoryExhaustionEndTheCommandCleanly)
{
    POSIX_ONLY("file-size and address-space limits (setrlimit)");
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    // A file-size limit: a write error naming the cause, the old file kept, nothing else left.
    const QString out = dir.filePath("JPK_KR_2016.xml");
    ASSERT_TRUE(writeFile(out, "PREVIOUS"));
    // The limit is 16 KiB, so the generated document must be larger than that for the test to mean
    // anything. Going over it raises SIGXFSZ, which ends a process by default; the exit code 1
    // therefore also shows that the program survives the signal and reports the failed write.
    CliRun r = cli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", out, "--yes"}, [] {
        struct rlimit small{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Błąd zapisu JPK do:")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Plik przekracza dopuszczalny rozmiar")) << r.err.toStdString();
    EXPECT_EQ(readFile(out), QByteArray("PREVIOUS"));
    // The only file left is the old one, so no partly written temporary file remains beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"JPK_KR_2016.xml"});

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves far more address space than the limit allows. The skip ends the test
    // here; the file-size checks above have already run.
    GTEST_SKIP() << "an address-space limit cannot be combined with the address sanitizer";
#else
    // Memory runs out while the settings are read (a 2 GB sparse file under a 1 GB limit).
    const QString huge = dir.filePath("ogromne.ini");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing without writing gives a sparse file that takes hardly any disk space. The
        // 64-bit cast is needed because 2 << 30 is 2147483648, one more than a 32-bit int can
        // hold.
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const QString fresh = dir.filePath("nowy.xml");
    r = cli({"generate", "--settings", huge, kKr1ExampleBooks, "-o", fresh}, [] {
        struct rlimit limit{qint64(1) << 30, qint64(1) << 30};
        setrlimit(RLIMIT_AS, &limit);
    });
    // An allocation failure that nobody caught would abort the program and give -1. Code 1 with a
    // message shows that it was handled.
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Za mało pamięci")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh));
#endif
#endif
}

// The settings name a regular file: "-", a FIFO (which once made the program wait for a writer)
// and a file cut in the middle of a table row are refused as a wrong call.
TEST(CliCommands, SettingsThatAreNoWholeRegularFileAreRefused)
{
    QTemporaryDir dir;
#ifdef Q_OS_UNIX
    const QString fifo = dir.filePath("ustawienia.ini");
    // Nothing ever writes to this FIFO, so a program that opened it for reading would wait until
    // the helper's timeout.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    QFile whole(kKr1ExampleSettings);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray text = whole.readAll();
    // Cut inside the last stored table, in its last row: "40" without the cell mark and the row
    // mark that follow it.
    const QString cut = dir.filePath("obciete.ini");
    // left(n) keeps the bytes before position n, so this drops the byte in front of the last 0xFF,
    // the 0xFF itself and everything after it.
    ASSERT_TRUE(writeFile(cut, text.left(text.lastIndexOf('\xFF') - 1)));
    const struct
    {
        QString settings;
        const char* message;
    } cases[] = {
        {"-", "Plik ustawień nie może być czytany ze standardowego wejścia (\"-\")"},
        {dir.path(), "nie nadaje się do użycia: to nie jest zwykły plik (folder)"},
#ifdef Q_OS_UNIX
        {fifo, "nie nadaje się do użycia: to nie jest zwykły plik (kolejka FIFO)"},
#endif
        {cut, "nie nadaje się do użycia: tabela "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        const CliRun r = cli({"import", "--settings", c.settings, kKr1ExampleBooks});
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
#ifdef Q_OS_UNIX
    struct stat st{};
    // The refused FIFO must still be a FIFO, neither removed nor replaced by a file.
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
#endif

    const CliRun help = cli({"--help"});
    EXPECT_TRUE(help.out.contains(u"Plik ustawień (--settings), plik wynikowy (-o)")) << help.out.toStdString();
}

TEST(CliCommands, LoadRefusesWhatIsNoJpkAndFailsWhenNothingWasSet)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plik.xml");
    // The missing sections alone do not make load fail: the third body lacks both of them but
    // holds one account, so it ends with 0. The first two are well-formed yet give no data, and
    // the last one is not well-formed at all; these end with 1.
    const struct
    {
        QByteArray body;
        int code;
        const char* said; // on stderr
    } cases[] = {
        {"<JPK/>", 1, "Nie odnaleziono <Naglowek>\nNie odnaleziono <Podmiot1>\nNie wczytano żadnych danych z pliku "},
        {"<tns:JPK xmlns:tns=\"u\"><tns:Naglowek/></tns:JPK>", 1, "Nie wczytano żadnych danych z pliku "},
        {"<JPK><ZOiS><KodKonta>100</KodKonta></ZOiS></JPK>", 0, "Nie odnaleziono <Naglowek>\nNie odnaleziono <Podmiot1>\n"},
        {"<JPK>\n\n<ZOiS></JPK>", 1, "Błąd wczytania pliku XML\nStart-end tags mismatch (plik "},
    };
    int i = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(file, c.body));
        // A separate name for each case, so that a dump written earlier cannot be taken for one
        // made by a failed load.
        const QString dump = dir.filePath(QStringLiteral("zrzut%1").arg(++i));
        const CliRun r = cli({"load", file, "--dump", dump});
        EXPECT_EQ(r.code, c.code) << c.body.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(dump), c.code == 0) << c.body.toStdString();
    }
    // After the loop the file still holds the last body. Its first line is <JPK>, the second is
    // empty and the mismatched end tag is on the third, hence "wiersz 3".
    EXPECT_TRUE(cli({"load", file}).err.contains(QDir::toNativeSeparators(file) + QStringLiteral(", wiersz 3)")));

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be combined with the address sanitizer";
#elif !defined(Q_OS_UNIX)
    GTEST_SKIP() << "POSIX only: the file of zeros is read under an address-space limit (setrlimit)";
#else
    // A 2 GB file of zeros is refused at its first bytes, in little memory.
    const QString zeros = dir.filePath("zera.xml");
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const CliRun r = cli({"load", zeros}, [] {
        // The limit is 512 MiB, a quarter of the file, so reading all of it into memory could not
        // succeed. The exact message below is the parser's complaint, not one about memory.
        struct rlimit limit{qint64(512) << 20, qint64(512) << 20};
        setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("Błąd wczytania pliku XML\nNo document element found (plik %1, wiersz 1)\n").arg(zeros));
#endif
}

// A wrong call repeats its command's synopsis as the help gives it, so the two cannot drift apart.
TEST(CliCommands, WrongCallShowsTheSynopsisOfTheHelp)
{
    const CliRun help = cli({"--help"});
    ASSERT_EQ(help.code, 0);
    for (const char* command : {"import", "generate", "load", "validate", "schema", "check", "inspect"}) {
        SCOPED_TRACE(command);
        const CliRun r = cli({command, "--nieznana-opcja"});
        EXPECT_EQ(r.code, 2);
        int forms = 0;
        // A synopsis line starts either with the usage word or, for a command with further forms,
        // with eight spaces and the program name. Other lines of the message are passed over.
        for (QString line : r.err.split(u'\n')) {
            if (!line.startsWith(u"Użycie: ") && !line.startsWith(u"        tabulo-cli "))
                continue;
            // "tabulo-cli " is 11 characters long, so what remains starts with the command name,
            // as in the help.
            line = line.mid(line.indexOf(u"tabulo-cli ") + 11);
            EXPECT_TRUE(line.startsWith(QString::fromLatin1(command) + u' ')) << line.toStdString();
            // The line is searched together with its indent and both line breaks, so it has to be
            // a whole line of the help and not merely a part of one.
            EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + line + u'\n')) << line.toStdString();
            ++forms;
        }
        // Without this count, an error message that shows no synopsis at all would pass, since the
        // loop would have checked nothing.
        EXPECT_GE(forms, 1) << r.err.toStdString();
    }
}

// The document element's namespace tells load, validate and check which document a file holds;
// settings of the other document type are a wrong call.
TEST(CliCommands, TheFilesNamespaceNamesItsDocument)
{
    const QString pdSettings = QStringLiteral(TABULO_TEST_DATA "/import/pd/JPK_KR_PD_Ustawienia.ini");
    QTemporaryDir dir;
    const QString pd = dir.filePath("JPK_KR_PD.xml"), kr1 = dir.filePath("JPK_KR.xml");
    ASSERT_EQ(cli({"generate", "--settings", pdSettings, QStringLiteral(TABULO_TEST_DATA "/import/pd/ksiegi_2025.txt"),
                   "-o", pd, "--yes"})
                  .code,
              0);
    ASSERT_EQ(cli({"generate", "--settings", kKr1ExampleSettings, kKr1ExampleBooks, "-o", kr1, "--yes"}).code, 0);
    const QString pdCounts = QStringLiteral("Wczytano pozycji Kontrahent:3, ZOiS:3, Dziennik:2, Zapisy:5\n");

    // load: the counts of the PD sections, from a file or a pipe.
    CliRun r = cli({"load", pd});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, pdCounts);
    {
        QProcess p;
        p.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), {"load", "-"});
        ASSERT_TRUE(p.waitForStarted());
        p.write(readFile(pd));
        // Closing the channel sends end of file. Without it the program would go on waiting for
        // input until finished() gives up.
        p.closeWriteChannel();
        r = finished(p);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, pdCounts);
    }
    r = cli({"load", "--settings", pdSettings, pd});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, pdCounts);

    // check: a PD workspace reads the file (its count names Kontrahent).
    r = cli({"check", pd});
    // Only a wrong call is ruled out. Whether the check finds something to report in the books
    // does not matter here.
    EXPECT_NE(r.code, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"Wczytano pozycji Kontrahent:3")) << r.err.toStdString();

    // Settings of the other document: said, exit 2, for load, check and --jpk.
    const struct
    {
        QStringList args;
        const char* said;
    } wrong[] = {
        {{"load", "--settings", pdSettings, kr1}, "jest dokumentem JPK_KR(1), a plik ustawień dotyczy dokumentu JPK_KR_PD(1)"},
        {{"check", "--settings", pdSettings, "--jpk", kr1}, "jest dokumentem JPK_KR(1), a plik ustawień dotyczy dokumentu JPK_KR_PD(1)"},
        {{"load", "--settings", kKr1ExampleSettings, pd}, "jest dokumentem JPK_KR_PD(1), a plik ustawień dotyczy dokumentu JPK_KR(1)"},
        {{"check", "--settings", kKr1ExampleSettings, "--jpk", pd}, "jest dokumentem JPK_KR_PD(1), a plik ustawień dotyczy dokumentu JPK_KR(1)"},
    };
    for (const auto& w : wrong) {
        r = cli(w.args);
        EXPECT_EQ(r.code, 2) << w.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(w.said))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }

    // validate: against the built-in PD schema set, offline, both methods; a seeded fault fails.
    const QString broken = dir.filePath("zly.xml");
    QByteArray xml = readFile(pd);
    ASSERT_TRUE(xml.contains("<KodUrzedu>"));
    ASSERT_TRUE(writeFile(broken, xml.replace("<KodUrzedu>", "<KodUrzedu>X")));
    // No schema folder is passed and --offline forbids a download, so both methods have to find
    // the PD schemas inside the program.
    for (const char* method : {"ixmldom", "msxml6"}) {
        r = cli({"validate", pd, "--method", method, "--offline"});
        EXPECT_EQ(r.code, 0) << method << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"przestrzeń nazw: http://jpk.mf.gov.pl/wzor/2024/09/04/09041/")) << r.err.toStdString();
        r = cli({"validate", broken, "--method", method, "--offline"});
        EXPECT_EQ(r.code, 1) << method;
        EXPECT_TRUE(r.err.contains(u"KodUrzedu")) << r.err.toStdString();
    }
}

// Amounts the books cannot hold as written: more decimal places are rounded, what is no amount is
// left empty, and each is named with its row, field, text and line. import and load end with 1;
// generate writes nothing unless --yes-errors, which writes the rounded amounts and the rest exact.
TEST(CliCommands, AmountsRoundedOrUnreadableStopTheFileUnlessAccepted)
{
    QTemporaryDir dir;
    const ExampleBooks example = ExampleBooks::read();
    ASSERT_FALSE(example.postings.isEmpty());
    const QString file = dir.filePath("ksiegi.txt");
    ASSERT_TRUE(writeFile(file, example.with("1;DZ/001/2016;201;999 999 999 999 999,99;;PLN;x;700;1234567890123456,78;;PLN;y\r\n"
                                             "2;DZ/001/2016;201;14 749,555;;PLN;x;700;NaN;;PLN;y\r\n")));
    const QString rounded = QStringLiteral("Zapisy na koncie, pole KwotaWinien, wiersz 2 (plik %1, wiersz 111): kwota "
                                           "\"14 749,555\" ma więcej niż 2 miejsca po przecinku - zaokrąglono do 14749.56")
                                .arg(file);
    const QString unreadable = QStringLiteral("Zapisy na koncie, pole KwotaMa, wiersz 2 (plik %1, wiersz 111): \"NaN\" "
                                              "nie jest poprawną wartością pola - pole pozostało puste")
                                   .arg(file);

    const CliRun import = cli({"import", "--settings", kKr1ExampleSettings, file});
    EXPECT_EQ(import.code, 1);
    EXPECT_TRUE(import.err.contains(rounded)) << import.err.toStdString();
    EXPECT_TRUE(import.err.contains(unreadable));
    EXPECT_TRUE(import.err.contains(u"Import zakończony z błędami kwot."));

    const QString out = dir.filePath("JPK_KR.xml");
    // Without --yes-errors the same two amounts stop the run before anything is written.
    const CliRun refused = cli({"generate", "--settings", kKr1ExampleSettings, file, "-o", out});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(rounded)) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(u"Plik JPK nie został utworzony (--yes-errors tworzy go mimo błędów"));
    EXPECT_FALSE(QFileInfo::exists(out));

    const CliRun accepted = cli({"generate", "--settings", kKr1ExampleSettings, file, "-o", out, "--yes-errors"});
    ASSERT_EQ(accepted.code, 0) << accepted.err.toStdString();
    // Accepting the errors changes the exit code and lets the file be written, but the messages
    // still appear.
    EXPECT_TRUE(accepted.err.contains(rounded)) << accepted.err.toStdString();
    const QByteArray xml = readFile(out);
    // 999999999999999.99 + 14749.56 = 1000000000014749.55, so the sum is built from the rounded
    // amount. The unreadable one adds nothing to SumaMa. Values of this size are 0.125 or more
    // apart in a double, so these elements come out right only if the amounts are kept exactly.
    for (const char* element :
         {"<KwotaWinien>999999999999999.99</KwotaWinien>", "<KwotaMa>1234567890123456.78</KwotaMa>",
          "<KwotaWinien>14749.56</KwotaWinien>", "<SumaWinien>1000000000014749.55</SumaWinien>",
          "<SumaMa>1234567890123456.78</SumaMa>"})
        EXPECT_TRUE(xml.contains(element)) << element;

    // The file read back: exact; with an amount of three decimals and one that is none, load says
    // both and ends with 1.
    EXPECT_EQ(cli({"load", out}).code, 0);
    // 14749.551 is rounded down to 14749.55, whereas 14 749,555 went up to 14749.56 in the import
    // above. "1,4E4" is no amount because exponent notation is not accepted.
    QByteArray odd = xml;
    odd.replace("<KwotaWinien>14749.56</KwotaWinien>", "<KwotaWinien>14749.551</KwotaWinien>");
    odd.replace("<KwotaMa>1234567890123456.78</KwotaMa>", "<KwotaMa>1,4E4</KwotaMa>");
    const QString oddFile = dir.filePath("odd.xml");
    ASSERT_TRUE(writeFile(oddFile, odd));
    const CliRun load = cli({"load", oddFile});
    EXPECT_EQ(load.code, 1);
    // One rounded and one unreadable amount make 2; both kinds go into the same count.
    EXPECT_TRUE(load.err.contains(u"Kwoty zaokrąglone lub nieczytelne: 2")) << load.err.toStdString();
    EXPECT_TRUE(load.err.contains(u"pole KwotaWinien, wiersz 2: kwota \"14749.551\" ma więcej niż 2 miejsca po "
                                  u"przecinku - zaokrąglono do 14749.55"));
    EXPECT_TRUE(load.err.contains(u"pole KwotaMa, wiersz 1: \"1,4E4\" nie jest poprawną wartością pola"));
    EXPECT_TRUE(load.err.contains(u"Wczytano z błędami kwot."));
}
