// End-to-end scaling of the batch program: for each size of books (N postings, N/5 entries, N/200
// accounts) it runs tabulo-cli import, generate and load as child processes and prints wall time,
// rows per second and peak memory, then how the cost per row at each larger size compares with the
// first. Linear cost shows as ratios near 1.
// The same books as JPK_KR_PD (each posting a Winien and a Ma line) give pd-generate and pd-load,
// whose times are set against generate and load of the same run, and whose peaks against the PD
// tables, the index that groups the lines by entry, the text buffer and 64 MiB.
//   bench_scale [--sizes 1000000,10000000] [--dir D] [--keep] [--runs R] [--cli PATH]
//               [--only import,generate,load,pd-generate,pd-load]
#include "core/prompter.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "import/importdriver.h"
#include "import/mappingsession.h"
#include "import_generator.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tabulo;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double MiB = 1024.0 * 1024.0;
const QStringList allCommands{QStringLiteral("import"), QStringLiteral("generate"), QStringLiteral("load"),
                              QStringLiteral("pd-generate"), QStringLiteral("pd-load")};
// What memory may hold beyond the tables, the grouping index and the text buffer.
constexpr double kSlackMiB = 64;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

struct Options
{
    std::vector<std::int64_t> sizes{1'000'000, 10'000'000};
    QString dir;
    bool keep = false;
    int runs = 1;
    QString cli;
    QStringList only = allCommands;
};

int usage(const char* why)
{
    std::fprintf(stderr,
                 "%s\nusage: bench_scale [--sizes N,N...] [--dir D] [--keep] [--runs R] [--cli PATH] "
                 "[--only import,generate,load,pd-generate,pd-load]\n",
                 why);
    return 2;
}

// Returns the exit code to leave with when the arguments are wrong.
std::optional<int> parseOptions(const QStringList& args, Options& o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--keep") {
            o.keep = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage(qPrintable(QStringLiteral("unknown or incomplete argument: %1").arg(a)));
        const QString v = args.at(++i);
        if (a == u"--sizes") {
            o.sizes.clear();
            for (const QString& s : v.split(u',')) {
                bool ok = false;
                const long long n = s.trimmed().toLongLong(&ok);
                // The generator needs at least one account, i.e. 200 postings.
                if (!ok || n < 200)
                    return usage("--sizes needs numbers of at least 200, separated by commas");
                o.sizes.push_back(n);
            }
        } else if (a == u"--dir") {
            o.dir = v;
        } else if (a == u"--runs") {
            bool ok = false;
            o.runs = v.toInt(&ok);
            if (!ok || o.runs < 1) return usage("--runs needs a number of at least 1");
        } else if (a == u"--cli") {
            o.cli = v;
        } else if (a == u"--only") {
            o.only = v.split(u',', Qt::SkipEmptyParts);
            for (auto& c : o.only)
                c = c.trimmed();
            if (o.only.isEmpty())
                return usage("--only needs at least one of import, generate, load, pd-generate, pd-load");
            for (const QString& c : o.only)
                if (!allCommands.contains(c))
                    return usage(qPrintable(QStringLiteral("--only: unknown command %1").arg(c)));
        } else {
            return usage(qPrintable(QStringLiteral("unknown argument: %1").arg(a)));
        }
    }
    return std::nullopt;
}

