// Validation of large JPK_KR files: our streaming validator against xmllint --stream --schema on
// the same generated file and schema. Rows: 1,000,000 by default (TABULO_BENCH_ROWS to change).

#include "peakmemory.h"
#include "schema/validator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// TABULO_SHARED_DIR has to be defined by the build as a string literal, since it is joined to
// "/schemas" at compile time.
const QString kSchemas = QStringLiteral(TABULO_SHARED_DIR "/schemas");
const QString kSchema = kSchemas + QStringLiteral("/Schemat_JPK_KR(1)_v1-0.xsd");

QTemporaryDir& tempDir()
{
    // Created on the first call and destroyed at program exit, which also deletes the generated
    // files. They therefore stay available to each benchmark in the run.
    static QTemporaryDir dir;
    return dir;
}

// A valid JPK_KR file of about `rows` rows: a tenth trial balance, four tenths journal, the rest postings.
QString generated(qint64 rows)
{
    // Keyed by row count, so both benchmarks read the very same file for a given size and it is
    // written once per process.
    static std::map<qint64, QString> files;
    auto it = files.find(rows);
    if (it != files.end())
        return it->second;
    const QString path = QDir(tempDir().path()).filePath(QStringLiteral("jpk_%1.xml").arg(rows));
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    // The declaration says UTF-8 and the literals hold Polish letters, so this source must itself
    // stay saved as UTF-8.
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JPK xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\" "
               "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\">\n"
               "<Naglowek><KodFormularza kodSystemowy=\"JPK_KR (1)\" wersjaSchemy=\"1-0\">JPK_KR</KodFormularza>"
               "<WariantFormularza>1</WariantFormularza><CelZlozenia>1</CelZlozenia>"
               "<DataWytworzeniaJPK>2020-01-31T00:00:00</DataWytworzeniaJPK><DataOd>2020-01-01</DataOd>"
               "<DataDo>2020-01-31</DataDo><DomyslnyKodWaluty>PLN</DomyslnyKodWaluty><KodUrzedu>2434</KodUrzedu>"
               "</Naglowek>\n<Podmiot1><IdentyfikatorPodmiotu><etd:NIP>8117960116</etd:NIP><etd:PelnaNazwa>Firma"
               "</etd:PelnaNazwa></IdentyfikatorPodmiotu><AdresPodmiotu><etd:KodKraju>PL</etd:KodKraju>"
               "<etd:Wojewodztwo>śląskie</etd:Wojewodztwo><etd:Powiat>x</etd:Powiat><etd:Gmina>x</etd:Gmina>"
               "<etd:Ulica>x</etd:Ulica><etd:NrDomu>1</etd:NrDomu><etd:Miejscowosc>x</etd:Miejscowosc>"
               "<etd:KodPocztowy>58-302</etd:KodPocztowy><etd:Poczta>x</etd:Poczta></AdresPodmiotu></Podmiot1>\n",
               f);
    const qint64 zois = rows / 10;
    // Multiplied before dividing to lose less to rounding: 15 rows give 6 here, where 15 / 10 * 4
    // would give 4.
    const qint64 dz = rows * 4 / 10;
    // Takes the remainder, so the three parts add up to exactly `rows`: 15 splits into 1, 6 and 8,
    // and 100,000 into 10,000, 40,000 and 50,000.
    const qint64 kz = rows - zois - dz;
    for (qint64 i = 0; i < zois; ++i)
        std::fprintf(f,
                     "<ZOiS typ=\"G\"><KodKonta>%lld</KodKonta><OpisKonta>Konto %lld</OpisKonta><TypKonta>Bilansowe"
                     "</TypKonta><KodZespolu>1</KodZespolu><OpisZespolu>Zespół</OpisZespolu><KodKategorii>1"
                     "</KodKategorii><OpisKategorii>Kat</OpisKategorii><BilansOtwarciaWinien>1.00</BilansOtwarciaWinien>"
                     "<BilansOtwarciaMa>0.00</BilansOtwarciaMa><ObrotyWinien>2.50</ObrotyWinien><ObrotyMa>1.25"
                     "</ObrotyMa><ObrotyWinienNarast>2.50</ObrotyWinienNarast><ObrotyMaNarast>1.25</ObrotyMaNarast>"
                     "<SaldoWinien>1.25</SaldoWinien><SaldoMa>0.00</SaldoMa></ZOiS>\n",
                     i, i);
    for (qint64 i = 0; i < dz; ++i)
        std::fprintf(f,
                     "<Dziennik typ=\"G\"><LpZapisuDziennika>%lld</LpZapisuDziennika><NrZapisuDziennika>D%lld"
                     "</NrZapisuDziennika><OpisDziennika>Dziennik</OpisDziennika><NrDowoduKsiegowego>FV/%lld"
                     "</NrDowoduKsiegowego><RodzajDowodu>FV</RodzajDowodu><DataOperacji>2020-01-15</DataOperacji>"
                     "<DataDowodu>2020-01-15</DataDowodu><DataKsiegowania>2020-01-15</DataKsiegowania><KodOperatora>op"
                     "</KodOperatora><OpisOperacji>Operacja %lld</OpisOperacji><DziennikKwotaOperacji>10.00"
                     "</DziennikKwotaOperacji></Dziennik>\n",
                     i + 1, i, i, i);
    // The control record must agree with the rows above it: each entry is 10.00, so 40,000 entries
    // give a sum of 400000.00. Change the amount in the loop and this factor together.
    std::fprintf(f,
                 "<DziennikCtrl><LiczbaWierszyDziennika>%lld</LiczbaWierszyDziennika><SumaKwotOperacji>%lld.00"
                 "</SumaKwotOperacji></DziennikCtrl>\n",
                 dz, dz * 10);
    for (qint64 i = 0; i < kz; ++i)
        std::fprintf(f,
                     "<KontoZapis typ=\"G\"><LpZapisu>%lld</LpZapisu><NrZapisu>%lld</NrZapisu><KodKontaWinien>100"
                     "</KodKontaWinien><KwotaWinien>10.00</KwotaWinien><KodKontaMa>200</KodKontaMa><KwotaMa>10.00"
                     "</KwotaMa></KontoZapis>\n",
                     i + 1, i);
    // Each posting carries 10.00 on both sides, so the two sums are equal: 50,000 postings give
    // 500000.00 each.
    std::fprintf(f,
                 "<KontoZapisCtrl><LiczbaWierszyKontoZapisj>%lld</LiczbaWierszyKontoZapisj><SumaWinien>%lld.00"
                 "</SumaWinien><SumaMa>%lld.00</SumaMa></KontoZapisCtrl>\n</JPK>\n",
                 kz, kz * 10, kz * 10);
    // Closing flushes the buffered output; the validators open the file by its path and would
    // otherwise see it cut short.
    std::fclose(f);
    files[rows] = path;
    return path;
}

