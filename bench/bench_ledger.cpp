// Appends 1,000,000 KontoZapis rows of typical content and reports rows per second and memory.
#include "core/ledgertable.h"
#include "peakmemory.h"

#include <benchmark/benchmark.h>

using namespace tabulo;

static void BM_AppendKontoZapis(benchmark::State& state)
{
    const auto rows = state.range(0);
    const QString opis = QStringLiteral("Zapłata za fakturę FV/2024/%1 – usługi księgowe");
    double tableMiB = 0;
    for (auto _ : state) {
        LedgerTable kz(QStringLiteral("mt_KZ_"), kontoZapisFields());
        const int nr = kz.fieldIndex(u"NrZapisu"), kw = kz.fieldIndex(u"KodKontaWinien"),
                  wn = kz.fieldIndex(u"KwotaWinien"), ow = kz.fieldIndex(u"OpisZapisuWinien"),
                  km = kz.fieldIndex(u"KodKontaMa"), ma = kz.fieldIndex(u"KwotaMa"),
                  om = kz.fieldIndex(u"OpisZapisuMa"), kwal = kz.fieldIndex(u"KodWalutyWinien");
        // The import hands the table views into its lines; a pool of texts stands in for them.
        std::vector<QString> numbers, descriptions;
        for (int i = 0; i < 1000; ++i) {
            numbers.push_back(QStringLiteral("PK/%1/2024").arg(i * 37));
            descriptions.push_back(opis.arg(100000 + i));
        }
        for (qint64 i = 0; i < rows; ++i) {
            const auto r = kz.append();
            const auto& desc = descriptions[static_cast<size_t>(i % 1000)];
            kz.setString(r, nr, numbers[static_cast<size_t>(i % 1000)]);
            kz.setString(r, kw, u"201-2-1-0045");
            kz.setFloat(r, wn, 1234.56 + static_cast<double>(i % 100));
            kz.setString(r, kwal, u"PLN");
            kz.setString(r, ow, desc);
            kz.setString(r, km, u"700-01");
            kz.setFloat(r, ma, 1234.56);
            kz.setString(r, om, desc);
            kz.post();
        }
        benchmark::DoNotOptimize(kz.rowCount());
        tableMiB = static_cast<double>(kz.memoryUsage()) / (1024.0 * 1024.0);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * rows),
                                                      benchmark::Counter::kIsRate);
    state.counters["table_MiB"] = tableMiB;
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
}
BENCHMARK(BM_AppendKontoZapis)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
