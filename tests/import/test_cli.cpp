// tabulo-cli import: the row counts, the dump, and exit code 1 when a block fails.
#include "clientscript.h"
#include "clirun.h"
#include "core/codepage.h"
#include "fixture.h"
#include "testfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {

// Runs tabulo-cli with the arguments a user would type and compares its exit code, its two output
// streams and the files it leaves. The helper here puts the subcommand in front, "import" unless
// the test names another; where standard input or the environment matters, QProcess starts the
// program directly. The tests expect 0 for work done, even with a warning, 1 for work that failed,
// and 2 for a mistaken call. The order of steps within a test counts, because later runs meet the
// files that earlier ones left in the temporary folder.
CliRun runCli(const QStringList& args, const QString& command = QStringLiteral("import"))
{
    return runTabuloCli(QStringList{command} + args);
}

} // namespace

TEST(CliImport, CountsDumpAndExitCodes)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("ustawienia.ini");
    test::writeRealisticSettings(ini, 0);
    // The text is kept decoded, so the faulty and the shortened variants below can be cut from it
    // as characters and then encoded to Windows-1250 on their own.
    const QString text = test::readFixture("common_utf8.txt");
    const QString good = dir.filePath("dane.txt");
    test::writeBytes(good, cp1250::encode(text));

    // The test does not create the "dump" folder; the program has to make it before it writes its
    // CSV files there.
    const CliRun ok = runCli({"--settings", ini, good, "--dump", dir.filePath("dump")});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "ZOiS: 4\nDziennik: 3\nZapisy na koncie: 3\n");
    QFile kz(dir.filePath("dump/kontozapis.csv"));
    ASSERT_TRUE(kz.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(kz.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("#Zapisu;NrZapisu;KodKontaWinien;KwotaWinien"));
    // The description holds double quotes, so the dump wraps the field in quotes and doubles the
    // inner ones, while the other fields stay bare. A value that is missing leaves an empty field,
    // as between 4920 and PLN, so the columns keep their places.
    EXPECT_EQ(lines[2], QString::fromUtf8("2;PK/2/2016;201-2-1-0045;4920;1200;EUR;\"Należność \"\"Łąka\"\" S.A.\";700;"
                                          "4920;;PLN;Sprzedaż usług"));
    QFile nag(dir.filePath("dump/naglowek.csv"));
    ASSERT_TRUE(nag.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(nag.readAll()).contains("DataOd;2016-01-01\n"));

    // A faulty date in the journal: the rows before it stay, the messages go to stderr, exit 1.
    QString badText = text;
    // Month 13 makes the date impossible. The search text spans two neighbouring dates, so a line
    // that holds only the first of them stays as it is.
    badText.replace("10-01-2016;09-01-2016", "10-13-2016;09-01-2016");
    const QString bad = dir.filePath("zle.txt");
    test::writeBytes(bad, cp1250::encode(badText));
    const CliRun failed = runCli({"--settings", ini, bad});
    EXPECT_EQ(failed.code, 1);
    // The journal falls from 3 rows to 1: the second row has the bad date, and the third is not
    // counted although nothing in it was changed. The other two blocks keep their full counts.
    EXPECT_EQ(failed.out, "ZOiS: 4\nDziennik: 1\nZapisy na koncie: 3\n");
    EXPECT_TRUE(failed.err.contains(QString::fromUtf8("Komunikat:Błąd określenia DATY wg(10-13-2016)")))
        << failed.err.toStdString();
    // The message names the line of the file, here 35, so adding or removing lines above the
    // journal row in the fixture changes this number.
    EXPECT_TRUE(failed.err.contains(QString::fromUtf8("Nie wszystkie zakupy wczytano poprawnie\nPlik \"%1\", wiersz 35").arg(bad)))
        << failed.err.toStdString();

    const QString empty = dir.filePath("pusty.txt");
    test::writeBytes(empty, {});
    const CliRun emptyRun = runCli({"--settings", ini, empty});
    EXPECT_EQ(emptyRun.code, 1);
    EXPECT_TRUE(emptyRun.err.contains(QString::fromUtf8("Błąd imporu danych:Plik jest \"pusty\": ") + empty))
        << emptyRun.err.toStdString();

    // A file cut short in its last block: the rows up to the cut, exit 0, and a warning.
    const QString cut = dir.filePath("urwany.txt");
    // The cut falls just before the third journal row, so two rows remain and the closing marker
    // is gone. Were that row missing from the fixture, indexOf would give -1, left(-1) the whole
    // text, and the count of 2 below would fail.
    test::writeBytes(cut, cp1250::encode(text.left(text.indexOf(QString::fromUtf8("3;DZ/3/2016;Materiały")))));
    const CliRun cutRun = runCli({"--settings", ini, cut});
    EXPECT_EQ(cutRun.code, 0) << cutRun.err.toStdString();
    EXPECT_EQ(cutRun.out, "ZOiS: 4\nDziennik: 2\nZapisy na koncie: 3\n");
    // The whole of stderr is compared, not a part of it, so a second message beside the warning
    // fails the test.
    EXPECT_EQ(cutRun.err, QString::fromUtf8("Blok \"Dziennik\" nie ma znacznika końca \"[Dziennik_Koniec]\" - wczytano "
                                            "go do końca pliku.\n"));

    // Mistakes of the call itself.
    EXPECT_EQ(runCli({good}).code, 2);
    EXPECT_EQ(runCli({"--settings", ini, "--zois", good}).code, 2) << "the settings read ZOiS from the common file";
}

