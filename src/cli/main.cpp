#include "commands.h"

#include "core/error.h"
#include "core/filewrite.h"
#include "core/platform.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <new>

namespace tabulo::cli {

QTextStream& out()
{
    static QTextStream s(&tabulo::platform::standardStream(1));
    return s;
}

QTextStream& err()
{
    static QTextStream s(&tabulo::platform::standardStream(2));
    return s;
}

} // namespace tabulo::cli

int main(int argc, char** argv)
{
    using namespace tabulo::cli;
    // A file-size limit then fails the write with EFBIG, reported with the old file kept,
    // instead of killing the program half-way.
    tabulo::platform::ignoreFileSizeLimitSignal();
    // The bytes written are the same on every system: no CR added before LF on Windows.
    tabulo::platform::useBinaryStandardStreams();
    // An interrupted write leaves no temporary file beside its output, where the file system
    // cannot make one without a name.
    tabulo::installTempFileCleanup();
    QCoreApplication app(argc, argv);
    // The system's texts (a missing file, a refused access) in the user's language; the
    // program's own messages are Polish anyway.
    QTranslator systemTexts;
    if (systemTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&systemTexts);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        printHelp(err());
        return Usage;
    }
    const QString command = args.takeFirst();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        printHelp(out());
        return Ok;
    }
    if (const Command run = findCommand(command)) {
        int rc = Failed;
        try {
            rc = run(args);
        } catch (const std::bad_alloc&) {
            // Outputs are written atomically, so nothing half-written is left behind.
            err() << tabulo::kOutOfMemory << "\n";
        }
        out().flush();
        err().flush();
        return rc;
    }
    err() << "Nieznane polecenie: " << command << "\nUżyj \"tabulo-cli --help\", aby zobaczyć listę poleceń.\n";
    err().flush();
    return Usage;
}