struct ChildRun
{
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the command with its output in files beside the books; on failure prints them and returns
// nothing. The peak comes from the child's rusage: the kernel folds the spawning process's high
// water mark into it at exec, which is why ours is reset before the children run.
std::optional<ChildRun> runChild(const QStringList& command, const QString& outDir)
{
    const QByteArray outFile = QFile::encodeName(outDir + QStringLiteral("/child_stdout.txt"));
    const QByteArray errFile = QFile::encodeName(outDir + QStringLiteral("/child_stderr.txt"));
    std::vector<QByteArray> bytes;
    for (const QString& c : command)
        bytes.push_back(QFile::encodeName(c));
    std::vector<char*> argv;
    for (auto& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    do
        done = wait4(pid, &status, 0, &usage);
    while (done < 0 && errno == EINTR);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "\nfailed: %s\n", qPrintable(command.join(u' ')));
        if (done == pid && WIFEXITED(status))
            std::fprintf(stderr, "exit code %d\n", WEXITSTATUS(status));
        else if (done == pid && WIFSIGNALED(status))
            std::fprintf(stderr, "killed by signal %d\n", WTERMSIG(status));
        for (const auto& [name, file] : {std::pair{"stdout", outFile}, std::pair{"stderr", errFile}}) {
            QFile f(QFile::decodeName(file));
            if (f.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "--- %s ---\n%s\n", name, f.readAll().constData());
        }
        return std::nullopt;
    }
    return ChildRun{seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The filled tables of an in-process import: their memory and their row count.
struct Tables
{
    double mib = 0;
    std::int64_t rows = 0;
    double seconds = 0;
    std::int64_t entries = 0; ///< rows of the journal
    std::int64_t lines = 0;   ///< posting rows
};

std::optional<Tables> importInProcess(const bench::GeneratedImport& g)
{
    const auto start = Clock::now();
    Tables t;
    {
        Workspace ws(settingsFileDocument(g.settingsFile));
        SettingsFile settings;
        loadSession(ws, settings, CommandLine{}, g.settingsFile);
        RecordingPrompter prompter;
        NullProgress progress;
        if (!ImportujWszystko(ws, prompter, progress, g.dataFile) || !prompter.entries.empty()) {
            std::fprintf(stderr, "the in-process import failed:\n");
            for (const QString& text : prompter.texts())
                std::fprintf(stderr, "  %s\n", qPrintable(text));
            return std::nullopt;
        }
        std::size_t bytes = 0;
        for (const LedgerTable& l : ws.ledgers()) {
            t.rows += l.rowCount();
            bytes += l.memoryUsage();
        }
        t.mib = static_cast<double>(bytes) / MiB;
        t.entries = ws.dziennik().rowCount();
        t.lines = ws.kontoZapis().rowCount();
    }
    t.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Give the freed tables back to the system, so the children get the memory.
    malloc_trim(0);
    return t;
}

// Lowers this process's recorded peak to its present size (see runChild). Returns false where
// the kernel does not allow it.
bool resetPeakMemory()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd < 0) return false;
    const bool written = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return written;
}

