// tabulo-cli import: the row counts, the dump, and exit code 1 when a block fails.
#include "core/codepage.h"
#include "fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {

struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args)
{
    QProcess proc;
    proc.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), QStringList{"import"} + args);
    CliRun r;
    if (!proc.waitForFinished(60000)) {
        ADD_FAILURE() << "tabulo-cli did not finish";
        return r;
    }
    r.code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.out = QString::fromUtf8(proc.readAllStandardOutput());
    r.err = QString::fromUtf8(proc.readAllStandardError());
    return r;
}

} // namespace

TEST(CliImport, CountsDumpAndExitCodes)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("ustawienia.ini");
    test::writeRealisticSettings(ini, 0);
    const QString text = test::readFixture("common_utf8.txt");
    const QString good = dir.filePath("dane.txt");
    test::writeBytes(good, cp1250::encode(text));

    const CliRun ok = runCli({"--settings", ini, good, "--dump", dir.filePath("dump")});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "ZOiS: 4\nDziennik: 3\nZapisy na koncie: 3\n");
    QFile kz(dir.filePath("dump/kontozapis.csv"));
    ASSERT_TRUE(kz.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(kz.readAll()).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("#Zapisu;NrZapisu;KodKontaWinien;KwotaWinien"));
    EXPECT_EQ(lines[2], QString::fromUtf8("2;PK/2/2016;201-2-1-0045;4920;1200;EUR;\"Należność \"\"Łąka\"\" S.A.\";700;"
                                          "4920;;PLN;Sprzedaż usług"));
    QFile nag(dir.filePath("dump/naglowek.csv"));
    ASSERT_TRUE(nag.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(nag.readAll()).contains("DataOd;2016-01-01\n"));

    // A faulty date in the journal: the rows before it stay, the messages go to stderr, exit 1.
    QString badText = text;
    badText.replace("10-01-2016;09-01-2016", "10-13-2016;09-01-2016");
    const QString bad = dir.filePath("zle.txt");
    test::writeBytes(bad, cp1250::encode(badText));
    const CliRun failed = runCli({"--settings", ini, bad});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "ZOiS: 4\nDziennik: 1\nZapisy na koncie: 3\n");
    EXPECT_TRUE(failed.err.contains(QString::fromUtf8("Komunikat:Błąd określenia DATY wg(10-13-2016)")))
        << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains(QString::fromUtf8("Nie wszystkie zakupy wczytano poprawnie")));

    const QString empty = dir.filePath("pusty.txt");
    test::writeBytes(empty, {});
    const CliRun emptyRun = runCli({"--settings", ini, empty});
    EXPECT_EQ(emptyRun.code, 1);
    EXPECT_TRUE(emptyRun.err.contains(QString::fromUtf8("Błąd imporu danych:Plik jest \"pusty\"")));

    // Mistakes of the call itself.
    EXPECT_EQ(runCli({good}).code, 2);
    EXPECT_EQ(runCli({"--settings", ini, "--zois", good}).code, 2) << "the settings read ZOiS from the common file";
}
