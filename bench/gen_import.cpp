// Writes the benchmark's common file and settings file into a folder, for running the import by hand:
//   gen_import DIR [--utf8] [--postings N]   then   tabulo-cli import --settings DIR/bench_settings.ini DIR/bench_common.txt
#include "import_generator.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: gen_import DIR [--utf8] [--postings N]\n");
        return 2;
    }
    // One account per 200 postings and one journal entry per 5, as in the benchmark's books.
    tabulo::bench::ImportSizes sizes;
    const qsizetype at = args.indexOf(QStringLiteral("--postings"));
    if (at > 0 && at + 1 < args.size()) {
        bool ok = false;
        const long long n = args.at(at + 1).toLongLong(&ok);
        if (!ok || n < 200) {
            std::fprintf(stderr, "--postings needs a number of at least 200\n");
            return 2;
        }
        sizes = {n / 200, n / 5, n};
    }
    const auto g = tabulo::bench::generateImport(args.at(1), sizes, args.contains(QStringLiteral("--utf8")));
    std::printf("%s\n%s\n%lld lines, %lld bytes\n", qPrintable(g.dataFile), qPrintable(g.settingsFile),
                static_cast<long long>(g.lines), static_cast<long long>(g.bytes));
    return 0;
}