qint64 rowsArg(const benchmark::State& state)
{
    const QByteArray env = qgetenv("TABULO_BENCH_ROWS");
    // A positive benchmark argument wins over the environment variable, so TABULO_BENCH_ROWS
    // changes only the runs registered with Arg(0).
    return state.range(0) > 0 ? state.range(0) : (env.isEmpty() ? 1'000'000 : env.toLongLong());
}

void setCounters(benchmark::State& state, qint64 rows, const QString& file)
{
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
    // kIsRate divides the total by the measured time: 3 iterations of 1,000,000 rows in 6 s show
    // as 500,000 rows/s. Call this after the timing loop, when the iteration count is final.
    state.counters["rows/s"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Method IXMLDOM as the main window runs it: preparation (stream) and validation (stream).
void BM_ValidateTabulo(benchmark::State& state)
{
    const qint64 rows = rowsArg(state);
    // Written before the loop starts, so generating the file is not part of the measured time.
    const QString file = generated(rows);
    tabulo::schema::ValidationOptions options;
    options.schemasDir = kSchemas;
    options.allowNetwork = false;
    for (auto _ : state) {
        // A new prompter and validator for each iteration, so no messages or state carry over;
        // their construction is timed too.
        tabulo::RecordingPrompter prompter;
        tabulo::schema::WalidatorXML w(prompter, options);
        w.inputs.xmlFile = file;
        w.inputs.getFromXml = false;
        w.inputs.schemaXsd = kSchema;
        if (!w.Weryfikacja2())
            state.SkipWithError(prompter.last().toStdString().c_str());
    }
    setCounters(state, rows, file);
    state.counters["peakMiB"] = tabulo::bench::peakMemoryMiB();
}

// The reference: xmllint --stream --schema on the same file and schema (catalog for the imports).
void BM_XmllintStream(benchmark::State& state)
{
    const qint64 rows = rowsArg(state);
    const QString file = generated(rows);
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        state.SkipWithError("xmllint not found");
        return;
    }
    // The process environment set below replaces the inherited one entirely, so it starts as a
    // copy of the system's and only the catalog is added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XML_CATALOG_FILES"), kSchemas + QStringLiteral("/catalog.xml"));
    for (auto _ : state) {
        // Each iteration starts a new process, so its start and exit count in the time.
        QProcess p;
        p.setProcessEnvironment(env);
        // Arguments go as a list without a shell, so the parentheses in the schema's file name
        // need no quoting.
        p.start(xmllint, {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--stream"),
                          QStringLiteral("--schema"), kSchema, file});
        // -1 lifts QProcess's default limit of 30 seconds, which a large file could exceed. The
        // wait also returns false when the process could not start. Only the first 300 bytes of
        // the error output are reported.
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            state.SkipWithError(p.readAllStandardError().left(300).constData());
    }
    // No peakMiB here: the validation runs in a child process, whose memory does not count as this
    // one's.
    setCounters(state, rows, file);
}

} // namespace

// 0 takes the default row count; the smaller size shows that memory does not grow with the file.
BENCHMARK(BM_ValidateTabulo)->Arg(100'000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Real time matters here, because the CPU time of this process would leave out the work xmllint
// does in its own.
BENCHMARK(BM_XmllintStream)->Arg(100'000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