// MemAvailable in MiB, or -1. Files on tmpfs are not counted in it.
double availableMemoryMiB()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // A file of /proc reports no size, so no atEnd(): read it whole.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The JPK_KR_PD writer's index of the lines by entry: a hash of the entries' numbers (a node of a
// string view and a row, a bucket) and each entry's first line. Lines out of their entries' order
// would add each entry's next free place and the lines in entry order; the books here come in order.
double groupingIndexMiB(std::int64_t entries)
{
    const double perEntry = 48 + 8 + 8;
    return static_cast<double>(entries) * perEntry / MiB;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Result
{
    double seconds = 0; ///< median
    double peakMiB = 0; ///< max
    std::vector<double> all;
};

struct SizeResult
{
    std::int64_t postings = 0;
    std::int64_t rows = 0;
    std::int64_t pdRows = 0;
    std::vector<std::pair<QString, Result>> commands;
    bool incomplete = false; ///< a command was skipped
    bool overMemory = false; ///< a PD command's peak went beyond its limit

    [[nodiscard]] const Result* find(const QString& command) const
    {
        for (const auto& [c, r] : commands)
            if (c == command)
                return &r;
        return nullptr;
    }
    /// Rows of the command's books (the PD books have a line per side of each posting).
    [[nodiscard]] std::int64_t rowsOf(const QString& command) const
    {
        return command.startsWith(u"pd-") ? pdRows : rows;
    }
};

void printRow(const QString& command, std::int64_t rows, const Result& r, double tablesMiB, int runs)
{
    std::printf("%-9s %11lld %9.2f %12.0f %10.1f %16.1f", qPrintable(command), static_cast<long long>(rows),
                r.seconds, static_cast<double>(rows) / r.seconds, r.peakMiB, r.peakMiB - tablesMiB);
    if (runs > 1) {
        std::printf("   ");
        for (std::size_t i = 0; i < r.all.size(); ++i)
            std::printf("%s%.2f", i ? "," : "", r.all[i]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The same books as JPK_KR_PD: pd-generate from their text and pd-load of what it wrote, each
// peak against the PD tables, the grouping index, the text buffer and the slack.
int runPdSize(const Options& o, std::int64_t postings, const QString& sizeDir, SizeResult& result)
{
    const QString pdDir = sizeDir + QStringLiteral("/pd");
    auto start = Clock::now();
    const auto g = bench::generatePdImport(pdDir, bench::ImportSizes{postings / 200, postings / 5, postings});
    std::printf("\nPD books: %lld lines, %.1f MiB, written in %.2f s (not measured)\n",
                static_cast<long long>(g.lines), static_cast<double>(g.bytes) / MiB,
                std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
    if (interrupted) return 1;
    const auto tables = importInProcess(g);
    if (!tables) return 1;
    resetPeakMemory();
    result.pdRows = tables->rows;
    const double index = groupingIndexMiB(tables->entries);
    std::printf("PD tables_MiB: %.1f (%lld rows: %lld entries, %lld lines; in-process import in %.2f s), "
                "grouping index ~%.1f MiB\n",
                tables->mib, static_cast<long long>(tables->rows), static_cast<long long>(tables->entries),
                static_cast<long long>(tables->lines), tables->seconds, index);

    const QString xml = pdDir + QStringLiteral("/bench_jpk_pd.xml");
    const QStringList generateCmd{o.cli,          QStringLiteral("generate"), QStringLiteral("--settings"),
                                  g.settingsFile, g.dataFile,                 QStringLiteral("-o"),
                                  xml,            QStringLiteral("--yes")};
    const QStringList loadCmd{o.cli, QStringLiteral("load"), xml};
    if (o.only.contains(u"pd-load") && !o.only.contains(u"pd-generate")) {
        QFile::remove(xml);
        if (!runChild(generateCmd, pdDir)) return 1;
    }
    std::printf("%-11s %11s %9s %12s %10s %10s %10s%s\n", "command", "rows", "wall_s", "rows_per_s", "peak_MiB",
                "limit_MiB", "peak-limit", o.runs > 1 ? "   runs_s" : "");
    for (const QString& command : {QStringLiteral("pd-generate"), QStringLiteral("pd-load")}) {
        if (!o.only.contains(command)) continue;
        const bool generate = command == u"pd-generate";
        if (!generate && !o.keep) QFile::remove(g.dataFile);
        // The text buffer: the books for the import, the reader's window for the load.
        const double text = generate ? static_cast<double>(g.bytes) / MiB
                                     : static_cast<double>(std::size_t(16) << 20) / MiB;
        const double limit = tables->mib + (generate ? index : 0) + text + kSlackMiB;
        Result r;
        for (int run = 0; run < o.runs; ++run) {
            if (generate) QFile::remove(xml);
            const auto child = runChild(generate ? generateCmd : loadCmd, pdDir);
            if (!child || interrupted) return 1;
            r.all.push_back(child->seconds);
            r.peakMiB = std::max(r.peakMiB, child->peakMiB);
        }
        r.seconds = median(r.all);
        std::printf("%-11s %11lld %9.2f %12.0f %10.1f %10.1f %10.1f", qPrintable(command),
                    static_cast<long long>(tables->rows), r.seconds, static_cast<double>(tables->rows) / r.seconds,
                    r.peakMiB, limit, r.peakMiB - limit);
        if (o.runs > 1) {
            std::printf("   ");
            for (std::size_t i = 0; i < r.all.size(); ++i)
                std::printf("%s%.2f", i ? "," : "", r.all[i]);
        }
        std::printf("%s\n", r.peakMiB > limit ? "   OVER THE LIMIT" : "");
        std::fflush(stdout);
        result.overMemory = result.overMemory || r.peakMiB > limit;
        result.commands.emplace_back(command, r);
    }
    if (QFileInfo xmlInfo(xml); xmlInfo.exists())
        std::printf("JPK_KR_PD file: %.1f MiB\n", static_cast<double>(xmlInfo.size()) / MiB);
    // Against JPK_KR(1) of the same books in the same run.
    for (const auto& [pd, kr1] : {std::pair{QStringLiteral("pd-generate"), QStringLiteral("generate")},
                                  std::pair{QStringLiteral("pd-load"), QStringLiteral("load")}}) {
        const Result* a = result.find(pd);
        const Result* b = result.find(kr1);
        if (a && b)
            std::printf("%s / %s: %.2f x (target at most 1.20)\n", qPrintable(pd), qPrintable(kr1),
                        a->seconds / b->seconds);
    }
    std::fflush(stdout);
    return 0;
}

int runSize(const Options& o, std::int64_t postings, const QString& sizeDir, SizeResult& result)
{
    std::printf("\n== %lld postings ==\n", static_cast<long long>(postings));
    auto start = Clock::now();
    const auto g = bench::generateImport(sizeDir, bench::ImportSizes{postings / 200, postings / 5, postings});
    std::printf("books: %lld lines, %.1f MiB, written in %.2f s (not measured)\n",
                static_cast<long long>(g.lines), static_cast<double>(g.bytes) / MiB,
                std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
    if (interrupted) return 1;

    const auto tables = importInProcess(g);
    if (!tables) return 1;
    if (interrupted) return 1;
    const bool reset = resetPeakMemory();
    std::printf("tables_MiB: %.1f (in-process import of %lld rows in %.2f s, not measured); "
                "bench RSS now %.1f MiB%s\n",
                tables->mib, static_cast<long long>(tables->rows), tables->seconds,
                bench::residentMemoryMiB(),
                reset ? "" : " (its peak could not be reset: the children's peaks include it)");
    result.postings = postings;
    result.rows = tables->rows;

    const QString xml = sizeDir + QStringLiteral("/bench_jpk.xml");
    const QStringList importCmd{o.cli, QStringLiteral("import"), QStringLiteral("--settings"), g.settingsFile,
                                g.dataFile};
    const QStringList generateCmd{o.cli,
                                  QStringLiteral("generate"),
                                  QStringLiteral("--settings"),
                                  g.settingsFile,
                                  g.dataFile,
                                  QStringLiteral("-o"),
                                  xml,
                                  QStringLiteral("--yes")};
    const QStringList loadCmd{o.cli, QStringLiteral("load"), xml};

    // The load reads what the generate wrote; without a measured generate one is run unmeasured.
    if (o.only.contains(u"load") && !o.only.contains(u"generate")) {
        QFile::remove(xml);
        if (!runChild(generateCmd, sizeDir)) return 1;
    }

    std::printf("memory available: %.0f MiB\n", availableMemoryMiB());
    std::printf("%-9s %11s %9s %12s %10s %16s%s\n", "command", "rows", "wall_s", "rows_per_s", "peak_MiB",
                "peak-tables_MiB", o.runs > 1 ? "   runs_s" : "");
    for (const QString& command : allCommands) {
        if (!o.only.contains(command) || command.startsWith(u"pd-")) continue;
        const QStringList& cmd = command == u"import"     ? importCmd
                                 : command == u"generate" ? generateCmd
                                                          : loadCmd;
        if (command == u"load") {
            // The books are read no more; on tmpfs they would take memory from the load.
            if (!o.keep) QFile::remove(g.dataFile);
            // The load streams the file: it holds the tables and a window of the text. Running short
            // would bring the out-of-memory killer onto whatever else runs on the machine.
            const double need = tables->mib + 256;
            const double available = availableMemoryMiB();
            if (available >= 0 && available < need) {
                std::fflush(stdout);
                std::fprintf(stderr, "load skipped: it needs about %.0f MiB, only %.0f MiB available\n", need,
                             available);
                std::printf("%-9s skipped: not enough memory\n", "load");
                result.incomplete = true;
                continue;
            }
        }
        Result r;
        for (int run = 0; run < o.runs; ++run) {
            // An old file left on tmpfs would sit in memory while the new one is written.
            if (command == u"generate") QFile::remove(xml);
            const auto child = runChild(cmd, sizeDir);
            if (!child || interrupted) return 1;
            r.all.push_back(child->seconds);
            r.peakMiB = std::max(r.peakMiB, child->peakMiB);
        }
        r.seconds = median(r.all);
        printRow(command, tables->rows, r, tables->mib, o.runs);
        result.commands.emplace_back(command, r);
    }
    if (QFileInfo xmlInfo(xml); xmlInfo.exists())
        std::printf("JPK_KR file: %.1f MiB\n", static_cast<double>(xmlInfo.size()) / MiB);
    if (!o.keep)
        QFile::remove(xml);
    if (o.only.contains(u"pd-generate") || o.only.contains(u"pd-load"))
        return runPdSize(o, postings, sizeDir, result);
    return 0;
}

void printRatios(const std::vector<SizeResult>& results)
{
    if (results.size() < 2) return;
    const SizeResult& first = results.front();
    std::printf("\n== cost per row against %lld postings ==\n", static_cast<long long>(first.postings));
    for (std::size_t i = 1; i < results.size(); ++i) {
        const SizeResult& s = results[i];
        for (const auto& [command, r] : s.commands) {
            const auto at = std::find_if(first.commands.begin(), first.commands.end(),
                                         [&](const auto& c) { return c.first == command; });
            if (at == first.commands.end()) continue;
            const double base = at->second.seconds / static_cast<double>(first.rowsOf(command));
            const double here = r.seconds / static_cast<double>(s.rowsOf(command));
            std::printf("%s: cost per row at %lld = %.2f x that at %lld\n", qPrintable(command),
                        static_cast<long long>(s.postings), here / base,
                        static_cast<long long>(first.postings));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (const auto rc = parseOptions(QCoreApplication::arguments(), o)) return *rc;
    if (o.cli.isEmpty()) o.cli = QCoreApplication::applicationDirPath() + QStringLiteral("/tabulo-cli");
    if (!QFileInfo(o.cli).isExecutable()) {
        std::fprintf(stderr, "no tabulo-cli at %s (build it, or give --cli PATH)\n", qPrintable(o.cli));
        return 2;
    }
    o.cli = QFileInfo(o.cli).absoluteFilePath();

    // Books and the JPK_KR file on tmpfs when there is one, so the disk does not set the pace.
    std::unique_ptr<QTemporaryDir> tmp;
    QString root = o.dir;
    if (root.isEmpty()) {
        const QString base =
            QDir(QStringLiteral("/dev/shm")).exists() && QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                ? QStringLiteral("/dev/shm")
                : QDir::tempPath();
        tmp = std::make_unique<QTemporaryDir>(base + QStringLiteral("/bench_scale-XXXXXX"));
        if (!tmp->isValid()) {
            std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(base));
            return 1;
        }
        tmp->setAutoRemove(!o.keep);
        root = tmp->path();
    }
    const bool createdRoot = !QFileInfo::exists(root);
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(root));
        return 1;
    }
    // Ctrl-C stops the children (same process group); we only leave cleanly, removing the files.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    std::printf("tabulo-cli: %s\nfolder: %s\nruns: %d (median wall time, max peak)\n", qPrintable(o.cli),
                qPrintable(root), o.runs);
    std::vector<SizeResult> results;
    int rc = 0;
    for (const std::int64_t postings : o.sizes) {
        if (interrupted) break;
        const QString sizeDir = root + QStringLiteral("/postings_%1").arg(postings);
        QDir().mkpath(sizeDir);
        SizeResult result;
        const int sizeRc = runSize(o, postings, sizeDir, result);
        // Each size's files go before the next size is written: on tmpfs they take memory.
        if (!o.keep) QDir(sizeDir).removeRecursively();
        if (sizeRc != 0) {
            rc = sizeRc;
            break;
        }
        if (result.incomplete || result.overMemory) rc = 1;
        results.push_back(std::move(result));
    }
    if (interrupted) std::fprintf(stderr, "interrupted\n");
    printRatios(results);
    if (o.keep)
        std::printf("files kept in %s\n", qPrintable(root));
    else if (createdRoot)
        QDir().rmdir(root); // only when empty: what someone else put there stays

    return rc;
}
