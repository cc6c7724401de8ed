#include "documentstructure.h"

#include <QStringList>
#include <algorithm>

namespace tabulo {

namespace {

using enum HeaderRole;
constexpr auto Text = ControlKind::Text;
constexpr auto Check = ControlKind::Check;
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
    {"KodFormularza", "Naglowek", "", Fixed, "", Text, 0, "", 0, false, false, false, "", "JPK_KR",
     R"x(kodSystemowy="JPK_KR (1)" wersjaSchemy="1-0")x"},
    {"WariantFormularza", "Naglowek", "", Fixed, "", Text, 0, "", 0, false, false, false, "", "1", ""},
    {"CelZlozenia", "Naglowek", "", Fixed, "ed_CelZlozenia", Check, 0, "Generowany plik będzie korektą", 0, false,
     false, false, "", "1", ""},
    {"DataWytworzeniaJPK", "Naglowek", "", Stamp, "ed_DataWytworzeniaJPK", Text, 0, "Data Wytworzenia JPK [UTC]", 0,
     false, true, false, "", "", ""},
    {"DataOd", "Naglowek", "", Value, "ed_DataOd", DateBox, 0, "Data Od", 1, false, false, false, "", "", ""},
    {"DataDo", "Naglowek", "", Value, "ed_DataDo", DateBox, 0, "Data Do", 2, false, false, true, "", "", ""},
    {"DomyslnyKodWaluty", "Naglowek", "", Value, "ed_DomyslnyKodWaluty", Text, 3, "Domyślny kod waluty", 3, true, true,
     false, "PLN", "", ""},
    {"KodUrzedu", "Naglowek", "", Value, "ed_KodUrzedu", Text, 4, "Kod Urzędu", 4, true, true, true, "", "", ""},
    {"NIP", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, "ed_NIP", Text, 0, "NIP", 5, true, true, false, "", "", ""},
    {"REGON", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, "ed_REGON", Text, 0, "REGON", 7, true, false, false, "",
     "", ""},
    {"PelnaNazwa", "Podmiot1/IdentyfikatorPodmiotu", "etd", Value, "ed_PelnaNazwa", Text, 70, "Pełna Nazwa", 6, true,
     true, false, "", "", ""},
    {"KodKraju", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_KodKraju", Text, 2, "Kod Kraju", 8, true, false, false,
     "", "PL", ""},
    {"Wojewodztwo", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_Wojewodztwo", Text, 36, "Województwo", 9, true, false,
     false, "", "", ""},
    {"Powiat", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_Powiat", Text, 36, "Powiat", 10, true, false, false, "", "",
     ""},
    {"Gmina", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_Gmina", Text, 36, "Gmian", 11, true, false, false, "", "", ""},
    {"Ulica", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_Ulica", Text, 65, "Ulica", 12, true, false, false, "", "", ""},
    {"NrDomu", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_NrDomu", Text, 6, "NrDomu", 13, true, false, false, "", "",
     ""},
    {"NrLokalu", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_NrLokalu", Text, 6, "NrLokalu", 14, true, false, false,
     "", "", ""},
    {"Miejscowosc", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_Miejscowosc", Text, 56, "Miejscowość", 15, true, false,
     false, "", "", ""},
    {"KodPocztowy", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_KodPocztowy", Text, 8, "Kod poczowy", 16, true, false,
     false, "", "", ""},
    {"Poczta", "Podmiot1/AdresPodmiotu", "etd", Value, "ed_Poczta", Text, 56, "Poczta", 17, true, false, false, "", "",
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

constexpr ControlSpec kDziennikCtrl[] = {
    {"LiczbaWierszyDziennika", ControlSum::RowCount, "", ""},
    {"SumaKwotOperacji", ControlSum::Sum, "DziennikKwotaOperacji", "Ʃ Kwot Operacji"},
};

constexpr ControlSpec kKontoZapisCtrl[] = {
    {"LiczbaWierszyKontoZapisj", ControlSum::RowCount, "", ""},
    {"SumaWinien", ControlSum::Sum, "KwotaWinien", "Ʃ Suma Winien"},
    {"SumaMa", ControlSum::Sum, "KwotaMa", "Ʃ Suma Ma"},
};

constexpr SectionSpec kKr1Sections[] = {
    {.mapping = MappingTable::ZOiS,
     .key = "ZOiS",
     .ledger = "mt_ZOiS_",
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
     .tab = "ts_ZOiS",
     .tabCaption = "ZOiS",
     .tabToolTip = "Zestawienie obrotów i sald",
     .grid = "grid_ZOiS",
     .importAction = "Act_ImportujZOiS",
     .importTitle = "ZOiS",
     .eraseAction = "act_Erase_ZOiS",
     .importPage = "ts_imp_ZOiS",
     .importGroup = " Import \"ZOiS\" ",
     .commonFile = "Wspólny plik z nagłówkiem",
     .what = "ZOiS",
     .importCaption = "Importuj ZOi&S",
     .importImage = "import-balances",
     .eraseCaption = "Usuń wszystkie pozycje ZOiS",
     .importNotDone = "Nie udało sie pobrać poprawnie ZOiS",
     .fileOption = "--zois"},
    {.mapping = MappingTable::DZ,
     .key = "DZ",
     .ledger = "mt_DZ_",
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
     .tab = "ts_Dziennik",
     .tabCaption = "Dziennik",
     .tabToolTip = "",
     .grid = "dbg_DZ",
     .importAction = "Act_ImportujDziennik",
     .importTitle = "Dziennik",
     .eraseAction = "act_Erase_DZ",
     .importPage = "ts_imp_DZ",
     .importGroup = " Import \"Dziennik\"",
     .commonFile = "Wspólny plik z nagłówkiem",
     .what = "Dziennika",
     .importCaption = "Importuj &Dziennik",
     .importImage = "import-journal",
     .eraseCaption = "Usuń wszystkie pozycje Dziennika",
     .importNotDone = "Nie udało sie pobrać poprawnie Dziennika",
     .fileOption = "--dziennik"},
    {.mapping = MappingTable::KZ,
     .key = "KZ",
     .ledger = "mt_KZ_",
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
     .tab = "ts_KontoZapis",
     .tabCaption = "Zapisy na koncie",
     .tabToolTip = "",
     .grid = "dbg_KZ",
     .importAction = "Act_ImportujZapisy",
     .importTitle = "Zapisy Kont",
     .eraseAction = "act_Erase_KZ",
     .importPage = "ts_Imp_KZ",
     .importGroup = " Import \"Zapisu Konta\"",
     .commonFile = "Wspólny plik z nagłówkiem i zakupami",
     .what = "Zapisów Konta",
     .importCaption = "Importuj Zapisy &Konta",
     .importImage = "import-postings",
     .eraseCaption = "Usuń wszystkie pozycje Zapisów na koncie",
     .importNotDone = "Nie udało sie pobrać poprawnie danych \"Zapisy kont\"",
     .fileOption = "--konta"},
};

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

// ---- the template ----

QString qualified(const char* prefix, const char* element)
{
    return *prefix ? QString::fromLatin1(prefix) + u':' + QString::fromLatin1(element) : QString::fromLatin1(element);
}

QString indent(qsizetype depth) { return QString(depth * 2, u' '); }

QString emptyElement(qsizetype depth, const QString& name, const char* attributes, const char* text)
{
    const QString attrs = *attributes ? u' ' + QString::fromUtf8(attributes) : QString();
    return indent(depth) + u'<' + name + attrs + u'>' + QString::fromUtf8(text) + QStringLiteral("</") + name
           + QStringLiteral(">\n");
}

} // namespace

std::vector<FieldDef> SectionSpec::fieldDefs() const
{
    std::vector<FieldDef> out;
    out.reserve(fields.size());
    for (const FieldSpec& f : fields)
        out.push_back(FieldDef{QString::fromLatin1(f.name), f.type, f.size, QString::fromUtf8(f.label), f.visible});
    return out;
}

const FieldSpec* SectionSpec::field(QStringView name) const
{
    for (const FieldSpec& f : fields)
        if (name == QLatin1StringView(f.name))
            return &f;
    return nullptr;
}

const SectionSpec* DocumentSpec::section(MappingTable t) const
{
    for (const SectionSpec& s : sections)
        if (s.mapping == t)
            return &s;
    return nullptr;
}

const SectionSpec* DocumentSpec::sectionByRow(QStringView element) const
{
    for (const SectionSpec& s : sections)
        if (element.compare(QLatin1StringView(s.rowElement), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const MappingTableSpec& DocumentSpec::mappingTable(MappingTable t) const
{
    for (const MappingTableSpec& m : mappingTables)
        if (m.table == t)
            return m;
    return mappingTables.front();
}

const HeaderFieldSpec* DocumentSpec::headerByBox(QStringView box) const
{
    for (const HeaderFieldSpec& h : header)
        if (*h.box && box.compare(QLatin1StringView(h.box), Qt::CaseInsensitive) == 0)
            return &h;
    return nullptr;
}

QString DocumentSpec::templateXml() const
{
    QString out = QString::fromUtf8(declaration) + u'\n';
    if (*comment)
        out += QStringLiteral("<!--") + QString::fromUtf8(comment) + QStringLiteral("-->\n");
    out += u'<' + QString::fromLatin1(rootElement);
    for (const NamespaceSpec& ns : namespaces)
        out += (*ns.prefix ? QStringLiteral(" xmlns:") + QString::fromLatin1(ns.prefix) : QStringLiteral(" xmlns"))
               + QStringLiteral("=\"") + QString::fromUtf8(ns.uri) + u'"';
    if (*schemaLocation)
        out += QStringLiteral(" xsi:noNamespaceSchemaLocation=\"") + QString::fromUtf8(schemaLocation) + u'"';
    out += QStringLiteral(">\n");

    // The header: each parent path opened once, in the order the fields first name it. Within a
    // parent the file holds the fields without a mapping row first, then the others in the mapping
    // table's order (for the identifier not the window's).
    QStringList open; // the elements open now
    const auto moveTo = [&](const QStringList& path) {
        qsizetype common = 0;
        while (common < open.size() && common < path.size() && open[common] == path[common])
            ++common;
        while (open.size() > common) {
            const qsizetype depth = open.size();
            out += indent(depth) + QStringLiteral("</") + open.takeLast() + QStringLiteral(">\n");
        }
        while (open.size() < path.size()) {
            open.append(path[open.size()]);
            out += indent(open.size()) + u'<' + open.last() + QStringLiteral(">\n");
        }
    };
    QStringList parents;
    for (const HeaderFieldSpec& h : header)
        if (!parents.contains(QString::fromLatin1(h.parent)))
            parents.append(QString::fromLatin1(h.parent));
    for (const QString& parent : parents) {
        moveTo(parent.split(u'/'));
        std::vector<const HeaderFieldSpec*> fields;
        for (const HeaderFieldSpec& h : header)
            if (parent == QLatin1StringView(h.parent))
                fields.push_back(&h);
        std::stable_sort(fields.begin(), fields.end(), [](const HeaderFieldSpec* a, const HeaderFieldSpec* b) {
            return a->mappingRow < b->mappingRow;
        });
        for (const HeaderFieldSpec* h : fields)
            out += emptyElement(open.size() + 1, qualified(h->prefix, h->element), h->attributes, h->templateText);
    }
    moveTo({});

    for (const SectionSpec& s : sections) {
        out += indent(1) + u'<' + QString::fromLatin1(s.rowElement)
               + (*s.rowAttributes ? u' ' + QString::fromUtf8(s.rowAttributes) : QString()) + QStringLiteral(">\n");
        if (*s.numberElement)
            out += emptyElement(2, QString::fromLatin1(s.numberElement), "", "");
        for (const FieldSpec& f : s.fields)
            if (*f.element && qstrcmp(f.element, s.numberElement) != 0)
                out += emptyElement(2, QString::fromLatin1(f.element), "", "");
        out += indent(1) + QStringLiteral("</") + QString::fromLatin1(s.rowElement) + QStringLiteral(">\n");
        if (*s.controlElement) {
            out += indent(1) + u'<' + QString::fromLatin1(s.controlElement) + QStringLiteral(">\n");
            for (const ControlSpec& c : s.controls)
                out += emptyElement(2, QString::fromLatin1(c.element), "", "");
            out += indent(1) + QStringLiteral("</") + QString::fromLatin1(s.controlElement) + QStringLiteral(">\n");
        }
    }
    out += QStringLiteral("</") + QString::fromLatin1(rootElement) + QStringLiteral(">\n");
    return out;
}

const DocumentSpec& jpkKr1() { return kJpkKr1; }

QString mappingTableKey(MappingTable t) { return QString::fromLatin1(jpkKr1().mappingTable(t).key); }

} // namespace tabulo
