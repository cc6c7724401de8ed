// Checks books of 5,000 accounts, 200,000 journal entries and 1,000,000 postings, first as they
// hang together, then with one posting in a hundred a grosz off, and reports the time of one run
// and the memory the checks take above the tables. The JPK_KR_PD books are the same money in
// one-sided lines (2,000,000 of them) under 100 synthetic accounts, with 1,000 counterparties.
#include "checks/bookchecks.h"
#include "core/documentstructure.h"
#include "core/workspace.h"
#include "peakmemory.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tabulo;

namespace {

// Builds two workspaces whose totals agree by construction and times checks::checkBooks on each.
// makeBooks and makePdBooks run the same posting arithmetic, add each amount to running Winien and
// Ma totals per account, and write the trial balance last, from those totals. Each workspace is
// built once, on first use, and then shared by the runs of its benchmark. A run first changes the
// chosen amounts, if any, then reads the resident memory, clears the peak, loops over the check
// and reads the peak; in that order the difference leaves out the filled tables.
constexpr int kAccounts = 5'000;
constexpr int kEntries = 200'000;
constexpr int kPostingsPerEntry = 5;

// The large loops below look their column indexes up once beforehand, so no row pays for a search
// by name.
int col(const LedgerTable& t, const char* name) { return t.fieldIndex(QString::fromLatin1(name)); }

// Typical books: analytic account codes, entry numbers of a register, Polish descriptions, one
// posting in fifty in EUR; the trial balance is computed from the postings, so nothing is found.
std::unique_ptr<Workspace> makeBooks()
{
    auto ws = std::make_unique<Workspace>();
    ws->setHeaderDate(u"DataOd", QDate(2024, 1, 1));
    ws->setHeaderDate(u"DataDo", QDate(2024, 12, 31));
    ws->setHeader(u"NIP", QStringLiteral("5261040828"));
    ws->setHeader(u"KodKraju", QStringLiteral("PL"));
    ws->setHeader(u"KodPocztowy", QStringLiteral("00-950"));

    std::vector<QString> accounts;
    // The code splits k into its parts, so no two accounts share one: k = 57 gives 100 + 1, 7 / 10
    // + 1 and 7 + 1, which is 101-1-0008, and the last, k = 4999, gives 199-5-0010. Fifty accounts
    // in a row share the first part.
    for (int k = 0; k < kAccounts; ++k)
        accounts.push_back(QStringLiteral("%1-%2-%3").arg(100 + k / 50).arg(k % 50 / 10 + 1).arg(k % 10 + 1, 4, 10, QChar(u'0')));
    std::vector<QString> descriptions;
    for (int i = 0; i < 1000; ++i)
        descriptions.push_back(QStringLiteral("Zapłata za fakturę FV/2024/%1 – usługi księgowe").arg(100000 + i));
    // Running totals in grosze per account, Winien and Ma, filled with the postings and read again
    // for the trial balance.
    std::vector<std::int64_t> wn(kAccounts), ma(kAccounts);

    LedgerTable& dz = ws->dziennik();
    LedgerTable& kz = ws->kontoZapis();
    dz.reserve(kEntries);
    kz.reserve(static_cast<qsizetype>(kEntries) * kPostingsPerEntry);
    const int dLp = col(dz, "LpZapisuDziennika"), dNr = col(dz, "NrZapisuDziennika"), dOpis = col(dz, "OpisOperacji"),
              dOp = col(dz, "DataOperacji"), dDow = col(dz, "DataDowodu"), dKs = col(dz, "DataKsiegowania"),
              dKw = col(dz, "DziennikKwotaOperacji");
    const int kLp = col(kz, "#Zapisu"), kNr = col(kz, "NrZapisu"), kKw = col(kz, "KodKontaWinien"),
              kWn = col(kz, "KwotaWinien"), kWw = col(kz, "KwotaWinienWaluta"), kCw = col(kz, "KodWalutyWinien"),
              kOw = col(kz, "OpisZapisuWinien"), kKm = col(kz, "KodKontaMa"), kMa = col(kz, "KwotaMa"),
              kCm = col(kz, "KodWalutyMa"), kOm = col(kz, "OpisZapisuMa");
    const DateValue start = dateValueFromQDate(QDate(2024, 1, 1));
    // Runs on across entries and has to be 64 bits wide: the last posting times 7919 is
    // 7,918,992,081, beyond a 32-bit int.
    qint64 posting = 0;
    for (int e = 0; e < kEntries; ++e) {
        const QString nr = QStringLiteral("PK/%1/2024").arg(e + 1);
        std::int64_t total = 0;
        for (int j = 0; j < kPostingsPerEntry; ++j, ++posting) {
            // Spreads the amounts from 1,000 to 2,000,999 grosze without a random generator, so
            // that each process builds the same books. Posting 1 gets 1000 + 7919 = 8,919 grosze,
            // or 89.19.
            const std::int64_t grosze = 1000 + (posting * 7919) % 2'000'000;
            // 13 and 17 share no factor with 5,000, so over 1,000,000 postings each account comes
            // up 200 times on each side. The two indexes never meet either: that would need 4 ×
            // posting + 1 to be a multiple of 5,000, and it is odd. Posting 1 goes from account 13
            // to account 18.
            const auto a = static_cast<size_t>((posting * 13) % kAccounts);
            const auto b = static_cast<size_t>((posting * 17 + 1) % kAccounts);
            const QString& desc = descriptions[static_cast<size_t>(posting % 1000)];
            const qsizetype r = kz.append();
            kz.setInteger(r, kLp, static_cast<int>(r + 1));
            kz.setString(r, kNr, nr);
            kz.setString(r, kKw, accounts[a]);
            kz.setAmount(r, kWn, Amount::fromCents(grosze));
            kz.setString(r, kOw, desc);
            kz.setString(r, kKm, accounts[b]);
            // The amount is the one on the Winien side, which keeps each posting, and so each
            // entry, in balance.
            kz.setAmount(r, kMa, Amount::fromCents(grosze));
            kz.setString(r, kOm, desc);
            // Only these postings have an amount in foreign currency, a quarter of the main one by
            // whole division: posting 0 has 1,000 grosze and 250 euro cents. The Ma side stays in
            // PLN throughout.
            if (posting % 50 == 0) {
                kz.setAmount(r, kWw, Amount::fromCents(grosze / 4));
                kz.setString(r, kCw, u"EUR");
            } else {
                kz.setString(r, kCw, u"PLN");
            }
            kz.setString(r, kCm, u"PLN");
            kz.post();
            wn[a] += grosze;
            ma[b] += grosze;
            // Counts one side only, since the journal's amount is the turnover of the entry and
            // not Winien plus Ma. The first entry sums 1,000, 8,919, 16,838, 24,757 and 32,676 to
            // 84,190 grosze.
            total += grosze;
        }
        const qsizetype r = dz.append();
        dz.setInteger(r, dLp, e + 1);
        dz.setString(r, dNr, nr);
        dz.setString(r, dOpis, descriptions[static_cast<size_t>(e % 1000)]);
        // 2024 has 366 days, so the dates stay within DataOd and DataDo: entry 365 falls on 31
        // December and entry 366 is back on 1 January.
        const DateValue day = start + e % 366;
        dz.setDate(r, dOp, day);
        dz.setDate(r, dDow, day);
        dz.setDate(r, dKs, day);
        dz.setAmount(r, dKw, Amount::fromCents(total));
        dz.post();
    }

    LedgerTable& z = ws->zois();
    const int zKod = col(z, "KodKonta"), zOpis = col(z, "OpisKonta"), zTyp = col(z, "TypKonta"),
              zBw = col(z, "BilansOtwarciaWinien"), zBm = col(z, "BilansOtwarciaMa"), zOw = col(z, "ObrotyWinien"),
              zOm = col(z, "ObrotyMa"), zNw = col(z, "ObrotyWinienNarast"), zNm = col(z, "ObrotyMaNarast"),
              zSw = col(z, "SaldoWinien"), zSm = col(z, "SaldoMa");
    // Has to come after the posting loop, because wn and ma are complete only then.
    for (int k = 0; k < kAccounts; ++k) {
        const auto i = static_cast<size_t>(k);
        // Opening balances in pairs, one account on each side, so that they add up.
        const std::int64_t opening = 100'000 + (k / 2) * 37;
        const std::int64_t bw = k % 2 == 0 ? opening : 0, bm = k % 2 == 0 ? 0 : opening;
        // Signed balance, positive when Winien outweighs Ma. It is split below into two columns
        // that are never both above zero: -2,500 becomes 0 in SaldoWinien and 2,500 in SaldoMa.
        const std::int64_t saldo = bw + wn[i] - bm - ma[i];
        const qsizetype r = z.append();
        z.setString(r, zKod, accounts[i]);
        z.setString(r, zOpis, QStringLiteral("Konto analityczne %1").arg(k));
        z.setString(r, zTyp, u"bilansowe");
        // The turnover of the period also serves as the cumulative one, so each of the two totals
        // is written twice.
        const std::pair<int, std::int64_t> values[] = {{zBw, bw},         {zBm, bm},         {zOw, wn[i]},
                                                       {zOm, ma[i]},      {zNw, wn[i]},      {zNm, ma[i]},
                                                       {zSw, saldo > 0 ? saldo : 0}, {zSm, saldo < 0 ? -saldo : 0}};
        for (const auto& [c, v] : values)
            z.setAmount(r, c, Amount::fromCents(v));
        z.post();
    }
    return ws;
}

// The same kind of books as JPK_KR_PD: each posting a Winien and a Ma line of its entry, the
// analytic accounts under their synthetic ones by S_3, markers on every account.
std::unique_ptr<Workspace> makePdBooks()
{
    auto ws = std::make_unique<Workspace>(jpkKrPd());
    ws->setHeaderDate(u"DataOd", QDate(2024, 1, 1));
    ws->setHeaderDate(u"DataDo", QDate(2024, 12, 31));
    ws->setHeader(u"NIP", QStringLiteral("5261040828"));
    ws->setHeader(u"KodKraju", QStringLiteral("PL"));
    ws->setHeader(u"KodPocztowy", QStringLiteral("00-950"));

    LedgerTable& kon = ws->ledger(MappingTable::KON);
    // The identifiers K0 to K999 are the ones the journal entries refer to below through e % 1000;
    // a smaller count here would leave entries pointing at no counterparty.
    for (int i = 0; i < 1000; ++i) {
        const qsizetype r = kon.append();
        kon.setString(r, col(kon, "T_1"), QStringLiteral("K%1").arg(i));
        kon.setString(r, col(kon, "T_2"), u"PL");
        kon.setString(r, col(kon, "T_3"), u"5260250274");
        kon.post();
    }

    std::vector<QString> accounts;
    for (int k = 0; k < kAccounts; ++k)
        accounts.push_back(QStringLiteral("%1-%2-%3").arg(100 + k / 50).arg(k % 50 / 10 + 1).arg(k % 10 + 1, 4, 10, QChar(u'0')));
    std::vector<QString> descriptions;
    for (int i = 0; i < 1000; ++i)
        descriptions.push_back(QStringLiteral("Zapłata za fakturę FV/2024/%1 – usługi księgowe").arg(100000 + i));
    std::vector<std::int64_t> wn(kAccounts), ma(kAccounts);

    LedgerTable& dz = ws->dziennik();
    LedgerTable& kz = ws->kontoZapis();
    dz.reserve(kEntries);
    // Twice the postings, because each one becomes two lines.
    kz.reserve(static_cast<qsizetype>(kEntries) * kPostingsPerEntry * 2);
    const int dNr = col(dz, "D_1"), dKon = col(dz, "D_3"), dOpis = col(dz, "D_10"), dKs = col(dz, "D_8"),
              dKw = col(dz, "D_11");
    const int kNr = col(kz, "D_1"), kOpis = col(kz, "Z_2"), kKonto = col(kz, "Z_3"), kWn = col(kz, "Z_4"),
              kMa = col(kz, "Z_7");
    const DateValue start = dateValueFromQDate(QDate(2024, 1, 1));
    qint64 posting = 0;
    for (int e = 0; e < kEntries; ++e) {
        const QString nr = QStringLiteral("PK/%1/2024").arg(e + 1);
        std::int64_t total = 0;
        for (int j = 0; j < kPostingsPerEntry; ++j, ++posting) {
            const std::int64_t grosze = 1000 + (posting * 7919) % 2'000'000;
            const auto a = static_cast<size_t>((posting * 13) % kAccounts);
            const auto b = static_cast<size_t>((posting * 17 + 1) % kAccounts);
            const QString& desc = descriptions[static_cast<size_t>(posting % 1000)];
            // Writes the Winien line and then the Ma line, each with just its own amount column
            // set. Posting p therefore sits in rows 2p and 2p + 1, on which the shift in
            // BM_CheckPdBooks depends.
            for (const auto& [account, amountCol] : {std::pair{a, kWn}, std::pair{b, kMa}}) {
                const qsizetype r = kz.append();
                kz.setString(r, kNr, nr);
                kz.setString(r, kOpis, desc);
                kz.setString(r, kKonto, accounts[account]);
                kz.setAmount(r, amountCol, Amount::fromCents(grosze));
                kz.post();
            }
            // Stands outside the loop over the two sides, so that a posting is counted once per
            // account and once in the entry's total.
            wn[a] += grosze;
            ma[b] += grosze;
            total += grosze;
        }
        const qsizetype r = dz.append();
        dz.setString(r, dNr, nr);
        dz.setString(r, dKon, QStringLiteral("K%1").arg(e % 1000));
        dz.setString(r, dOpis, descriptions[static_cast<size_t>(e % 1000)]);
        dz.setDate(r, dKs, start + e % 366);
        dz.setAmount(r, dKw, Amount::fromCents(total));
        dz.post();
    }

    LedgerTable& z = ws->zois();
    const int s1 = col(z, "S_1"), s2 = col(z, "S_2"), s3 = col(z, "S_3"), s6 = col(z, "S_6"), s7 = col(z, "S_7"),
              m1 = col(z, "S_12_1");
    // Appends one row of the trial balance; used for synthetic and analytic accounts alike, which
    // differ only in the parent they pass.
    const auto account = [&](const QString& code, const QString& parent, std::int64_t w, std::int64_t m) {
        const qsizetype r = z.append();
        z.setString(r, s1, code);
        z.setString(r, s2, QStringLiteral("Konto ") + code);
        z.setString(r, s3, parent);
        z.setAmount(r, s6, Amount::fromCents(w));
        z.setAmount(r, s7, Amount::fromCents(m));
        z.setString(r, m1, u"BAD");
        z.post();
    };
    // Walks the accounts in blocks of 50, the span over which the first part of their codes stays
    // the same. Block s = 1 covers k = 50 to 99, whose codes start with 101, and so gets the
    // synthetic account 101.
    for (int s = 0; s < kAccounts / 50; ++s) {
        // Needs 64 bits: a block takes 10,000 postings a side at roughly 10,000 zł each, about 10
        // billion grosze.
        std::int64_t w = 0, m = 0;
        for (int k = s * 50; k < (s + 1) * 50; ++k) {
            w += wn[static_cast<size_t>(k)];
            m += ma[static_cast<size_t>(k)];
        }
        const QString synthetic = QString::number(100 + s);
        // A synthetic account names itself as its parent and comes before its analytic ones. Its
        // amounts are the sums of theirs, so adding up S_6 over all rows would count the same
        // money twice.
        account(synthetic, synthetic, w, m);
        for (int k = s * 50; k < (s + 1) * 50; ++k)
            account(accounts[static_cast<size_t>(k)], synthetic, wn[static_cast<size_t>(k)], ma[static_cast<size_t>(k)]);
    }
    return ws;
}

// Forgets the peak resident size so far, so that the next peak is this run's.
void resetPeakMemory()
{
    // On Linux, writing 5 here lowers the recorded peak to the present resident size. Where the
    // file can't be opened nothing is reset and no error is given; the peak then still holds
    // whatever came before, such as the building of the books.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

} // namespace

// Built on the first call, which the benchmark makes ahead of its timed loop, and kept until the
// process ends. Callers get the one shared workspace, so a change to its tables is seen by later
// callers too.
Workspace& books()
{
    static const std::unique_ptr<Workspace> ws = makeBooks();
    return *ws;
}

// Runs the checks and reports time, findings and memory; state.range(0) postings in every
// 10,000 get a Ma amount one grosz off (0: the books hang together).
static void BM_CheckBooks(benchmark::State& state)
{
    Workspace& ws = books();
    LedgerTable& kz = ws.kontoZapis();
    const int ma = col(kz, "KwotaMa");
    // Distance between changed rows: 100 in 10,000 gives 10,000 / 100 = 100, so 10,000 of the
    // 1,000,000 postings. With 0, or with more than 10,000, it is 0 and no row is touched.
    const qsizetype every = state.range(0) > 0 ? 10'000 / state.range(0) : 0;
    const auto shift = [&](std::int64_t delta) {
        // The test of every comes first because a step of 0 would keep the loop on row 0 for ever.
        for (qsizetype r = 0; every > 0 && r < kz.rowCount(); r += every)
            kz.setAmount(r, ma, Amount::fromCents(kz.amount(r, ma).cents() + delta));
    };
    // Only the Ma amount moves, so each posting touched no longer balances. It happens before the
    // memory readings and the loop, and so counts in neither the time nor above_tables_MiB.
    shift(1);
    const double tablesMiB =
        static_cast<double>(ws.zois().memoryUsage() + ws.dziennik().memoryUsage() + kz.memoryUsage()) /
        (1024.0 * 1024.0);
    // Taken with the tables already filled, which is what makes the later difference the memory of
    // the checks alone.
    const double before = bench::residentMemoryMiB();
    resetPeakMemory();
    // Lives outside the loop so that its counts can be reported afterwards. From the second
    // iteration on, the previous findings are still held while the next ones are built, and the
    // peak covers that.
    checks::CheckResult last;
    for (auto _ : state) {
        last = checks::checkBooks(ws);
        benchmark::DoNotOptimize(last.findings.data());
    }
    const double above = bench::peakMemoryMiB() - before;
    shift(-0.01);
    // 5,000 + 200,000 + 1,000,000 = 1,205,000 rows per iteration; the counter multiplies them by
    // the iterations, and kIsRate divides by the measured time.
    const qint64 rows = ws.zois().rowCount() + ws.dziennik().rowCount() + kz.rowCount();
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows), benchmark::Counter::kIsRate);
    state.counters["errors"] = static_cast<double>(last.errors);
    state.counters["warnings"] = static_cast<double>(last.warnings);
    state.counters["tables_MiB"] = tablesMiB;
    state.counters["above_tables_MiB"] = above;
}
// The iteration count is fixed, so the library doesn't pick its own: each argument checks the
// whole books five times.
BENCHMARK(BM_CheckBooks)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same for the JPK_KR_PD books: state.range(0) lines in every 10,000 get a grosz more.
static void BM_CheckPdBooks(benchmark::State& state)
{
    // Separate from books() and built when this benchmark first runs; both arguments then use the
    // same workspace.
    static const std::unique_ptr<Workspace> pd = makePdBooks();
    Workspace& ws = *pd;
    LedgerTable& kz = ws.kontoZapis();
    const int wn = col(kz, "Z_4"), ma = col(kz, "Z_7");
    const qsizetype every = state.range(0) > 0 ? 10'000 / state.range(0) : 0;
    const auto shift = [&](std::int64_t delta) {
        for (qsizetype r = 0; every > 0 && r < kz.rowCount(); r += every) {
            // A line has an amount on one side only, and adding to the empty column would give it
            // both. With a step of 100 the rows hit are even, thus Winien lines, and Z_4 is the
            // column that changes.
            const int c = kz.isNull(r, wn) ? ma : wn;
            kz.setAmount(r, c, Amount::fromCents(kz.amount(r, c).cents() + delta));
        }
    };
    shift(1);
    // Includes the counterparties in KON, which the row count below leaves out.
    std::size_t tables = 0;
    for (const MappingTable t : {MappingTable::KON, MappingTable::ZOiS, MappingTable::DZ, MappingTable::KZ})
        tables += ws.ledger(t).memoryUsage();
    const double before = bench::residentMemoryMiB();
    resetPeakMemory();
    checks::CheckResult last;
    for (auto _ : state) {
        last = checks::checkBooks(ws);
        benchmark::DoNotOptimize(last.findings.data());
    }
    const double above = bench::peakMemoryMiB() - before;
    shift(-0.01);
    // 5,100 accounts, synthetic ones included, with 200,000 entries and 2,000,000 lines make
    // 2,205,100 rows.
    const qint64 rows = ws.zois().rowCount() + ws.dziennik().rowCount() + kz.rowCount();
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows), benchmark::Counter::kIsRate);
    state.counters["errors"] = static_cast<double>(last.errors);
    state.counters["warnings"] = static_cast<double>(last.warnings);
    state.counters["tables_MiB"] = static_cast<double>(tables) / (1024.0 * 1024.0);
    state.counters["above_tables_MiB"] = above;
}
BENCHMARK(BM_CheckPdBooks)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
