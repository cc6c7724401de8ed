/*
 * Looks up subcommands and prints their help from one constant table that ties a command's name to
 * its function, call forms and description. findCommand turns a name into the function to run,
 * printHelp writes the whole table to a given stream, and usage reports a wrong call on the error
 * stream with just that command's forms. A new row in the table therefore reaches dispatch, help
 * and error output together.
 */
#include "commands.h"

#include <array>

namespace tabulo::cli {

namespace {

// Each command with its synopsis, written once: the help lists them and a wrong call repeats its own.
struct Synopsis
{
    const char* name;
    Command run;
    std::array<const char*, 3> forms; // the arguments after "tabulo-cli "; the later ones may be null
    // Continuation lines carry their own six-space indent after the newline, since printHelp
    // indents only the first line.
    const char* about;
};

// Rows appear in the help in this order. A row with fewer than three forms leaves the rest of its
// array null, which the loops over forms test for. Adjacent string literals join into one form, so
// a comma, not a line break, starts the next one, and a piece that is continued needs its own
// space at the end.
const Synopsis kSynopses[] = {
    {"import",
     runImport,
     {"import --settings PLIK.ini [PLIK_WSPOLNY] [--naglowek PLIK] [--zois PLIK] [--dziennik PLIK] [--konta PLIK] "
      "[--kontrahent PLIK] [--dump KATALOG]",
      "import --settings PLIK.ini --from-app --od RRRR-MM-DD --do RRRR-MM-DD [--params SZABLON] [--dump KATALOG]"},
     "wczytuje dane tekstowe do tabel wg tabel połączeń z pliku ustawień albo, z --from-app, uruchamia\n"
     "      aplikację klienta z ustawień i importuje jej plik wymiany danych"},
    {"generate",
     runGenerate,
     {"generate --settings PLIK.ini (PLIK_WSPOLNY | --jpk PLIK.xml) [--naglowek PLIK] [--zois PLIK] [--dziennik PLIK] "
      "[--konta PLIK] [--kontrahent PLIK] [-o WYNIK.xml] [--yes] [--validate [--schemas KATALOG] [--offline]] "
      "[--check [--yes-errors]]",
      "generate --settings PLIK.ini --from-app --od RRRR-MM-DD --do RRRR-MM-DD [--params SZABLON] [-o WYNIK.xml] "
      "[--yes] [--validate ...] [--check ...]",
      "generate --struktura JPK_KR_PD (--jpk JPK_KR1.xml | --settings JPK_KR1.ini PLIK_WSPOLNY) "
      "[--ustawienia-pd PD.ini] [--znaczniki ZNACZNIKI.csv] [--wariant 1..8] [--rok-od RRRR-MM-DD --rok-do RRRR-MM-DD] "
      "[--rok-pd-od RRRR-MM-DD --rok-pd-do RRRR-MM-DD] [--cel 1|2] [--rpd K_1=kwota,...] [--est] [--mssf] "
      "[--kontrahent PLIK] -o WYNIK.xml [--yes] [--yes-errors] [--validate ...] [--check]"},
     "importuje dane i tworzy plik JPK_KR (albo JPK_KR_PD, gdy plik ustawień jest ustawieniami JPK_KR_PD);\n"
     "      z --struktura JPK_KR_PD tworzy JPK_KR_PD z ksiąg JPK_KR(1): z pliku JPK_KR(1) albo z danych tekstowych\n"
     "      przez ustawienia JPK_KR(1); wartości JPK_KR_PD kolejno z opcji, z --ustawienia-pd, z wartości domyślnych;\n"
     "      znaczniki kont z pliku CSV (kolumny konto, S_12_1[, S_12_2, S_12_3, S_3, stan]), potem z tabeli ZNK\n"
     "      ustawień JPK_KR_PD, potem z ksiąg; niezatwierdzone (propozycje) zatrzymują plik, --yes-errors je zapisuje"},
    {"load",
     runLoad,
     {"load PLIK.xml [--settings PLIK.ini] [--dump KATALOG]"},
     "wczytuje plik JPK_KR albo JPK_KR_PD (rozpoznany po przestrzeni nazw) do tabel"},
    {"validate",
     runValidate,
     {"validate PLIK.xml [--method ixmldom|msxml6] [--schema XSD] [--namespace NS] [--schemas KATALOG] [--offline]"},
     "sprawdza plik XML ze schematem XSD"},
    {"schema",
     runSchema,
     {"schema [--schemas KATALOG] [--show]"},
     "sprawdza schemat JPK_KR: wbudowany w program albo plik schematu z katalogu\n"
     "      (pobiera tylko schemat spoza programu)"},
    {"check",
     runCheck,
     {"check PLIK.xml [--format text|csv|json]",
      "check --settings PLIK.ini (PLIK_WSPOLNY | --jpk PLIK.xml) [--naglowek PLIK] [--zois PLIK] [--dziennik PLIK] "
      "[--konta PLIK] [--kontrahent PLIK] [--format text|csv|json]"},
     "sprawdza, czy księgi się zgadzają (bilansowanie zapisów, konta, salda, daty, NIP)"},
    {"znaczniki",
     runMarkers,
     {"znaczniki (--settings PD.ini [PLIK_WSPOLNY] | --jpk PLIK.xml [--settings PD.ini]) [--wariant 1..8] "
      "[--format csv|json]"},
     "wypisuje tabelę znaczników kont JPK_KR_PD (S_12_1, S_12_2, S_12_3, S_3) z propozycjami i ich powodami:\n"
     "      konta z ksiąg (dane tekstowe wg ustawień JPK_KR_PD, plik JPK_KR(1) albo JPK_KR_PD); zatwierdzone\n"
     "      znaczniki tabeli ZNK z ustawień JPK_KR_PD zostają bez zmian; CSV (\";\", UTF-8 z BOM) albo JSON"},
    {"inspect",
     runInspect,
     {"inspect PLIK [--settings PLIK.ini] [--format text|json]"},
     "rozpoznaje format pliku importu (strona kodowa, separator, znak dziesiętny, format daty, bloki);\n"
     "      z ustawieniami pokazuje różnice i co tabele połączeń wczytają z pierwszego wiersza danych"},
};

// Compares names exactly, case included, and returns a pointer into the constant table, valid for
// the whole run; null when no row matches.
const Synopsis* synopsisOf(const char* command)
{
    for (const Synopsis& s : kSynopses)
        if (qstrcmp(s.name, command) == 0)
            return &s;
    return nullptr;
}

} // namespace

// An unknown name gives null, so the caller must test the result before calling it. The match is
// exact: "load" finds runLoad, "Load" finds nothing.
Command findCommand(const QString& name)
{
    for (const Synopsis& s : kSynopses)
        if (name == QLatin1String(s.name))
            return s.run;
    return nullptr;
}

void printHelp(QTextStream& s)
{
    s << "Tabulo JPK_KR - tworzenie pliku JPK_KR (Schemat_JPK_KR(1)_v1-0.xsd) z danych tekstowych.\n\n"
      << "Użycie: tabulo-cli POLECENIE [OPCJE]\n\nPolecenia:\n";
    for (const Synopsis& c : kSynopses) {
        // Null forms are skipped: load, with a single form, prints one line here and then its
        // description.
        for (const char* form : c.forms)
            if (form != nullptr)
                s << "  " << QString::fromUtf8(form) << "\n";
        // fromUtf8 is needed because the descriptions hold Polish letters as UTF-8 bytes.
        s << "      " << QString::fromUtf8(c.about) << "\n";
    }
    s << "  --help\n      wyświetla tę pomoc\n\n"
      << "Jako \"-\" (standardowe wejście) można podać PLIK.xml poleceń load, validate i check,\n"
      << "PLIK_WSPOLNY i pliki opcji --naglowek, --zois, --dziennik, --konta, --kontrahent oraz --jpk - jeden\n"
      << "z nich na wywołanie. Plik ustawień (--settings), plik wynikowy (-o), schemat (--schema)\n"
      << "i foldery nie przyjmują \"-\".\n"
      << "Kody wyjścia: 0 - sukces, 1 - błąd danych lub przetwarzania, 2 - błędne wywołanie.\n";
    s.flush();
}

// Prints the message, then the call forms of the command, and returns the Usage code so that a
// caller can return it directly. A command name not in the table gets the message alone.
int usage(const char* command, const QString& text)
{
    err() << text << "\n";
    if (const Synopsis* s = synopsisOf(command)) {
        const char* lead = "Użycie: ";
        for (const char* form : s->forms) {
            // Forms are filled from the front, so the first null ends the list.
            if (form == nullptr)
                break;
            err() << QString::fromUtf8(lead) << "tabulo-cli " << QString::fromUtf8(form) << "\n";
            // Eight spaces, the width of "Użycie: ", put the later forms under the first.
            lead = "        ";
        }
    }
    err().flush();
    return Usage;
}

} // namespace tabulo::cli
