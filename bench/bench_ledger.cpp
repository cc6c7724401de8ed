// Appends 1,000,000 KontoZapis rows of typical content and reports rows per second and memory.
#include "core/documentstructure.h"
#include "core/ledgertable.h"
#include "ledgerfill.h"
#include "peakmemory.h"

#include <benchmark/benchmark.h>

using namespace tabulo;

// Times filling a newly built table with the requested number of rows through fillKontoZapis, so
// that each iteration includes creating and destroying the table as well as appending to it.
static void BM_AppendKontoZapis(benchmark::State& state)
{
    const auto rows = state.range(0);
    double tableMiB = 0;
    for (auto _ : state) {
        LedgerTable kz(QStringLiteral("mt_KZ_"), jpkKr1().section(MappingTable::KZ)->fieldDefs());
        fillKontoZapis(kz, rows);
        benchmark::DoNotOptimize(kz.rowCount());
        // Read inside the loop because the table is gone once the iteration ends; the counter
        // shows the last one.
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