// --from-app: the settings' client application writes the example books into its exchange file.
TEST(CliImport, FromClientApplication)
{
    QTemporaryDir dir;
    const QString client = clientScriptPath(dir.path(), QStringLiteral("klient"));
    const QString exchange = dir.filePath("wymiana.txt");
    ASSERT_TRUE(writeClientScript(client, clientCopies(QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt"))));
    QFile example(QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray settings = example.readAll();
    // Puts the path right behind the equals sign. This works while the example leaves the entry
    // empty, since a value already there would stay attached to the end of the path.
    settings.replace("fn_Imp_Aplikacja_FileName=", "fn_Imp_Aplikacja_FileName=" + client.toUtf8());
    settings.replace("fn_Imp_PlikWymiany_FileName=", "fn_Imp_PlikWymiany_FileName=" + exchange.toUtf8());
    const QString ini = dir.filePath("ustawienia.ini");
    test::writeBytes(ini, settings);
    // The part shared by the runs below; each adds its own options behind it. The dates are typed
    // year first, whatever format the client is to receive.
    const QStringList period{"--settings", ini, "--from-app", "--od", "2016-01-01", "--do", "2016-12-31"};

    const CliRun ok = runCli(period);
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "ZOiS: 33\nDziennik: 50\nZapisy na koncie: 150\n");
    // The settings' date format applies here: 2016-01-01 from the command line reaches the client
    // as 01-01-2016.
    EXPECT_EQ(clientArgumentsSeen(dir.path()),
              QStringList({"-JPK_KR", "-od:01-01-2016", "-do:31-12-2016", "-plik:" + exchange}));
    EXPECT_TRUE(ok.err.contains("klient pracuje")) << "the client's output goes to stderr";

    const QString out = dir.filePath("jpk.xml");
    // "generate" takes the same --from-app options as "import", starts the client itself and
    // prints only the path of the written file on stdout.
    const CliRun generated = runCli(period + QStringList{"-o", out}, "generate");
    EXPECT_EQ(generated.code, 0) << generated.err.toStdString();
    EXPECT_EQ(generated.out, out + "\n");
    EXPECT_TRUE(QFile::exists(out));
    // value(1) gives an empty string when the list is too short, so a client that was not started
    // shows up as a failed comparison and not as a bad index.
    EXPECT_EQ(clientArgumentsSeen(dir.path()).value(1), "-od:01-01-2016");

    // %0 is the first date and %2 the exchange file; %1, the last date, is left out on purpose.
    // The quotes keep "/od" and its date together, so the client sees two arguments and not three.
    const CliRun custom = runCli(period + QStringList{"--params", "\"/od %0:s\" %2:s"});
    EXPECT_EQ(custom.code, 0) << custom.err.toStdString();
    EXPECT_EQ(clientArgumentsSeen(dir.path()), QStringList({"/od 01-01-2016", exchange}));

    // Missing inputs and mistakes of the call: exit 2, the client not started.
    QFile::remove(dir.filePath("args.txt"));
    const struct
    {
        QStringList args;
        // Only a part of stderr has to match this text, so the program may print more around it.
        QString message;
    } refused[] = {
        {{"--settings", ini, "--from-app", "--do", "2016-12-31"}, "Uzupełnij \"Datę od\""},
        {{"--settings", ini, "--from-app", "--od", "2016-01-01"}, "Uzupełnij \"Datę do\""},
        {{"--settings", ini, "--from-app", "--od", "2016-13-01", "--do", "2016-12-31"},
         "Niepoprawna data \"2016-13-01\" (oczekiwano RRRR-MM-DD)"},
        {period + QStringList{exchange}, "Opcji --from-app nie łączy się ze wspólnym plikiem"},
        {{"--settings", ini, exchange, "--od", "2016-01-01"}, "Opcje --od, --do i --params idą tylko z --from-app"},
    };
    for (const auto& r : refused) {
        const CliRun run = runCli(r.args);
        EXPECT_EQ(run.code, 2) << r.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(r.message)) << run.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("args.txt")));

    // Failures: exit 1. A client that cannot start leaves the earlier exchange file unread.
    const CliRun badTemplate = runCli(period + QStringList{"--params", "-plik:%3:s"});
    EXPECT_EQ(badTemplate.code, 1);
    EXPECT_TRUE(badTemplate.err.contains("Błąd wywołania polecenia " + client + ",\nBrak argumentu"))
        << badTemplate.err.toStdString();
    // The runs below must find a full exchange file from before; without it, "nothing was read"
    // would hold for the wrong reason.
    ASSERT_TRUE(QFile::exists(exchange));
#ifdef Q_OS_UNIX
    // A client without the right to run (Windows has no such right to take away).
    ASSERT_TRUE(QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner));
    // The earlier "generate" left this file. It has to go, or the check that no new one appears
    // would find the old one.
    QFile::remove(out);
    const CliRun notStarted = runCli(period + QStringList{"-o", out}, "generate");
    EXPECT_EQ(notStarted.code, 1);
    // The expected words come from strerror, since the system's text for EACCES depends on the
    // platform and the language.
    EXPECT_TRUE(notStarted.err.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << notStarted.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    const CliRun nothingRead = runCli(period);
    EXPECT_EQ(nothingRead.code, 1);
    // The exchange file still holds the books of the earlier run, so the zeros show that the
    // program does not fall back on old data when the client fails to start.
    EXPECT_EQ(nothingRead.out, "ZOiS: 0\nDziennik: 0\nZapisy na koncie: 0\n");
#endif

    // Writing the script again also gives it back the right to run, which was taken away above.
    ASSERT_TRUE(writeClientScript(client, clientExits()));
    // The new client writes no file, so a leftover from the earlier runs would be there to read
    // and would hide the failure expected here.
    QFile::remove(exchange);
    const CliRun noFile = runCli(period);
    EXPECT_EQ(noFile.code, 1);
    EXPECT_TRUE(noFile.err.contains("Błąd imporu danych:")) << noFile.err.toStdString();
}

// Files that are no regular files: standard input ("-") and a process substitution are read to
// their end, not by their size.
TEST(CliImport, StandardInputAndPipes)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("ustawienia.ini");
    test::writeRealisticSettings(ini, 0);
    const QByteArray books = cp1250::encode(test::readFixture("common_utf8.txt"));
    const QString good = dir.filePath("dane.txt");
    test::writeBytes(good, books);
    // The same books arrive through a pipe and through a process substitution, and both must give
    // the counts that the plain file gives in the first test.
    const QString counts = QStringLiteral("ZOiS: 4\nDziennik: 3\nZapisy na koncie: 3\n");

    QProcess piped;
    // The lone "-" stands where the name of the common file would be.
    piped.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), {"import", "--settings", ini, "-"});
    ASSERT_TRUE(piped.waitForStarted());
    piped.write(books);
    // Closing the channel gives the program its end of input. Without it a reader that goes on to
    // the end would keep waiting until the time limit below.
    piped.closeWriteChannel();
    ASSERT_TRUE(piped.waitForFinished(60000));
    EXPECT_EQ(piped.exitCode(), 0) << piped.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(piped.readAllStandardOutput()), counts);

