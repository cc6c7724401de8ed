/*
 * Describes the two document types, JPK_KR(1) and JPK_KR_PD(1), as constant tables, and gives the
 * lookups that read them. Each DocumentSpec ties together namespaces, header fields, mapping
 * tables and sections, and a section in turn names its fields, row element and control totals. The
 * tables refer to each other by plain strings and enum values that the compiler does not check, so
 * a renamed field, row element or header element has to be changed wherever it is named. The
 * lookups are linear and return the first match as a pointer or reference into these tables, which
 * live as long as the program.
 */
#include "documentstructure.h"

#include <QStringList>
#include <algorithm>

namespace tabulo {

namespace {

using enum HeaderRole;
// Short names keep the positional rows below readable. The header roles Fixed, Stamp, Value and
// Variant come in through the using enum above.
constexpr auto Text = ControlKind::Text;
constexpr auto Check = ControlKind::Check;
// ControlKind::Date cannot be called Date here, because that name is taken by FieldType::Date in
// the same scope. A header row may carry both: DateBox in its kind column and Date in its type
// column.
constexpr auto DateBox = ControlKind::Date;
constexpr auto String = FieldType::String;
constexpr auto Integer = FieldType::Integer;
constexpr auto Float = FieldType::Float;
constexpr auto Date = FieldType::Date;

// ---- JPK_KR(1) ----

constexpr NamespaceSpec kKr1Namespaces[] = {
    {"", "http://jpk.mf.gov.pl/wzor/2016/03/09/03091/"},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    {"etd", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/"},
    {"kck", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/"},
};

// In the window's order; the file's order is the template's.
// element, parent, prefix, role, box, kind, size, label, mapping row, stored, say missing,
// beside previous, initial, template text, attributes
constexpr HeaderFieldSpec kKr1Header[] = {
    {"KodFormularza", "Naglowek", "", Fixed, false, Text, 0, "", 0, false, false, false, "", "JPK_KR",
     R"x(kodSystemowy="JPK_KR (1)" wersjaSchemy="1-0")x"},
    {"WariantFormularza", "Naglowek", "", Fixed, false, Text, 0, "", 0, false, false, false, "", "1", ""},
    {"CelZlozenia", "Naglowek", "", Fixed, true, Check, 0, "Generowany plik będzie korektą", 0, false,
     false, false, "", "1", ""},
    {"DataWytworzeniaJPK", "Naglowek", "", Stamp, true, Text, 0, "Data Wytworzenia JPK [UTC]", 0,
     false, true, false, "", "", ""},
    {"DataOd", "Naglowek", "", Value, true, DateBox, 0, "Data Od", 1, false, false, false, "", "", ""},
    {"DataDo", "Naglowek", "", Value, true, DateBox, 0, "Data Do", 2, false, false, true, "", "", ""},
    {"DomyslnyKodWaluty", "Naglowek", "", Value, true, Text, 3, "Domyślny kod waluty", 3, true, true,
     false, "PLN", "", ""},
    {"KodUrzedu", "Naglowek", "", Value, true, Text, 4, "Kod Urzędu", 4, true, true, true, "", "", ""},
    {"NIP", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, true, Text, 0, "NIP", 5, true, true, false, "", "", ""},
    {"REGON", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, true, Text, 0, "REGON", 7, true, false, false, "",
     "", ""},
    {"PelnaNazwa", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, true, Text, 70, "Pełna Nazwa", 6, true,
     true, false, "", "", ""},
    {"KodKraju", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 2, "Kod Kraju", 8, true, false, false,
     "", "PL", ""},
    {"Wojewodztwo", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 36, "Województwo", 9, true, false,
     false, "", "", ""},
    {"Powiat", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 36, "Powiat", 10, true, false, false, "", "",
     ""},
    {"Gmina", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 36, "Gmian", 11, true, false, false, "", "", ""},
    {"Ulica", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 65, "Ulica", 12, true, false, false, "", "", ""},
    {"NrDomu", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 6, "NrDomu", 13, true, false, false, "", "",
     ""},
    {"NrLokalu", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 6, "NrLokalu", 14, true, false, false,
     "", "", ""},
    {"Miejscowosc", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 56, "Miejscowość", 15, true, false,
     false, "", "", ""},
    {"KodPocztowy", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 8, "Kod poczowy", 16, true, false,
     false, "", "", ""},
    {"Poczta", "Podmiot1/AdresPodmiotu", "etd", Value, true, Text, 56, "Poczta", 17, true, false, false, "", "",
     ""},
};

// name, type, size, label, visible, element, grid width
constexpr FieldSpec kZoisFields[] = {
    {"KodKonta", String, 80, "Kod Konta", true, "KodKonta", 196},
    {"OpisKonta", String, 120, "Opis Konta", true, "OpisKonta", 204},
    {"TypKonta", String, 20, "Typ Konta", true, "TypKonta", 0},
    {"KodZespolu", String, 120, "Kod Zespołu", true, "KodZespolu", 200},
    {"OpisZespolu", String, 120, "Opis Zespołu", true, "OpisZespolu", 200},
    {"KodKategorii", String, 120, "Kod Kategorii", true, "KodKategorii", 200},
    {"OpisKategorii", String, 120, "Opis Kategorii", true, "OpisKategorii", 200},
    {"KodPodkategorii", String, 120, "Kod Podkategorii", true, "KodPodkategorii", 200},
    {"OpisPodkategorii", String, 120, "Opis Podkategorii", true, "OpisPodkategorii", 200},
    {"BilansOtwarciaWinien", Float, 0, "Bilans Otwarcia Winien", true, "BilansOtwarciaWinien", 0},
    {"BilansOtwarciaMa", Float, 0, "Bilans Otwarcia Ma", true, "BilansOtwarciaMa", 0},
    {"ObrotyWinien", Float, 0, "Obroty Winien", true, "ObrotyWinien", 0},
    {"ObrotyMa", Float, 0, "Obroty Ma", true, "ObrotyMa", 0},
    {"ObrotyWinienNarast", Float, 0, "Winien Narastająco", true, "ObrotyWinienNarast", 0},
    {"ObrotyMaNarast", Float, 0, "Ma Narastająco", true, "ObrotyMaNarast", 0},
    {"SaldoWinien", Float, 0, "Saldo Winien", true, "SaldoWinien", 0},
    {"SaldoMa", Float, 0, "Saldo Ma", true, "SaldoMa", 0},
};

// LpZapisuDziennika is hidden from view and is also the numberElement of the DZ section, while
// DziennikKwotaOperacji is the field that kDziennikCtrl sums. Both are linked by spelling alone,
// so a rename here must be made there too.
constexpr FieldSpec kDziennikFields[] = {
    {"LpZapisuDziennika", Integer, 0, "#kolejny Zapisu Dziennika", false, "LpZapisuDziennika", 0},
    {"NrZapisuDziennika", String, 120, "Nr Zapisu Dziennika", true, "NrZapisuDziennika", 207},
    {"OpisDziennika", String, 120, "Opis Dziennika", true, "OpisDziennika", 225},
    {"NrDowoduKsiegowego", String, 120, "Nr Dowodu Ksiegowego", true, "NrDowoduKsiegowego", 268},
    {"RodzajDowodu", String, 40, "Rodzaj Dowodu", true, "RodzajDowodu", 157},
    {"DataOperacji", Date, 0, "Data Operacji", true, "DataOperacji", 0},
    {"DataDowodu", Date, 0, "Data Dowodu", true, "DataDowodu", 0},
    {"DataKsiegowania", Date, 0, "Data Księgowania", true, "DataKsiegowania", 0},
    {"KodOperatora", String, 20, "", true, "KodOperatora", 99},
    {"OpisOperacji", String, 120, "Opis Operacji", true, "OpisOperacji", 290},
    {"DziennikKwotaOperacji", Float, 0, "Wartość Operacji", true, "DziennikKwotaOperacji", 0},
};

// One row holds both sides of a posting, Winien and Ma, each with its account, amount, currency
// amount, currency code and description. The first field has a name but no element of its own; the
// KZ section gives LpZapisu as its numberElement. KwotaWinien and KwotaMa are looked for by name
// from kKontoZapisCtrl.
constexpr FieldSpec kKontoZapisFields[] = {
    {"#Zapisu", Integer, 0, "", false, "", 0},
    {"NrZapisu", String, 120, "Nr Zapisu", true, "NrZapisu", 145},
    {"KodKontaWinien", String, 80, "Kod Konta Winien", true, "KodKontaWinien", 228},
    {"KwotaWinien", Float, 0, "Kwota Winien", true, "KwotaWinien", 0},
    {"KwotaWinienWaluta", Float, 0, "Kwota Winien Waluta", true, "KwotaWinienWaluta", 0},
    {"KodWalutyWinien", String, 3, "Kod Waluty Winien", true, "KodWalutyWinien", 0},
    {"OpisZapisuWinien", String, 256, "", true, "OpisZapisuWinien", 137},
    {"KodKontaMa", String, 80, "Kod Konta Ma", true, "KodKontaMa", 128},
    {"KwotaMa", Float, 0, "Kwota Ma", true, "KwotaMa", 0},
    {"KwotaMaWaluta", Float, 0, "Kwota Ma Waluta", true, "KwotaMaWaluta", 0},
    {"KodWalutyMa", String, 3, "", true, "KodWalutyMa", 0},
    {"OpisZapisuMa", String, 256, "Opis Zapisu Ma", true, "OpisZapisuMa", 252},
};

// Element, kind of total, field. A RowCount needs no field and leaves the last column empty; a Sum
// must give a field by its name in the section's own field table, here kDziennikFields.
constexpr ControlSpec kDziennikCtrl[] = {
    {"LiczbaWierszyDziennika", ControlSum::RowCount, ""},
    {"SumaKwotOperacji", ControlSum::Sum, "DziennikKwotaOperacji"},
};

// The two sides are totalled apart, so one row of this section counts once in the row count but
// may add to both sums.
constexpr ControlSpec kKontoZapisCtrl[] = {
    {"LiczbaWierszyKontoZapisj", ControlSum::RowCount, ""},
    {"SumaWinien", ControlSum::Sum, "KwotaWinien"},
    {"SumaMa", ControlSum::Sum, "KwotaMa"},
};

// The rows are aggregates with designated initializers, so the members must stay in the order in
// which SectionSpec declares them. No section here has a parent, so children() gives an empty list
// for each, and none sets rowVariant, so rowName() ignores its argument and sectionByRow()
// compares the plain row element. The mapping value is the key for section(): a second entry with
// the same value would never be found by it.
constexpr SectionSpec kKr1Sections[] = {
    {.mapping = MappingTable::ZOiS,
     .key = "ZOiS",
     .fields = kZoisFields,
     .rowElement = "ZOiS",
     .rowAttributes = R"(typ="G")",
     .numberElement = "",
     .parentSection = "",
     .controlElement = "",
     .controls = {},
     .trimOnLoad = true,
     .startMarker = "[ZOiS_Start]",
     .endMarker = "[ZOiS_Koniec]",
     .messageName = "ZOiS",
     .importFailure = "Nie wszystką sprzedaż wczytano poprawnie",
     .importDone = "Wczytano dane ZOiS",
     .loadName = "ZOiS",
     .dumpFile = "zois.csv",
     .what = "ZOiS",
     .importNotDone = "Nie udało sie pobrać poprawnie ZOiS"},
    {.mapping = MappingTable::DZ,
     .key = "DZ",
     .fields = kDziennikFields,
     .rowElement = "Dziennik",
     .rowAttributes = R"(typ="G")",
     .numberElement = "LpZapisuDziennika",
     .parentSection = "",
     .controlElement = "DziennikCtrl",
     .controls = kDziennikCtrl,
     .trimOnLoad = false,
     .startMarker = "[Dziennik_Start]",
     .endMarker = "[Dziennik_Koniec]",
     .messageName = "Dziennik",
     .importFailure = "Nie wszystkie zakupy wczytano poprawnie",
     .importDone = "Wczytano dane Dziennika",
     .loadName = "Dziennik",
     .dumpFile = "dziennik.csv",
     .what = "Dziennika",
     .importNotDone = "Nie udało sie pobrać poprawnie Dziennika"},
    {.mapping = MappingTable::KZ,
     .key = "KZ",
     .fields = kKontoZapisFields,
     .rowElement = "KontoZapis",
     .rowAttributes = R"(typ="G")",
     .numberElement = "LpZapisu",
     .parentSection = "",
     .controlElement = "KontoZapisCtrl",
     .controls = kKontoZapisCtrl,
     .trimOnLoad = false,
     .startMarker = "[Konta_Start]",
     .endMarker = "[Konta_Koniec]",
     .messageName = "Zapisy na koncie",
     .importFailure = "Nie wszystką sprzedaż wczytano poprawnie",
     .importDone = "Wczytano \"Zapisy kont\"",
     .loadName = "Zapisy",
     .dumpFile = "kontozapis.csv",
     .what = "Zapisów Konta",
     .importNotDone = "Nie udało sie pobrać poprawnie danych \"Zapisy kont\""},
};

// NAG stands first on purpose as far as the lookup goes: mappingTable() falls back to the first
// entry when a table is not listed. NAG and DEF have no section of their own, so section() answers
// nullptr for them, and code that goes from a mapping table to its section must allow for that.
constexpr MappingTableSpec kKr1MappingTables[] = {
    {MappingTable::NAG, "NAG", "Tabela połączenia Nagłówka",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Nagłówka ?", "SG_NAG", "Ustawienia importu nagłówka",
     "Nagłówek", 20},
    {MappingTable::ZOiS, "ZOiS", "Tabela połączenia \"ZOiS\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń ZOiS ?", "tab_ZOiS", "Ustawienia importu ZOiS", "ZOiS",
     20},
    {MappingTable::DZ, "DZ", "Tabela połączenia \"Dziennik\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Dziennik ?", "tab_DZ",
     "Ustawienia importu \"Dziennika\"", "Dziennik", 20},
    {MappingTable::KZ, "KZ", "Tabela połączenia \"Zapis Konta\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń \"Zapis konta\" ?", "tab_KZ",
     "Ustawienia importu \"ZapisuKonta\"", "Zapisy na koncie", 20},
    {MappingTable::DEF, "DEF", "Tablica wartości \"podstawialnych\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli Podstawień ?", "SG_DEFAULT", "Ustawienia pliku importu", "", 18},
};

// Members that are not named keep their defaults, which is how this document differs from
// JPK_KR_PD(1): it gives no choices, no body order and no document-wide controls, and its totals
// hang on the DZ and KZ sections instead. Its first namespace, the one with the empty prefix, is
// what documentOfNamespace recognises it by.
constexpr DocumentSpec kJpkKr1{
    .name = "JPK_KR(1)",
    .rootElement = "JPK",
    .systemCode = "JPK_KR (1)",
    .declaration = R"(<?xml version="1.0" encoding="Windows-1250"?>)",
    .comment = " xml:30.12.2016 ",
    .namespaces = kKr1Namespaces,
    .schemaLocation = "http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd",
    .header = kKr1Header,
    .mappingTables = kKr1MappingTables,
    .sections = kKr1Sections,
};

// ---- JPK_KR_PD(1) ----

constexpr NamespaceSpec kPdNamespaces[] = {
    {"", "http://jpk.mf.gov.pl/wzor/2024/09/04/09041/"},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance"},
    {"etd", "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/"},
};

// The kinds of entity whose ZOiS form WariantZOiS 1…8 chooses, as the schema documents its rows.
constexpr const char* kPdZoisVariants[] = {
    "banki",
    "ubezpieczyciele i zakłady reasekuracji",
    "organizacje pożytku publicznego i wolontariatu",
    "fundusze inwestycyjne",
    "domy maklerskie",
    "SKOK",
    "jednostki pozostałe",
    "jednostki stosujące MSSF",
};

// In the file's order (the window's too). Amounts, numbers and markers say their type, range,
// optionality and pairing at the end of the row.
// element, parent, prefix, role, box, kind, size, label, mapping row, stored, say missing,
// beside previous, initial, template text, attributes, type, minimum, maximum, optional,
// paired with, empty takes
constexpr HeaderFieldSpec kPdHeader[] = {
    {"KodFormularza", "Naglowek", "", Fixed, false, Text, 0, "", 0, false, false, false, "", "JPK_KR_PD",
     R"x(kodSystemowy="JPK_KR_PD (1)" wersjaSchemy="1-1")x"},
    {"WariantFormularza", "Naglowek", "", Fixed, false, Text, 0, "", 0, false, false, false, "", "1", ""},
    {"CelZlozenia", "Naglowek", "", Value, true, Text, 1, "Cel złożenia (2 = korekta)", 9, false, true,
     false, "1", "", "", Integer, 1, 2},
    {"DataWytworzeniaJPK", "Naglowek", "", Stamp, true, Text, 0, "Data Wytworzenia JPK [UTC]", 0,
     false, true, false, "", "", ""},
    {"DataOd", "Naglowek", "", Value, true, DateBox, 0, "Data Od", 1, false, false, false, "", "", "", Date},
    {"DataDo", "Naglowek", "", Value, true, DateBox, 0, "Data Do", 2, false, false, true, "", "", "", Date},
    {"RokDataOd", "Naglowek", "", Value, true, DateBox, 0, "Rok obrotowy od", 3, false, true, false, "", "",
     "", Date, 0, 0, false, "", "DataOd"},
    {"RokDataDo", "Naglowek", "", Value, true, DateBox, 0, "Rok obrotowy do", 4, false, true, true, "", "",
     "", Date, 0, 0, false, "", "DataDo"},
    {"RokPdDataOd", "Naglowek", "", Value, true, DateBox, 0, "Rok podatkowy od", 5, false, false, false,
     "", "", "", Date, 0, 0, true, "RokPdDataDo"},
    {"RokPdDataDo", "Naglowek", "", Value, true, DateBox, 0, "Rok podatkowy do", 6, false, false, true,
     "", "", "", Date, 0, 0, true, "RokPdDataOd"},
    {"DomyslnyKodWaluty", "Naglowek", "", Value, true, Text, 3, "Domyślny kod waluty", 7, true, true,
     false, "PLN", "", ""},
    {"KodUrzedu", "Naglowek", "", Value, true, Text, 4, "Kod Urzędu", 8, true, true, true, "", "", ""},
    {"NIP", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, true, Text, 10, "NIP", 10, true, true, false, "", "",
     ""},
    {"PelnaNazwa", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, true, Text, 240, "Pełna Nazwa", 11, true,
     true, false, "", "", ""},
    {"REGON", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, true, Text, 14, "REGON", 12, true, false, false,
     "", "", "", String, 0, 0, true},
    // The address: AdresPol or AdresZagr, each with its own children (kPdAddress).
    {"KodKraju", "Podmiot1/Adres", "etd", Value, true, Text, 2, "Kod Kraju", 13, true, false, false, "PL",
     "PL", ""},
    {"Wojewodztwo", "Podmiot1/Adres", "etd", Value, true, Text, 36, "Województwo", 14, true, false, false,
     "", "", ""},
    {"Powiat", "Podmiot1/Adres", "etd", Value, true, Text, 36, "Powiat", 15, true, false, false, "", "", ""},
    {"Gmina", "Podmiot1/Adres", "etd", Value, true, Text, 36, "Gmina", 16, true, false, false, "", "", ""},
    {"Ulica", "Podmiot1/Adres", "etd", Value, true, Text, 65, "Ulica", 17, true, false, false, "", "", ""},
    {"NrDomu", "Podmiot1/Adres", "etd", Value, true, Text, 9, "Nr domu", 18, true, false, false, "", "", ""},
    {"NrLokalu", "Podmiot1/Adres", "etd", Value, true, Text, 10, "Nr lokalu", 19, true, false, false, "", "",
     ""},
    {"Miejscowosc", "Podmiot1/Adres", "etd", Value, true, Text, 56, "Miejscowość", 20, true, false, false,
     "", "", ""},
    {"KodPocztowy", "Podmiot1/Adres", "etd", Value, true, Text, 8, "Kod pocztowy", 21, true, false, false,
     "", "", ""},
    {"Znacznik_EST", "Podmiot1", "", Value, true, Check, 0, "CIT estoński", 22, true, false, false, "",
     "", "", Integer, 0, 0, true},
    {"Znacznik_MSSF", "Podmiot1", "", Value, true, Check, 0, "Stosuje MSSF", 23, true, false, true, "",
     "", "", Integer, 0, 0, true},
    {"WariantZOiS", "", "", Variant, true, Text, 1, "Wariant ZOiS", 24, true, false, false, "7", "", "",
     Integer, 1, 8, false, "", "", "", kPdZoisVariants},
    {"K_1", "RPD", "", Value, true, Text, 0, "Przychody zwolnione",
     25, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Przychody zwolnione z opodatkowania (trwałe różnice między wynikiem rachunkowym a podatkowym)"},
    {"K_2", "RPD", "", Value, true, Text, 0, "Przychody nieopodatkowane w roku bieżącym",
     26, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Przychody niepodlegające opodatkowaniu w roku bieżącym"},
    {"K_3", "RPD", "", Value, true, Text, 0, "Przychody podatkowe z ksiąg lat ubiegłych",
     27, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Przychody podlegające opodatkowaniu w roku bieżącym, ujęte w księgach rachunkowych lat ubiegłych"},
    {"K_4", "RPD", "", Value, true, Text, 0, "Koszty niestanowiące KUP",
     28, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Koszty niestanowiące kosztów uzyskania przychodów (trwałe różnice między wynikiem rachunkowym a podatkowym)"},
    {"K_5", "RPD", "", Value, true, Text, 0, "Koszty nieuznawane za KUP w roku bieżącym",
     29, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Koszty nieuznawane za koszty uzyskania przychodów w bieżącym roku"},
    {"K_6", "RPD", "", Value, true, Text, 0, "KUP z ksiąg lat ubiegłych",
     30, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Koszty uznawane za koszty uzyskania przychodów w roku bieżącym, ujęte w księgach lat ubiegłych"},
    {"K_7", "RPD", "", Value, true, Text, 0, "Przychody podatkowe spoza ksiąg",
     31, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Przychody podlegające opodatkowaniu nie ujmowane w księgach rachunkowych"},
    {"K_8", "RPD", "", Value, true, Text, 0, "KUP spoza ksiąg",
     32, false, true, false, "0", "", "", Float,
     0, 0, false, "", "", "Koszty uznawane za koszty uzyskania przychodów nie ujmowane w księgach rachunkowych"},
};

// The children in this form's own order. Each name must equal the element of a kPdHeader row whose
// parent is Podmiot1/Adres. The flag belongs to the form and not to the header row: NrDomu and
// KodPocztowy have false here and true in kPdAdresZagr, although the same header rows supply their
// values.
constexpr ChoiceFormSpec::Child kPdAdresPol[] = {
    {"KodKraju", false}, {"Wojewodztwo", false}, {"Powiat", false},      {"Gmina", false},      {"Ulica", true},
    {"NrDomu", false},   {"NrLokalu", true},     {"Miejscowosc", false}, {"KodPocztowy", false},
};

// Not a mere subset of kPdAdresPol: Wojewodztwo, Powiat and Gmina are absent, and KodPocztowy
// comes second instead of last. The two lists therefore cannot be merged into one with flags.
constexpr ChoiceFormSpec::Child kPdAdresZagr[] = {
    {"KodKraju", false}, {"KodPocztowy", true}, {"Miejscowosc", false},
    {"Ulica", true},     {"NrDomu", true},      {"NrLokalu", true},
};

// Order matters to HeaderChoiceSpec::formFor, which takes the first form for a blank value. The
// form with the empty condition is the catch-all. With these two rows, "PL", "pl" and a blank
// country code give AdresPol, and "DE" gives AdresZagr.
constexpr ChoiceFormSpec kPdAddressForms[] = {
    {"AdresPol", "PL", kPdAdresPol},
    {"AdresZagr", "", kPdAdresZagr},
};

// Parent path, deciding element, forms. Podmiot1/Adres is a placeholder path shared by the address
// rows of kPdHeader; the value of KodKraju decides which form's element takes its place.
constexpr HeaderChoiceSpec kPdChoices[] = {
    {"Podmiot1/Adres", "KodKraju", kPdAddressForms},
};

// Sizes: the schema's length where the type has one; the codes of a fixed length theirs (as in
// JPK_KR(1)); dictionaries and patterns without a length 256, so that no wrong value is cut
// into a valid-looking one before it is checked.
// name, type, size, label, visible, element, grid width, optional, branch, numbered when empty,
// derived from
constexpr FieldSpec kPdKontrahentFields[] = {
    {"T_1", String, 256, "Kod kontrahenta", true, "T_1", 0},
    {"T_2", String, 2, "Kraj identyfikatora", true, "T_2", 0, true},
    {"T_3", String, 50, "Identyfikator podatkowy", true, "T_3", 0, true},
};

// S_3 names S_1 as the field it is derived from; derivedParentCode() works out such a parent from
// an account code, as 201-01 gives 201. Among the three markers only S_12_1 is required, the other
// two are marked optional. The amounts S_4 to S_11 go in pairs, Winien before Ma.
constexpr FieldSpec kPdZoisFields[] = {
    {"S_1", String, 256, "Konto", true, "S_1", 0},
    {"S_2", String, 256, "Nazwa konta", true, "S_2", 0},
    {"S_3", String, 256, "Konto nadrzędne", true, "S_3", 0, false, "", false, "S_1"},
    {"S_4", Float, 0, "BO Winien", true, "S_4", 0},
    {"S_5", Float, 0, "BO Ma", true, "S_5", 0},
    {"S_6", Float, 0, "Obroty Winien", true, "S_6", 0},
    {"S_7", Float, 0, "Obroty Ma", true, "S_7", 0},
    {"S_8", Float, 0, "Winien narastająco", true, "S_8", 0},
    {"S_9", Float, 0, "Ma narastająco", true, "S_9", 0},
    {"S_10", Float, 0, "Saldo Winien", true, "S_10", 0},
    {"S_11", Float, 0, "Saldo Ma", true, "S_11", 0},
    {"S_12_1", String, 256, "Znacznik konta", true, "S_12_1", 0},
    {"S_12_2", String, 256, "Znacznik dodatkowy", true, "S_12_2", 0, true},
    {"S_12_3", String, 256, "Znacznik PD", true, "S_12_3", 0, true},
};

// D_1 does double duty: it is a field of the entry and the key by which the lines of
// kPdKontoZapisFields find their entry, through joinField and parentKey in the KZ section. D_11 is
// the amount that control C_2 sums. Only D_3 and D_12 are optional.
constexpr FieldSpec kPdDziennikFields[] = {
    {"D_1", String, 256, "Nr zapisu", true, "D_1", 0},
    {"D_2", String, 256, "Dziennik częściowy", true, "D_2", 0},
    {"D_3", String, 256, "Kod kontrahenta", true, "D_3", 0, true},
    {"D_4", String, 256, "Nr dowodu", true, "D_4", 0},
    {"D_5", String, 256, "Rodzaj dowodu", true, "D_5", 0},
    {"D_6", Date, 0, "Data operacji", true, "D_6", 0},
    {"D_7", Date, 0, "Data dowodu", true, "D_7", 0},
    {"D_8", Date, 0, "Data księgowania", true, "D_8", 0},
    {"D_9", String, 256, "Osoba odpowiedzialna", true, "D_9", 0},
    {"D_10", String, 512, "Opis operacji", true, "D_10", 0},
    {"D_11", Float, 0, "Kwota operacji", true, "D_11", 0},
    {"D_12", String, 256, "Nr KSeF", true, "D_12", 0, true},
};

// D_1 names the journal entry the line belongs to; the file says it by nesting the line in it.
constexpr FieldSpec kPdKontoZapisFields[] = {
    {"D_1", String, 256, "Nr zapisu dziennika", true, "", 0},
    {"Z_1", String, 256, "Nr linii", true, "Z_1", 0, false, "", true},
    {"Z_2", String, 512, "Opis linii", true, "Z_2", 0},
    {"Z_3", String, 256, "Konto", true, "Z_3", 0},
    {"Z_4", Float, 0, "Kwota Winien", true, "Z_4", 0, false, "Wn"},
    {"Z_5", Float, 0, "Winien w walucie", true, "Z_5", 0, true, "Wn"},
    {"Z_6", String, 3, "Waluta Winien", true, "Z_6", 0, true, "Wn"},
    {"Z_7", Float, 0, "Kwota Ma", true, "Z_7", 0, false, "Ma"},
    {"Z_8", Float, 0, "Ma w walucie", true, "Z_8", 0, true, "Ma"},
    {"Z_9", String, 3, "Waluta Ma", true, "Z_9", 0, true, "Ma"},
};

// These controls belong to the document and not to one section, so each row must also say which
// mapping table's rows it covers; in JPK_KR(1) the section holding the control implies that.
// Fields are named as in the section of that table: D_11 from the journal, Z_4 and Z_7 from its
// lines.
constexpr DocumentControlSpec kPdCtrl[] = {
    {"C_1", ControlSum::RowCount, MappingTable::DZ, ""},
    {"C_2", ControlSum::Sum, MappingTable::DZ, "D_11"},
    {"C_3", ControlSum::RowCount, MappingTable::KZ, ""},
    {"C_4", ControlSum::Sum, MappingTable::KZ, "Z_4"},
    {"C_5", ControlSum::Sum, MappingTable::KZ, "Z_7"},
};

// KZ is nested: its parentSection must equal the rowElement of DZ, "Dziennik", and not its key
// "DZ", since children() compares row elements. Its joinField and parentKey both name D_1, which
// therefore has to exist in both field tables. ZOiS has a wrapper element and a rowVariant; the
// latter names the header element whose value is appended to the row name, so variant 7 gives rows
// called ZOiS7 inside ZOiS.
constexpr SectionSpec kPdSections[] = {
    {.mapping = MappingTable::KON,
     .key = "KON",
     .fields = kPdKontrahentFields,
     .rowElement = "Kontrahent",
     .rowAttributes = "",
     .numberElement = "",
     .parentSection = "",
     .controlElement = "",
     .controls = {},
     .trimOnLoad = true,
     .startMarker = "[Kontrahent_Start]",
     .endMarker = "[Kontrahent_Koniec]",
     .messageName = "Kontrahent",
     .importFailure = "Nie wszystkich kontrahentów wczytano poprawnie",
     .importDone = "Wczytano dane Kontrahentów",
     .loadName = "Kontrahent",
     .dumpFile = "kontrahent.csv",
     .what = "Kontrahentów",
     .importNotDone = "Nie udało się pobrać poprawnie Kontrahentów"},
    {.mapping = MappingTable::ZOiS,
     .key = "ZOiS",
     .fields = kPdZoisFields,
     .rowElement = "ZOiS",
     .rowAttributes = "",
     .numberElement = "",
     .parentSection = "",
     .controlElement = "",
     .controls = {},
     .trimOnLoad = true,
     .startMarker = "[ZOiS_Start]",
     .endMarker = "[ZOiS_Koniec]",
     .messageName = "ZOiS",
     .importFailure = "Nie wszystką sprzedaż wczytano poprawnie",
     .importDone = "Wczytano dane ZOiS",
     .loadName = "ZOiS",
     .dumpFile = "zois.csv",
     .what = "ZOiS",
     .importNotDone = "Nie udało sie pobrać poprawnie ZOiS",
     .wrapperElement = "ZOiS",
     .rowVariant = "WariantZOiS"},
    {.mapping = MappingTable::DZ,
     .key = "DZ",
     .fields = kPdDziennikFields,
     .rowElement = "Dziennik",
     .rowAttributes = "",
     .numberElement = "",
     .parentSection = "",
     .controlElement = "",
     .controls = {},
     .trimOnLoad = false,
     .startMarker = "[Dziennik_Start]",
     .endMarker = "[Dziennik_Koniec]",
     .messageName = "Dziennik",
     .importFailure = "Nie wszystkie zakupy wczytano poprawnie",
     .importDone = "Wczytano dane Dziennika",
     .loadName = "Dziennik",
     .dumpFile = "dziennik.csv",
     .what = "Dziennika",
     .importNotDone = "Nie udało sie pobrać poprawnie Dziennika"},
    {.mapping = MappingTable::KZ,
     .key = "KZ",
     .fields = kPdKontoZapisFields,
     .rowElement = "KontoZapis",
     .rowAttributes = "",
     .numberElement = "",
     .parentSection = "Dziennik",
     .controlElement = "",
     .controls = {},
     .trimOnLoad = false,
     .startMarker = "[Konta_Start]",
     .endMarker = "[Konta_Koniec]",
     .messageName = "Zapisy na koncie",
     .importFailure = "Nie wszystką sprzedaż wczytano poprawnie",
     .importDone = "Wczytano \"Zapisy kont\"",
     .loadName = "Zapisy",
     .dumpFile = "kontozapis.csv",
     .what = "Zapisów Konta",
     .importNotDone = "Nie udało sie pobrać poprawnie danych \"Zapisy kont\"",
     .joinField = "D_1",
     .parentKey = "D_1"},
};

// KON is the one table that JPK_KR(1) does not have. The keys of the others are the same in both
// documents, and mappingTableKey() depends on it, because it reads them from JPK_KR(1) whichever
// document is in use. Change a shared key in both tables or in neither.
constexpr MappingTableSpec kPdMappingTables[] = {
    {MappingTable::NAG, "NAG", "Tabela połączenia Nagłówka",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Nagłówka ?", "SG_NAG", "Ustawienia importu nagłówka",
     "Nagłówek", 20},
    {MappingTable::KON, "KON", "Tabela połączenia \"Kontrahent\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Kontrahent ?", "tab_KON",
     "Ustawienia importu \"Kontrahentów\"", "Kontrahent", 20},
    {MappingTable::ZOiS, "ZOiS", "Tabela połączenia \"ZOiS\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń ZOiS ?", "tab_ZOiS", "Ustawienia importu ZOiS", "ZOiS",
     20},
    {MappingTable::DZ, "DZ", "Tabela połączenia \"Dziennik\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Dziennik ?", "tab_DZ",
     "Ustawienia importu \"Dziennika\"", "Dziennik", 20},
    {MappingTable::KZ, "KZ", "Tabela połączenia \"Zapis Konta\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń \"Zapis konta\" ?", "tab_KZ",
     "Ustawienia importu \"ZapisuKonta\"", "Zapisy na koncie", 20},
    {MappingTable::DEF, "DEF", "Tablica wartości \"podstawialnych\"",
     "Wymazać bieżący i utworzyć nowy wzorzec Tabeli Podstawień ?", "SG_DEFAULT", "Ustawienia pliku importu", "", 18},
};

// The order of the elements under the root. It has to be spelled out because the tables alone do
// not give it: the RPD fields sit in the header table, yet RPD comes last, after the sections and
// Ctrl. KontoZapis is absent because its rows are nested in Dziennik.
constexpr const char* kPdBody[] = {"Naglowek", "Podmiot1", "Kontrahent", "ZOiS", "Dziennik", "Ctrl", "RPD"};

// The encoding is stated twice, in the declaration and in textUtf8, and the two must agree.
// headerInFileOrder holds only as long as the rows of kPdHeader stay in the file's order, so a new
// header field has to be inserted at its place and not appended. controlElement must match the
// "Ctrl" entry of kPdBody for the totals to have a place in that order.
constexpr DocumentSpec kJpkKrPd{
    .name = "JPK_KR_PD(1)",
    .rootElement = "JPK",
    .systemCode = "JPK_KR_PD (1)",
    .declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)",
    .comment = "",
    .namespaces = kPdNamespaces,
    .schemaLocation = "https://www.gov.pl/attachment/4ec8f106-032c-42f2-9fb5-15b5ec5ca670",
    .header = kPdHeader,
    .mappingTables = kPdMappingTables,
    .sections = kPdSections,
    .schemaLocationWithNamespace = true,
    .headerInFileOrder = true,
    .choices = kPdChoices,
    .bodyOrder = kPdBody,
    .controlElement = "Ctrl",
    .controls = kPdCtrl,
    .textUtf8 = true,
    .markerTableKey = "ZNK",
};

} // namespace

// Copies the run-time part of each field into Qt types, one for one and in table order, so index i
// of the result is index i of fields. Hidden fields are included and carry visible as false;
// leaving them out would shift the indices. Element, grid width and the later columns are not
// copied and have to be read from the FieldSpec itself.
std::vector<FieldDef> SectionSpec::fieldDefs() const
{
    std::vector<FieldDef> out;
    out.reserve(fields.size());
    // Names are plain ASCII, but labels hold Polish letters stored as UTF-8. Read as Latin-1, the
    // "ę" of "Data Księgowania" would become two wrong characters.
    for (const FieldSpec& f : fields)
        out.push_back(FieldDef{QString::fromLatin1(f.name), f.type, f.size, QString::fromUtf8(f.label), f.visible});
    return out;
}

// Finds a field by its name and not by its element, with exact case. The difference shows in the
// KZ section of JPK_KR_PD(1), where D_1 is found although its element is empty. The pointer leads
// into the constant table and must not be deleted; nullptr means that this section has no such
// field, which is normal when one name is tried on both documents.
const FieldSpec* SectionSpec::field(QStringView name) const
{
    for (const FieldSpec& f : fields)
        if (name == QLatin1StringView(f.name))
            return &f;
    return nullptr;
}

// Gives the element name of a row. With a rowVariant the number is appended, so "ZOiS" and 7 give
// "ZOiS7"; without one the argument has no effect. The number is not checked against the range of
// the choice, so a caller passing 9 gets "ZOiS9", a name that sectionByRow() would not recognise.
QString SectionSpec::rowName(int variant) const
{
    return *rowVariant ? QString::fromLatin1(rowElement) + QString::number(variant) : QString::fromLatin1(rowElement);
}

// Cuts an account code at its last separator, one level per call: 201-01-02 gives 201-01, and that
// gives 201. Separators may be mixed, so 401.1/2 gives 401.1. A code without a separator is its
// own parent, which a loop climbing the levels must use as its stop. The result is a view into the
// caller's characters and is valid only as long as they are.
std::string_view derivedParentCode(std::string_view code)
{
    const size_t cut = code.find_last_of("-./");
    // A separator at position 0 would leave an empty parent, so such a code is returned whole, as
    // is one without a separator. An empty code falls under the second case and stays empty.
    return cut == std::string_view::npos || cut == 0 ? code : code.substr(0, cut);
}

// Picks the form that suits the value of the deciding element, ignoring case and surrounding
// blanks. An exact condition wins over the catch-all wherever the two stand in the table. There
// must be at least one form, because the first is read without a check.
const ChoiceFormSpec& HeaderChoiceSpec::formFor(QStringView value) const
{
    const QStringView v = value.trimmed();
    // A blank value must not reach the loop, where it would match no condition and end in the
    // catch-all. For the address that would turn a missing country code into AdresZagr instead of
    // AdresPol.
    if (v.isEmpty())
        return forms.front();
    // Starting from the first form means that a choice without a catch-all still has an answer for
    // an unmatched value.
    const ChoiceFormSpec* other = &forms.front();
    for (const ChoiceFormSpec& f : forms) {
        // The catch-all is only remembered here, not returned, so that a form with a matching
        // condition further down is still found. Of several catch-alls the last would be kept.
        if (!*f.when)
            other = &f;
        else if (v.compare(QLatin1StringView(f.when), Qt::CaseInsensitive) == 0)
            return f;
    }
    return *other;
}

// Returns nullptr for a table without rows of its own in this document: NAG and DEF in both, and
// KON in JPK_KR(1). Callers have to test the result before using it.
const SectionSpec* DocumentSpec::section(MappingTable t) const
{
    for (const SectionSpec& s : sections)
        if (s.mapping == t)
            return &s;
    return nullptr;
}

// The reverse of rowName(): finds the section to which an element read from a file belongs. Plain
// row names are compared without regard to case. A section with a variant accepts only its stem
// followed by a number, so in JPK_KR_PD(1) "ZOiS7" is a row, while "ZOiS" alone, the wrapper,
// gives nullptr and is not mistaken for one.
const SectionSpec* DocumentSpec::sectionByRow(QStringView element) const
{
    for (const SectionSpec& s : sections) {
        // The string is dereferenced without a null check, so a section with no variant must hold
        // an empty string here and not a null pointer.
        if (!*s.rowVariant) {
            if (element.compare(QLatin1StringView(s.rowElement), Qt::CaseInsensitive) == 0)
                return &s;
            continue;
        }
        // "ZOiS7": the row element and a variant number within the choice's range.
        const QLatin1StringView stem(s.rowElement);
        if (!element.startsWith(stem, Qt::CaseInsensitive))
            continue;
        // For a bare stem there is nothing left to convert, so ok stays false and the section is
        // passed over.
        bool ok = false;
        const int n = element.mid(stem.size()).toInt(&ok);
        // The allowed range is not repeated in the section but taken from the header row that
        // rowVariant names, 1 to 8 for WariantZOiS. If that row is renamed or missing, choice is
        // null and no variant row matches.
        const HeaderFieldSpec* choice = headerByElement(QString::fromLatin1(s.rowVariant));
        // Writing the number back and comparing it rejects other spellings of the same value:
        // "ZOiS07" converts to 7 but is not "7". "ZOiS9" fails earlier, on the maximum of 8.
        if (ok && choice && n >= choice->minimum && n <= choice->maximum
            && element.sliced(stem.size()) == QString::number(n))
            return &s;
    }
    return nullptr;
}

// Unlike section(), this returns a reference and cannot report a missing table: it answers with
// the first entry, NAG. Asking JPK_KR(1) for KON therefore gives the header's table without any
// sign of it, so callers must know that the document has the table. The list may not be empty.
const MappingTableSpec& DocumentSpec::mappingTable(MappingTable t) const
{
    for (const MappingTableSpec& m : mappingTables)
        if (m.table == t)
            return m;
    return mappingTables.front();
}

// Compares the element name alone, without its parent path or prefix, and returns the first match.
// That is enough while element names are unique within a header table, as they are in both
// documents; a second NIP under another parent would be hidden behind the first. The caller
// chooses whether case counts.
const HeaderFieldSpec* DocumentSpec::headerByElement(QStringView element, Qt::CaseSensitivity cs) const
{
    for (const HeaderFieldSpec& h : header)
        if (element.compare(QLatin1StringView(h.element), cs) == 0)
            return &h;
    return nullptr;
}

// Lists the sections nested directly in the rows of the given one, in table order; deeper levels
// need a call for each child. For DZ in JPK_KR_PD(1) the result is KZ alone. The vector is the
// caller's, the sections it points to are not.
std::vector<const SectionSpec*> DocumentSpec::children(const SectionSpec& parent) const
{
    std::vector<const SectionSpec*> out;
    // The empty parentSection is ruled out first, so that a top-level section can never count as a
    // child of a section whose row element is empty.
    for (const SectionSpec& s : sections)
        if (*s.parentSection && qstrcmp(s.parentSection, parent.rowElement) == 0)
            out.push_back(&s);
    return out;
}

// The same object is returned on each call, so documents may be told apart by address. It is a
// compile-time constant and can be used even while other static objects are being initialised.
const DocumentSpec& jpkKr1() { return kJpkKr1; }

const DocumentSpec& jpkKrPd() { return kJpkKrPd; }

// Gives the key of a mapping table without needing to know the current document, which works
// because the documents agree on the keys they share. The document has to be chosen first: asking
// JPK_KR(1) for KON would run into the fallback of mappingTable() and return "NAG". A table added
// to JPK_KR_PD(1) only needs the same treatment as KON here.
QString mappingTableKey(MappingTable t)
{
    // JPK_KR(1) has every table but the counterparties'.
    const DocumentSpec& doc = t == MappingTable::KON ? jpkKrPd() : jpkKr1();
    return QString::fromLatin1(doc.mappingTable(t).key);
}

} // namespace tabulo
