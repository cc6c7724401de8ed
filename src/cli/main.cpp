#include "commands.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <new>

namespace tabulo::cli {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

namespace {

struct Entry
{
    const char* name;
    Command run;
    const char* help;
};

const Entry kCommands[] = {
    {"import", runImport,
     "import --settings PLIK.ini [PLIK_WSPOLNY] [--naglowek PLIK] [--zois PLIK] [--dziennik PLIK] [--konta PLIK] "
     "[--dump KATALOG]\n"
     "      wczytuje dane tekstowe do tabel wg tabel połączeń z pliku ustawień;\n"
     "      zamiast plików: --from-app --od RRRR-MM-DD --do RRRR-MM-DD [--params SZABLON] uruchamia\n"
     "      aplikację klienta z ustawień i importuje jej plik wymiany danych"},
    {"generate", runGenerate,
     "generate --settings PLIK.ini (PLIK_WSPOLNY | --from-app ... | --jpk PLIK.xml) [-o WYNIK.xml] [--yes]\n"
     "      [--validate [--schemas KATALOG] [--offline]] [--check [--yes-errors]]\n"
     "      importuje dane i tworzy plik JPK_KR"},
    {"load", runLoad, "load PLIK.xml [--settings PLIK.ini] [--dump KATALOG]\n      wczytuje plik JPK_KR do tabel"},
    {"validate", runValidate,
     "validate PLIK.xml [--method ixmldom|msxml6] [--schema XSD] [--namespace NS] [--schemas KATALOG] "
     "[--offline]\n      sprawdza plik XML ze schematem XSD"},
    {"schema", runSchema,
     "schema [--schemas KATALOG] [--show]\n"
     "      sprawdza schemat JPK_KR: wbudowany w program albo plik schematu z katalogu\n"
     "      (pobiera tylko schemat spoza programu)"},
    {"check", runCheck,
     "check (PLIK.xml | --settings PLIK.ini (PLIK_WSPOLNY | --jpk PLIK.xml)) [--format text|csv|json]\n"
     "      sprawdza, czy księgi się zgadzają (bilansowanie zapisów, konta, salda, daty, NIP)"},
};

void printHelp(QTextStream& s)
{
    s << "Tabulo JPK_KR - tworzenie pliku JPK_KR (Schemat_JPK_KR(1)_v1-0.xsd) z danych tekstowych.\n\n"
      << "Użycie: tabulo-cli POLECENIE [OPCJE]\n\nPolecenia:\n";
    for (const auto& c : kCommands)
        s << "  " << QString::fromUtf8(c.help) << "\n";
    s << "  --help\n      wyświetla tę pomoc\n\n"
      << "Plik do odczytu może być podany jako \"-\" (standardowe wejście).\n"
      << "Kody wyjścia: 0 - sukces, 1 - błąd danych lub przetwarzania, 2 - błędne wywołanie.\n";
    s.flush();
}

} // namespace
} // namespace tabulo::cli

int main(int argc, char** argv)
{
    using namespace tabulo::cli;
    // A file-size limit then fails the write with EFBIG, reported with the old file kept,
    // instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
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
    for (const auto& c : kCommands)
        if (command == QString::fromUtf8(c.name)) {
            int rc = Failed;
            try {
                rc = c.run(args);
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