#ifdef Q_OS_UNIX
    // (A process substitution is bash's, on a system with named pipes.)
    QProcess substituted;
    substituted.start(QStringLiteral("bash"),
                      {"-c", "\"$0\" import --settings \"$1\" <(cat \"$2\")", TABULO_BIN_DIR "/tabulo-cli", ini, good});
    ASSERT_TRUE(substituted.waitForFinished(60000));
    EXPECT_EQ(substituted.exitCode(), 0) << substituted.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(substituted.readAllStandardOutput()), counts);
#endif

    // The standard input can be read once only.
    EXPECT_EQ(runCli({"--settings", ini, "-", "--zois", "-"}).code, 2);
}

// Messages a user can act on: a refused overwrite names the option that replaces the file, and
// the system's texts follow the user's language.
TEST(CliImport, MessagesSayWhatToDo)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("ustawienia.ini");
    test::writeRealisticSettings(ini, 0);
    const QString good = dir.filePath("dane.txt");
    test::writeBytes(good, cp1250::encode(test::readFixture("common_utf8.txt")));
    const QString out = dir.filePath("jpk.xml");
    // The short text marks the old file, so reading it back shows whether the refused run touched
    // it.
    test::writeBytes(out, "stary");
    const CliRun kept = runCli({"--settings", ini, good, "-o", out}, "generate");
    EXPECT_EQ(kept.code, 1);
    EXPECT_TRUE(kept.err.contains("opcja --yes zastępuje istniejący plik")) << kept.err.toStdString();
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "stary");

