// Fills the ledger with 5,000 ZOiS, 200,000 Dziennik and 1,000,000 KontoZapis rows, writes the
// JPK_KR file and loads it back. Reports rows per second and memory: for the generation the peak
// above the filled tables (budget 64 MiB), for the load the peak of the whole process.
// TABULO_BENCH_DIR keeps the written file (default: a temporary folder).
#include "core/codepage.h"
#include "core/prompter.h"
#include "core/workspace.h"
#include "jpk/reader.h"
#include "jpk/writer.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

using namespace tabulo;

namespace {

// Measures the writer and the reader of the JPK file on the same data, one after the other.
// BM_GenerateJpk fills a workspace held in Shared and writes it to a file; BM_LoadJpk drops that
// workspace and reads the file back, so it depends on the first having run. Both reset the peak
// right before the call they measure, and report the memory of their last iteration.
constexpr qsizetype kZois = 5'000, kDziennik = 200'000, kZapisy = 1'000'000;

// Resets the peak resident size (VmHWM) to the present one, so that a later reading is the peak
// of what ran in between.
void resetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// setStringBytes gets Windows-1250 bytes here, so text with Polish letters or dashes has to pass
// through this first. Plain ASCII literals are the same bytes in that encoding and are handed over
// directly.
std::string cp(const QString& s) { return cp1250::encode(s).toStdString(); }

void fill(Workspace& ws)
{
    ws.setHeaderDate(u"DataOd", QDate(2024, 1, 1));
    ws.setHeaderDate(u"DataDo", QDate(2024, 12, 31));
    ws.setHeader(u"KodUrzedu", QStringLiteral("1435"));
    ws.setHeader(u"NIP", QStringLiteral("5272684437"));
    ws.setHeader(u"PelnaNazwa", QStringLiteral("Hurtownia Żółwik Sp. z o.o."));
    for (const char* f : {"KodKraju", "Wojewodztwo", "Powiat", "Gmina", "NrDomu", "Miejscowosc", "KodPocztowy",
                          "Poczta"})
        ws.setHeader(QString::fromLatin1(f), QStringLiteral("PL"));

    auto& z = ws.zois();
    z.reserve(kZois);
    const std::string opisKonta = cp(QStringLiteral("Rozrachunki z odbiorcami krajowymi – analityka"));
    for (qsizetype i = 0; i < kZois; ++i) {
        const qsizetype r = z.append();
        z.setStringBytes(r, 0, std::to_string(200000 + i));
        z.setStringBytes(r, 1, opisKonta);
        // Odd columns 3, 5 and 7 get the word, even ones from 2 to 8 the digit.
        for (int c = 2; c < 9; ++c)
            z.setStringBytes(r, c, c % 2 ? "Rozrachunki" : "2");
        // All remaining columns of a row hold the same amount: row 1 has 100,000 + 37 grosze, or
        // 1,000.37.
        for (int c = 9; c < z.fieldCount(); ++c)
            z.setAmount(r, c, Amount::fromCents(100000 + i * 37));
        z.post();
    }
    auto& d = ws.dziennik();
    d.reserve(kDziennik);
    const std::string opis = cp(QStringLiteral("Sprzedaż towarów – faktura zbiorcza"));
    for (qsizetype i = 0; i < kDziennik; ++i) {
        const qsizetype r = d.append();
        const std::string nr = "DZ/" + std::to_string(i) + "/2024";
        d.setStringBytes(r, 1, nr);
        d.setStringBytes(r, 2, "Sprzedaz");
        d.setStringBytes(r, 3, "FV " + std::to_string(i) + "/2024");
        d.setStringBytes(r, 4, "FV");
        // The three dates of a row are equal and run through 365 consecutive values, 45292 to
        // 45656, before starting again.
        for (int c = 5; c < 8; ++c)
            d.setDate(r, c, 45292 + static_cast<DateValue>(i % 365));
        d.setStringBytes(r, 8, "ADMIN");
        d.setStringBytes(r, 9, opis);
        d.setAmount(r, 10, Amount::fromCents(123456 + 100 * (i % 1000)));
        d.post();
    }
    auto& k = ws.kontoZapis();
    k.reserve(kZapisy);
    const std::string opisZ = cp(QStringLiteral("Zapłata za fakturę – usługi księgowe"));
    for (qsizetype i = 0; i < kZapisy; ++i) {
        const qsizetype r = k.append();
        // Five postings share an entry number built exactly as in the journal above. Postings 0 to
        // 4 belong to DZ/0/2024 and the last, 999,999, to DZ/199999/2024, the last journal row;
        // more than five times kDziennik postings would refer to entries that don't exist.
        k.setStringBytes(r, 1, "DZ/" + std::to_string(i / 5) + "/2024");
        k.setStringBytes(r, 2, "201-2-1-0045");
        k.setAmount(r, 3, Amount::fromCents(123456 + 100 * (i % 100)));
        k.setStringBytes(r, 5, "PLN");
        k.setStringBytes(r, 6, opisZ);
        k.setStringBytes(r, 7, "700-01");
        // Equal to the Winien amount in column 3, so each posting balances.
        k.setAmount(r, 8, Amount::fromCents(123456 + 100 * (i % 100)));
        k.setStringBytes(r, 10, "PLN");
        k.setStringBytes(r, 11, opisZ);
        k.post();
    }
}

// State handed from the generation to the load. The temporary folder has to outlive both, because
// its destructor deletes the file.
struct Shared
{
    std::unique_ptr<QTemporaryDir> tmp;
    QString file;
    std::unique_ptr<Workspace> ws;
};

Shared& shared()
{
    static Shared s;
    // The path is fixed on the first call and stays the same for the rest of the process.
    if (s.file.isEmpty()) {
        QString dir = qEnvironmentVariable("TABULO_BENCH_DIR");
        if (dir.isEmpty()) {
            s.tmp = std::make_unique<QTemporaryDir>();
            dir = s.tmp->path();
        }
        // A folder named in the environment may not exist yet.
        QDir().mkpath(dir);
        s.file = dir + QStringLiteral("/JPK_KR_bench.xml");
    }
    return s;
}

constexpr double kRows = static_cast<double>(kZois + kDziennik + kZapisy);

void BM_GenerateJpk(benchmark::State& state)
{
    Shared& s = shared();
    s.ws = std::make_unique<Workspace>();
    // Filling comes before the loop and is not timed; every iteration writes the same tables.
    fill(*s.ws);
    const double tablesMiB = static_cast<double>(s.ws->zois().memoryUsage() + s.ws->dziennik().memoryUsage() +
                                                 s.ws->kontoZapis().memoryUsage()) /
                             (1024.0 * 1024.0);
    double before = 0, peak = 0;
    for (auto _ : state) {
        QFile::remove(s.file);
        RecordingPrompter prompter;
        NullProgress progress;
        s.ws->setText(Setting::OutputFile, s.file);
        // The tables are already in this figure, so peak minus before is what writing adds to
        // them.
        before = bench::residentMemoryMiB();
        resetPeak();
        jpk::OutputRequest request = jpk::outputRequest(*s.ws);
        const auto status = jpk::writeDocument(*s.ws, request, prompter, progress);
        peak = bench::peakMemoryMiB();
        if (status != jpk::GenerateStatus::Written)
            state.SkipWithError("generation failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                      benchmark::Counter::kIsRate);
    state.counters["tables_MiB"] = tablesMiB;
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_MiB"] = peak;
    state.counters["peak_over_tables_MiB"] = peak - before; // budget: 64
    state.counters["file_MiB"] = static_cast<double>(QFileInfo(s.file).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_GenerateJpk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadJpk(benchmark::State& state)
{
    Shared& s = shared();
    s.ws.reset(); // the load gets a fresh workspace; the generated tables are not needed
    // Happens when a filter selects only the load. A file kept in TABULO_BENCH_DIR by an earlier
    // process also passes, and the counts checked below then show whether it has the expected
    // size.
    if (!QFileInfo::exists(s.file)) {
        state.SkipWithError("run BM_GenerateJpk first");
        return;
    }
    double before = 0, peak = 0, tables = 0;
    for (auto _ : state) {
        Workspace ws;
        RecordingPrompter prompter;
        jpk::LoadCounts counts;
        before = bench::residentMemoryMiB();
        resetPeak();
        const auto status = jpk::loadJpk(ws, prompter, s.file, &counts);
        peak = bench::peakMemoryMiB();
        tables = static_cast<double>(ws.zois().memoryUsage() + ws.dziennik().memoryUsage() +
                                     ws.kontoZapis().memoryUsage()) /
                 (1024.0 * 1024.0);
        // A load that finishes but brings in fewer or more rows than were written counts as failed
        // too.
        if (status != jpk::LoadStatus::Loaded || counts.zapisy != kZapisy || counts.dziennik != kDziennik ||
            counts.zois != kZois)
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peak;
    state.counters["peak_over_start_MiB"] = peak - before;
    state.counters["tables_MiB"] = tables;
    // Unlike in the generation, the workspace was still empty when before was read, so the growth
    // includes the loaded tables and they have to be taken off.
    state.counters["peak_over_tables_MiB"] = peak - before - tables; // budget: 64
}
// Registered after BM_GenerateJpk, and benchmarks run in the order of registration.
BENCHMARK(BM_LoadJpk)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
