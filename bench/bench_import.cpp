// Imports a generated common file (header, 5,000 ZOiS, 200,000 Dziennik, 1,000,000 KontoZapis lines)
// through mapping tables for every field, and reports lines per second and peak memory against the
// budget of twice the file plus the filled tables. TABULO_BENCH_DIR keeps the files (default: a
// temporary folder).
#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "import/importdriver.h"
#include "import/mappingsession.h"
#include "import_generator.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using namespace tabulo;

namespace {

// Generates the input for one encoding on first use and times its import into a new workspace,
// settings included. files() keeps both results in statics, so generation stays outside the timed
// loop and a repeated run reuses the files. The benchmark turns a failed import or an unexpected
// message into an error, and reports the budget beside the peak without comparing them.
const bench::GeneratedImport& files(bool utf8)
{
    static std::unique_ptr<QTemporaryDir> tmp;
    static bench::GeneratedImport generated[2];
    auto& g = generated[utf8 ? 1 : 0];
    // An empty path marks a set not generated yet. Both encodings share one temporary folder,
    // which lasts as long as the static that owns it.
    if (g.dataFile.isEmpty()) {
        QString dir = qEnvironmentVariable("TABULO_BENCH_DIR");
        if (dir.isEmpty()) {
            if (!tmp)
                tmp = std::make_unique<QTemporaryDir>();
            dir = tmp->path();
        }
        g = bench::generateImport(dir, bench::ImportSizes{}, utf8);
    }
    return g;
}

void BM_ImportCommonFile(benchmark::State& state)
{
    const bool utf8 = state.range(0) != 0;
    const auto& g = files(utf8);
    const double before = bench::residentMemoryMiB();
    double tablesMiB = 0;
    qsizetype rows = 0;
    bool ok = true;
    for (auto _ : state) {
        // A new workspace each time, so that rows don't pile up over the iterations. Creating and
        // destroying it is part of the measured time.
        Workspace ws;
        SettingsFile settings;
        loadSession(ws, settings, CommandLine{}, g.settingsFile);
        RecordingPrompter prompter;
        NullProgress progress;
        // Any recorded message counts as a failure. The import stands first in the chain so that
        // it runs even after an earlier failure, and the old ok at the end keeps that failure from
        // being overwritten.
        ok = ImportujWszystko(ws, prompter, progress, g.dataFile) && prompter.entries.empty() && ok;
        rows = ws.zois().rowCount() + ws.dziennik().rowCount() + ws.kontoZapis().rowCount();
        // Has to be read here, since the tables go with the workspace at the end of the iteration.
        tablesMiB = static_cast<double>(ws.zois().memoryUsage() + ws.dziennik().memoryUsage()
                                        + ws.kontoZapis().memoryUsage())
                    / (1024.0 * 1024.0);
    }
    if (!ok)
        state.SkipWithError("the import reported a failure");
    const double fileMiB = static_cast<double>(g.bytes) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * g.lines);
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * g.lines), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_MiB"] = fileMiB;
    state.counters["tables_MiB"] = tablesMiB;
    state.counters["budget_MiB"] = 2 * fileMiB + tablesMiB;
    state.counters["rss_before_MiB"] = before;
    // Nothing resets the peak in this program, so it also covers generating the files.
    state.counters["peak_MiB"] = bench::peakMemoryMiB();
}
// Windows-1250 first: the peak of a later run includes the earlier ones.
BENCHMARK(BM_ImportCommonFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Stops on a mistyped option instead of running the whole import with defaults.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