#ifdef Q_OS_UNIX
    // (Windows gives its texts in the language of the user's Windows, whatever LANG says.)
    const struct
    {
        const char* lang;
        const char* text;
    } languages[] = {{"C", "No such file or directory"}, {"pl_PL.UTF-8", "Brak pliku lub katalogu"}};
    for (const auto& l : languages) {
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE over the choice of
        // translations. If one of them were set on the machine, both cases would run in the same
        // language.
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.remove("LANGUAGE");
        env.insert("LANG", l.lang);
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), {"import", "--settings", ini, dir.filePath("brak.txt")});
        ASSERT_TRUE(proc.waitForFinished(60000));
        const QString err = QString::fromUtf8(proc.readAllStandardError());
        // Only the system's part of the message changes with LANG; the next check finds the
        // program's own words in both runs.
        EXPECT_TRUE(err.contains(QString::fromUtf8(l.text))) << l.lang << ": " << err.toStdString();
        EXPECT_TRUE(err.contains("Nie można otworzyć pliku")) << "our own texts stay Polish";
    }
#endif
}

namespace {

// The example settings with one line replaced (the settings file is Windows-1250 text).
QString exampleSettingsWith(const QTemporaryDir& dir, const QByteArray& key, const QByteArray& line)
{
    QFile f(kKr1ExampleSettings);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting at the line feed leaves the carriage return at the end of each line, so the
    // replacement has to bring its own to keep the line ending.
    for (QByteArray& l : lines)
        if (l.startsWith(key))
            l = line + '\r';
    const QString path = dir.filePath("ustawienia.ini");
    test::writeBytes(path, lines.join('\n'));
    return path;
}

} // namespace

