// Proposes the markers of a chart of 5,000 accounts (synthetic accounts of the conventional chart,
// each with analytic accounts two levels deep, names of the usual kinds, a few confirmed
// decisions). Reports accounts per second.
#include "markers/markerproposals.h"

#include <QCoreApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace tabulo;
using namespace tabulo::markers;

namespace {

// Builds a chart of accounts from a small table of synthetic ones and times proposeMarkers over
// it. chart() makes the same accounts each time, some of which are then entered as confirmed
// decisions; both are ready before the loop, so only the proposals are timed.
constexpr int kAccounts = 5'000;

struct Synthetic
{
    const char* number;
    const char* name;
    const char* analytic; // the name of its analytic accounts, numbered
};

const Synthetic kSynthetics[] = {
    {"010", "Środki trwałe", "Maszyny i urządzenia"},
    {"070", "Umorzenie środków trwałych", "Umorzenie maszyn i urządzeń"},
    {"130", "Rachunek bieżący", "Rachunek w banku"},
    {"201", "Rozrachunki z odbiorcami", "Odbiorca"},
    {"202", "Rozrachunki z dostawcami", "Dostawca"},
    {"234", "Pozostałe rozrachunki z pracownikami", "Pracownik"},
    {"402", "Usługi obce", "Usługi transportowe"},
    {"409", "Pozostałe koszty rodzajowe", "Koszty reprezentacji NKUP"},
    {"701", "Przychody ze sprzedaży produktów", "Sprzedaż krajowa"},
    {"751", "Koszty finansowe", "Odsetki od kredytów"},
    {"K-17", "Konto własne", "Analityka bez nazwy"},
    {"990", "Ewidencja pozabilansowa", "Towary obce"},
};

std::vector<MarkerAccount> chart()
{
    std::vector<MarkerAccount> out;
    int n = 0;
    // The size is tested only between rounds, and a round adds at least one account for each of
    // the 12 synthetics. It takes 396 rounds to get past the limit, with 5,004 accounts, and the
    // resize below drops the last four.
    while (static_cast<int>(out.size()) < kAccounts) {
        for (const Synthetic& s : kSynthetics) {
            const QString top = QString::fromUtf8(s.number);
            if (n == 0)
                out.push_back({top, QString::fromUtf8(s.name), QString(), std::nullopt, std::nullopt});
            const QString mid = top + QStringLiteral("-%1").arg(n / 20 + 1);
            // A new middle level opens every 20 rounds, ahead of the accounts under it.
            if (n % 20 == 0)
                out.push_back({mid, QString::fromUtf8(s.name), QString(), std::nullopt, std::nullopt});
            // In round 23 the synthetic 201 gets 201-2-004, named "Odbiorca 23". Every third round
            // has a negative amount, the others a positive one.
            out.push_back({mid + QStringLiteral("-%1").arg(n % 20 + 1, 3, 10, QLatin1Char('0')),
                           QStringLiteral("%1 %2").arg(QString::fromUtf8(s.analytic)).arg(n), QString(),
                           std::nullopt,
                           (n % 3 == 0) ? std::optional<double>(-100.0) : std::optional<double>(250.0)});
        }
        ++n;
    }
    out.resize(kAccounts);
    return out;
}

void BM_ProposeMarkers(benchmark::State& state)
{
    const std::vector<MarkerAccount> accounts = chart();
    QHash<QString, MarkerDecision> decisions;
    // Every fiftieth account, so 100 of the 5,000 come with a decision.
    for (int i = 0; i < kAccounts; i += 50)
        decisions.insert(accounts[static_cast<size_t>(i)].code, {QStringLiteral("INNE"), {}, {}, {}, true});
    (void)proposeMarkers(accounts, 7, decisions); // reads the schema's dictionaries once
    for (auto _ : state) {
        const auto proposals = proposeMarkers(accounts, 7, decisions);
        benchmark::DoNotOptimize(proposals.data());
    }
    state.counters["accounts/s"] =
        benchmark::Counter(static_cast<double>(kAccounts) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProposeMarkers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
