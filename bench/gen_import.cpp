// Writes the benchmark's common file and settings file into a folder, for running the import by hand:
//   gen_import DIR [--utf8]   then   tabulo-cli import --settings DIR/bench_settings.ini DIR/bench_common.txt
#include "import_generator.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: gen_import DIR [--utf8]\n");
        return 2;
    }
    const auto g = tabulo::bench::generateImport(args.at(1), {}, args.contains(QStringLiteral("--utf8")));
    std::printf("%s\n%s\n%lld lines, %lld bytes\n", qPrintable(g.dataFile), qPrintable(g.settingsFile),
                static_cast<long long>(g.lines), static_cast<long long>(g.bytes));
    return 0;
}