TEST(CliInspect, JsonOfTheExample)
{
    const CliRun run = runCli({kKr1ExampleBooks, "--settings", kKr1ExampleSettings, "--format", "json"}, "inspect");
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QJsonParseError error;
    // The parser gets the raw bytes, since JSON is read as UTF-8; the decoded text serves for the
    // search of the keys below.
    const QJsonDocument doc = QJsonDocument::fromJson(run.rawOut, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    const QJsonObject top = doc.object();
    // The keys in the documented order.
    QStringList order;
    for (const char* k : {"\"encoding\"", "\"separator\"", "\"quote\"", "\"decimal\"", "\"dateFormat\"",
                          "\"certainty\"", "\"differences\"", "\"blocks\""})
        order << QString::fromLatin1(k);
    // Starting at -1 makes a missing key fail as well: indexOf gives -1 for it, which is not
    // greater than any earlier position.
    qsizetype last = -1;
    for (const QString& k : order) {
        const qsizetype at = run.out.indexOf(k);
        EXPECT_GT(at, last) << k.toStdString();
        last = at;
    }
    // With the loop above this means exactly these eight keys and no others.
    EXPECT_EQ(top.size(), 8);
    EXPECT_EQ(top["encoding"].toString(), "windows-1250");
    EXPECT_EQ(top["separator"].toString(), ";");
    EXPECT_EQ(top["quote"].toString(), "\"");
    EXPECT_EQ(top["decimal"].toString(), ",");
    EXPECT_EQ(top["dateFormat"].toString(), "DD-MM-RRRR");
    for (const char* k : {"encoding", "separator", "quote", "decimal", "dateFormat"}) {
        // A missing entry reads as -1 and so fails the lower bound, where the usual default of 0
        // would look like a real certainty.
        const double c = top["certainty"].toObject()[QString::fromLatin1(k)].toDouble(-1);
        EXPECT_GT(c, 0.5) << k;
        EXPECT_LE(c, 1.0) << k;
    }
    EXPECT_TRUE(top["differences"].toArray().isEmpty()) << "the example's settings fit its books";

    const QJsonArray blocks = top["blocks"].toArray();
    // The checks below index into the list, so a wrong number of blocks has to stop the test here.
    ASSERT_EQ(blocks.size(), 4);
    const QJsonObject zois = blocks[1].toObject();
    EXPECT_EQ(zois["marker"].toString(), "[ZOiS_Start]");
    EXPECT_EQ(zois["line"].toInt(), 21);
    EXPECT_EQ(zois["fields"].toInt(), 15);
    EXPECT_TRUE(zois["headerRow"].toBool());
    EXPECT_EQ(zois["sample"].toArray().size(), 15);
    // The sample keeps the text as the books have it, with the blank and the decimal comma; the
    // mapping further down shows the same amount converted to 185000.00.
    EXPECT_EQ(zois["sample"].toArray()[7].toString(), "185 000,00");
    const QJsonArray mapping = zois["mapping"].toArray();
    ASSERT_FALSE(mapping.isEmpty());
    const QJsonObject first = mapping[0].toObject();
    EXPECT_EQ(first["field"].toString(), "KodKonta");
    EXPECT_EQ(first["position"].toInt(), 1);
    EXPECT_EQ(first["value"].toString(), "010");
    // The key has to be there with a JSON null. An absent key would read as undefined, for which
    // isNull is false.
    EXPECT_TRUE(first["error"].isNull());
    // Records that the field was met, since a mapping without it would otherwise pass the loop
    // with nothing checked.
    bool amount = false;
    for (const QJsonValue& m : mapping)
        if (m.toObject()["field"].toString() == "BilansOtwarciaWinien") {
            EXPECT_EQ(m.toObject()["value"].toString(), "185000.00");
            amount = true;
        }
    EXPECT_TRUE(amount);
    // The header in the column layout: its lines are its fields.
    const QJsonObject header = blocks[0].toObject();
    EXPECT_EQ(header["sample"].toArray().size(), 17);
    EXPECT_EQ(header["mapping"].toArray()[0].toObject()["value"].toString(), "2016-01-01");
    // Without settings there is no differences list and no mapping.
    const CliRun bare = runCli({kKr1ExampleBooks, "--format", "json"}, "inspect");
    ASSERT_EQ(bare.code, 0);
    const QJsonObject plain = QJsonDocument::fromJson(bare.rawOut).object();
    // The key is left out altogether, which tells "not compared" from the empty list above,
    // "compared and equal".
    EXPECT_FALSE(plain.contains("differences"));
    EXPECT_FALSE(plain["blocks"].toArray()[1].toObject().contains("mapping"));
    // The sample depends on the books alone, so it is the same with and without settings.
    EXPECT_EQ(plain["blocks"].toArray()[1].toObject()["sample"], zois["sample"]);
}

TEST(CliInspect, DifferencesErrorsAndExitCodes)
{
    QTemporaryDir dir;
    // Settings with the comma as separator: the one difference, said in both forms.
    const QString ini = exampleSettingsWith(dir, "cb_separator_ItemIndex", "cb_separator_ItemIndex=3");
    const CliRun run = runCli({kKr1ExampleBooks, "--settings", ini, "--format", "json"}, "inspect");
    // A difference is a finding and not a failure, so the exit code stays 0.
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QJsonObject top = QJsonDocument::fromJson(run.rawOut).object();
    const QJsonArray diffs = top["differences"].toArray();
    ASSERT_EQ(diffs.size(), 1) << run.out.toStdString();
    EXPECT_EQ(diffs[0].toObject()["setting"].toString(), "cb_separator");
    // "file" is the value from the settings file, the comma, and "recognised" the one found in the
    // books.
    EXPECT_EQ(diffs[0].toObject()["file"].toString(), ",");
    EXPECT_EQ(diffs[0].toObject()["recognised"].toString(), ";");

    const CliRun text = runCli({kKr1ExampleBooks, "--settings", ini}, "inspect");
    EXPECT_EQ(text.code, 0);
    EXPECT_TRUE(text.out.contains("cb_separator: w ustawieniach \",\", w pliku \";\"")) << text.out.toStdString();

    // A file that cannot be found gives 1; the three calls after it, with no file, an unknown
    // format and an unknown option, give 2.
    EXPECT_EQ(runCli({dir.filePath("brak.txt")}, "inspect").code, 1);
    EXPECT_EQ(runCli({}, "inspect").code, 2);
    EXPECT_EQ(runCli({kKr1ExampleBooks, "--format", "xml"}, "inspect").code, 2);
    EXPECT_EQ(runCli({kKr1ExampleBooks, "--nieznana"}, "inspect").code, 2);
}

// The import of a block whose mapping table maps nothing ends with a warning on stderr.
TEST(CliImport, MappingThatMapsNothingIsAWarning)
{
    QTemporaryDir dir;
    Workspace ws;
    setMappingDefaults(ws, MappingTable::KZ);
    // The default table is written out as settings text and encoded like the rest of the file. The
    // equals sign in the key keeps longer names that begin with KZ from matching.
    const QString ini = exampleSettingsWith(dir, "KZ=", "KZ=" + cp1250::encode(tableText(ws.mappingTable(MappingTable::KZ))));
    const CliRun run = runCli({"--settings", ini, kKr1ExampleBooks});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The rows are counted as read even though no field was assigned, so the count alone would not
    // reveal the empty mapping.
    EXPECT_TRUE(run.out.contains("Zapisy na koncie: 150"));
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("Uwaga: tabela połączenia nie przypisuje")));
    EXPECT_TRUE(run.err.contains(QString::fromUtf8("- Zapisy na koncie: zakładka \"Ustawienia importu \"ZapisuKonta\"\"\n")))
        << run.err.toStdString();
}
