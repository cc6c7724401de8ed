/*
 * Turns account names into comparable word stems and holds the built-in tables those stems and the
 * account numbers are looked up in. A name is folded to lower case without Polish letters, split
 * into words, and then cut to stems, with words replaced by dictionary wording where synonyms are
 * asked for. The tables are semicolon-separated text constants, parsed on first use into
 * function-local statics that stay unchanged afterwards. The contra, exception and off-balance
 * checks compare against literal stems, so a change to the stemming has to be carried into those
 * literals too. The number tables exist for variant 7 alone; other variants get empty results.
 */
#include "markerrules.h"

#include <QSet>
#include <algorithm>

namespace tabulo::markers::rules {

namespace {

// The conventional Polish chart of accounts of a company (jednostki pozostałe, ZOiS7) with the
// marker an accountant typically gives each number: numer;typowa nazwa;znacznik;przy saldzie
// Winien;przy saldzie Ma;konta zmniejszane (konto korygujące). An empty marker: the number alone
// does not decide (the kind of asset or revenue does, or charts differ: 731 is the revenue in some,
// the cost of the goods sold in others).
const char* const kChart7 = R"(010;Środki trwałe;;;;
020;Wartości niematerialne i prawne;BAAI3_W;;;
030;Długoterminowe aktywa finansowe;;;;
070;Umorzenie środków trwałych oraz wartości niematerialnych i prawnych;;;;010 020
071;Umorzenie środków trwałych;;;;010
072;Umorzenie pozostałych środków trwałych;BAAII1e_U;;;010
075;Umorzenie wartości niematerialnych i prawnych;BAAI3_U;;;020
080;Środki trwałe w budowie;BAAII2_W;;;
100;Kasa;BABIII1c1_SPKR;;;
130;Rachunek bieżący;BABIII1c1_SPKR;;;
131;Rachunek walutowy;BABIII1c1_SPKR;;;
134;Kredyty bankowe;BPBIII3a;;;
139;Środki pieniężne w drodze;BABIII1c2_ISP;;;
200;Rozrachunki z odbiorcami i dostawcami;BABII3a_D12;;BPBIII3d_D12;
201;Rozrachunki z odbiorcami;BABII3a_D12;;;
202;Rozrachunki z dostawcami;BPBIII3d_D12;;;
220;Rozrachunki publicznoprawne;BPBIII3g;BABII3b;;
221;Rozrachunki z tytułu VAT;BPBIII3g;BABII3b;;
222;Rozrachunki z tytułu podatków;BPBIII3g;BABII3b;;
225;Rozrachunki z ZUS;BPBIII3g;BABII3b;;
229;Pozostałe rozrachunki publicznoprawne;BPBIII3g;BABII3b;;
230;Rozrachunki z tytułu wynagrodzeń;BPBIII3h;BABII3c_W;;
234;Pozostałe rozrachunki z pracownikami;BABII3c_W;;BPBIII3i;
240;Pozostałe rozrachunki;BABII3c_W;;BPBIII3i;
290;Odpisy aktualizujące należności;BABII3a_D12_A;;;201
300;Rozliczenie zakupu;BABI1;;BPBIII3d_D12;
310;Materiały;BABI1;;;
330;Towary;BABI4;;;
340;Odchylenia od cen ewidencyjnych materiałów;BABI1_O;;;
400;Amortyzacja;RPBI;;;
401;Zużycie materiałów i energii;RPBII;;;
402;Usługi obce;RPBIII;;;
403;Podatki i opłaty;RPBIV_POZ;;;
404;Wynagrodzenia;RPBV;;;
405;Ubezpieczenia społeczne i inne świadczenia;RPBVI;;;
406;Pozostałe koszty rodzajowe;RPBVII;;;
407;Pozostałe koszty rodzajowe;RPBVII;;;
408;Pozostałe koszty rodzajowe;RPBVII;;;
409;Pozostałe koszty rodzajowe;RPBVII;;;
490;Rozliczenie kosztów;INNE;;;
500;Koszty działalności podstawowej;RKBI_POZ;;;
520;Koszty wydziałowe;RKBI_POZ;;;
527;Koszty sprzedaży;RKD;;;
530;Koszty działalności pomocniczej;RKBI_POZ;;;
550;Koszty zarządu;RKE;;;
600;Produkty gotowe;BABI3;;;
640;Rozliczenia międzyokresowe kosztów;BABIV;;BPBIV2_K;
700;Sprzedaż produktów;RPAI_RKAI_POZ;;;
701;Przychody ze sprzedaży produktów;RPAI_RKAI_POZ;;;
702;Koszt sprzedanych produktów;RKBI_POZ;;;
730;Sprzedaż towarów;RPAIV_RKAII_POZ;;;
731;Przychody ze sprzedaży towarów albo wartość sprzedanych towarów;;;;
732;Wartość sprzedanych towarów w cenach zakupu;RPBVIII_RKBII_POZ;;;
740;Sprzedaż materiałów;RPAIV_RKAII_POZ;;;
741;Przychody ze sprzedaży materiałów;RPAIV_RKAII_POZ;;;
742;Wartość sprzedanych materiałów;RPBVIII_RKBII_POZ;;;
750;Przychody finansowe;RPGII_RKJII_POZ;;;
751;Koszty finansowe;RPHI_RKKI_POZ;;;
760;Pozostałe przychody operacyjne;RPDIV_RKGIV_P;;;
761;Pozostałe koszty operacyjne;RPEIII_RKHIII_P;;;
800;Kapitał podstawowy;BPAI;;;
801;Kapitał zakładowy;BPAI;;;
802;Kapitał zapasowy;BPAII_INN;;;
803;Kapitał z aktualizacji wyceny;BPAIII_INN;;;
804;Pozostałe kapitały rezerwowe;BPAIV_INN;;;
820;Rozliczenie wyniku finansowego;BPAV;;;
840;Rezerwy;BPBI3_K;;;
845;Rozliczenia międzyokresowe przychodów;BPBIV2_K;;;
850;Fundusze specjalne;BPBIII4;;;
851;Zakładowy fundusz świadczeń socjalnych;BPBIII4;;;
860;Wynik finansowy;BPAVI;;;
870;Podatek dochodowy;RPJ_RKM_B;;;
)";

// The top levels of the documentation each zespół of the conventional chart falls under.
const char* const kGroups7 = R"(0;AKTYWA
1;AKTYWA PASYWA
2;AKTYWA PASYWA
3;AKTYWA
4;WYNIKOWE
5;WYNIKOWE
6;AKTYWA PASYWA
7;WYNIKOWE
8;PASYWA WYNIKOWE
)";

// Words of a name that say its tax marker (in this order, not necessarily adjacent);znacznik.
// The more specific first: the first phrase found decides.
const char* const kTaxPhrases = R"(przejściowo nkup;PD5
nieuznawane za koszty uzyskania;PD5
nie uznawane za koszty uzyskania;PD5
koszty lat ubiegłych;PD6
przychody lat ubiegłych;PD3
nkup;PD4
niestanowiące kosztów uzyskania;PD4
nie stanowiące kosztów uzyskania;PD4
niestanowiące kup;PD4
nie stanowiące kup;PD4
reprezentacji;PD4
niestanowiące przychodów podatkowych;PD1_2
nie stanowiące przychodów podatkowych;PD1_2
dochody wolne;PD1_3
przychody wolne;PD1_3
przychody zwolnione;PD1
zwolnione z opodatkowania;PD1
niepodlegające opodatkowaniu;PD2
nie podlegające opodatkowaniu;PD2
badawczo rozwojowe;PD7
b+r;PD7
ip box przychody;PD8_1
ip box koszty;PD8_2
)";

// Folded word prefix (or phrase of whole words);the words the documentation uses for it.
const char* const kSynonyms = R"(kapital zakladowy;kapitał podstawowy
wynik finansowy;zysk strata netto
rozrachun;należności zobowiązania
rachun;środki pieniężne na rachunkach
odbiorc;należności z tytułu dostaw i usług
dostawc;zobowiązania z tytułu dostaw i usług
vat;podatków
cit;podatek dochodowy
zus;ubezpieczeń społecznych
czynsz;usługi obce
najm;usługi obce
najem;usługi obce
dzierzaw;usługi obce
paliw;zużycie materiałów
delegac;pozostałe koszty rodzajowe
podroz;pozostałe koszty rodzajowe
reprezentac;pozostałe koszty rodzajowe
zfss;fundusze specjalne
socjaln;fundusze specjalne
komputer;urządzenia techniczne
samochod;środki transportu
licencj;wartości niematerialne i prawne
oprogramowan;wartości niematerialne i prawne
)";

// Stems that make a dictionary value the exception rather than the rule.
const char* const kExceptions = "powia zaang powyz dlugo akcyz weksl emisj";

// Words are compared whole, folded and before stemming, so each entry is written without Polish
// letters and inflected forms such as "konto" and "konta" are listed separately. "nie" is
// deliberately absent from the list: the tax phrases depend on it, and dropping it would reduce
// "nie stanowiące kup" to "stanowiące kup".
const char* const kStopWords =
    "a i o w z we ze na od do po za dla oraz lub przez jw tytulu konto konta netto";

// Skipping empty parts drops the piece after the final line break of each table, which would
// otherwise become a row with no fields.
QStringList splitLines(const char* text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

// The result is keyed by the account number as text, so the leading zero of "010" is kept. If a
// number were listed twice, the later row would replace the earlier one.
QHash<QString, ChartLine> parseChart(const char* text)
{
    QHash<QString, ChartLine> out;
    for (const QString& line : splitLines(text)) {
        // Empty fields are kept here because the position decides the meaning:
        // "200;…;BABII3a_D12;;BPBIII3d_D12;" has an empty debit marker and its credit marker in
        // field 4. A field missing at the end of a row reads as an empty string.
        const QStringList f = line.split(u';');
        ChartLine c;
        c.number = f.value(0);
        c.name = f.value(1);
        c.marker = f.value(2);
        c.debitMarker = f.value(3);
        c.creditMarker = f.value(4);
        // The list is separated by spaces, so "010 020" gives two numbers; skipping empty parts
        // makes a blank field an empty list rather than a list holding one empty number.
        c.reduces = f.value(5).split(u' ', Qt::SkipEmptyParts);
        out.insert(c.number, c);
    }
    return out;
}

} // namespace

// Returns a reference to a static that lives until the program ends, so callers may keep it.
// Variants other than 7 share one empty hash, and a lookup there simply finds nothing.
const QHash<QString, ChartLine>& chartOfAccounts(int variant)
{
    static const QHash<QString, ChartLine> chart7 = parseChart(kChart7);
    static const QHash<QString, ChartLine> none;
    return variant == 7 ? chart7 : none;
}

// An unknown digit gives an empty list, the same answer as a variant without a table.
QStringList groupTops(int variant, QChar zespol)
{
    static const QHash<QChar, QStringList> groups = [] {
        QHash<QChar, QStringList> out;
        for (const QString& line : splitLines(kGroups7))
            out.insert(line.front(), line.mid(2).split(u' ', Qt::SkipEmptyParts));
        // The key is the single character before the semicolon and the values start at index 2, so
        // "1;AKTYWA PASYWA" becomes '1' with two entries. A key of two characters would break this
        // cut.
        return out;
    }();
    return variant == 7 ? groups.value(zespol) : QStringList();
}

// The vector keeps the order of the table, which the first-match rule relies on: "przejściowo
// nkup" has to be tried before the plain "nkup".
const std::vector<TaxPhrase>& taxPhrases()
{
    static const std::vector<TaxPhrase> phrases = [] {
        std::vector<TaxPhrase> out;
        for (const QString& line : splitLines(kTaxPhrases)) {
            const qsizetype cut = line.lastIndexOf(u';');
            // Stemmed without synonyms, so the words keep their order and their own wording:
            // "nieuznawane za koszty uzyskania" becomes "nieuz", "koszt", "uzysk". A name compared
            // with it needs the same treatment.
            out.push_back({stems(line.left(cut), false), line.mid(cut + 1)});
        }
        return out;
    }();
    return phrases;
}

// Inserts "_PB" before the first underscore, or at the end when there is none: "BABII3a_D12_A"
// gives "BABII3a_PB_D12_A" and "BPAI" gives "BPAI_PB". The marker must not be empty, since that
// would yield a bare "_PB".
QString offBalanceForm(const QString& marker)
{
    const qsizetype cut = marker.indexOf(u'_');
    return cut < 0 ? marker + QStringLiteral("_PB")
                   : marker.left(cut) + QStringLiteral("_PB") + marker.mid(cut);
}

// Kept as ordered pairs rather than a hash because keys are tried as prefixes and the first one
// that fits wins. Keys are compared with folded words, so they must be written without Polish
// letters; the expansions are folded later by stems.
const std::vector<std::pair<QString, QString>>& synonyms()
{
    static const std::vector<std::pair<QString, QString>> out = [] {
        std::vector<std::pair<QString, QString>> s;
        for (const QString& line : splitLines(kSynonyms)) {
            const qsizetype cut = line.indexOf(u';');
            s.emplace_back(line.left(cut), line.mid(cut + 1));
        }
        return s;
    }();
    return out;
}

// Looks at one stem only, so "odpis" in that position is enough by itself, whereas contraOfName
// asks for a second word.
Contra contraOfSegment(const QString& firstStem)
{
    if (firstStem == u"umorz")
        return Contra::Depreciation;
    if (firstStem == u"odpis")
        return Contra::Impairment;
    if (firstStem == u"odchy")
        return Contra::Deviation;
    return Contra::None;
}

// Searches the whole name, where "odpis" counts only together with "aktua": "Odpisy aktualizujące
// należności" is an impairment, "Odpis na fundusz" is not. Depreciation is tested first and wins
// when a name holds stems of several kinds.
Contra contraOfName(const QStringList& s)
{
    if (s.contains(u"umorz"))
        return Contra::Depreciation;
    if (s.contains(u"odpis") && s.contains(u"aktua"))
        return Contra::Impairment;
    if (s.contains(u"odchy"))
        return Contra::Deviation;
    return Contra::None;
}

// Expects stems as made by stem: "pozabilansowe" is cut to "pozab". A list of full words would not
// match.
bool offBalanceName(const QStringList& s)
{
    return s.contains(u"pozab");
}

// These are compared as stems, so a new entry needs the exact form stem returns, as
// "długoterminowe" gives "dlugo".
const QStringList& exceptionStems()
{
    static const QStringList out = QString::fromLatin1(kExceptions).split(u' ');
    return out;
}

bool stopWord(const QString& f)
{
    static const QSet<QString> words = [] {
        const QStringList l = QString::fromLatin1(kStopWords).split(u' ');
        return QSet<QString>(l.begin(), l.end());
    }();
    return words.contains(f);
}

// Replaces letters by position, so both strings must have the same length and order. Lower-casing
// comes first because the table holds no capitals.
QString folded(const QString& text)
{
    static const QString from = QStringLiteral("ąćęłńóśźż");
    static const QString to = QStringLiteral("acelnoszz");
    QString out = text.toLower();
    for (QChar& c : out) {
        const qsizetype i = from.indexOf(c);
        if (i >= 0)
            c = to[i];
    }
    return out;
}

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (const QChar c : folded(text)) {
        // A plus sign is kept only inside or after a word already begun, so "B+R" stays the single
        // word "b+r" that the tax phrases look for, while "B + R" splits into "b" and "r".
        if (c.isLetterOrNumber() || (c == u'+' && !word.isEmpty())) {
            word += c;
            continue;
        }
        if (!word.isEmpty())
            out << word;
        word.clear();
    }
    // The last word has no separator behind it to push it out of the loop.
    if (!word.isEmpty())
        out << word;
    return out;
}

// Expects a folded word. Longer words are cut to five letters, which joins inflected forms but
// also different words: "sprzedaż" and "sprzęt" both give "sprze".
QString stem(const QString& w)
{
    if (w.size() > 5)
        return w.left(5);
    // Short words keep their root without the ending: "kasa", "kasie" → "kas".
    static const char* const endings[] = {"ie", "a", "e", "i", "o", "u", "y"};
    // "ie" is tried before "e", so "kasie" loses both letters and meets "kasa" at "kas". The
    // length test leaves at least three letters, which keeps "nie" whole.
    for (const char* e : endings) {
        const QLatin1StringView end(e);
        if (w.size() > end.size() + 2 && w.endsWith(end))
            return w.chopped(end.size());
    }
    return w;
}

// With synonyms, "Czynsz za lokal 12" gives "uslug", "obc", "lokal": the rent word is replaced,
// not supplemented, and the stop word and the number drop out. Phrase expansions are put first, so
// word order is preserved only without synonyms. Repeated stems are kept.
QStringList stems(const QString& text, bool expandSynonyms)
{
    QStringList out;
    QStringList all = words(text);
    if (expandSynonyms)
        for (const auto& [key, expansion] : synonyms()) {
            if (!key.contains(u' '))
                continue;
            const QStringList phrase = key.split(u' ');
            // Phrases must match whole folded words, so an inflected "kapitału zakładowego" is not
            // taken. The bound also covers names shorter than the phrase.
            for (qsizetype i = 0; i + phrase.size() <= all.size(); ++i)
                if (all.mid(i, phrase.size()) == phrase) {
                    // Expansions are never expanded again. "rachun" expands to wording that
                    // contains "rachunkach", which starts with the same prefix, so passing true
                    // would recurse without end.
                    out << stems(expansion, false);
                    // Removing the matched words keeps the loop below from adding their own stems
                    // as well. Only the first occurrence of each phrase is replaced.
                    all.remove(i, phrase.size());
                    break;
                }
        }
    for (const QString& w : std::as_const(all)) {
        // Words of digits alone, such as years or account numbers, are dropped, while mixed ones
        // such as "d12" stay.
        if (stopWord(w) || std::all_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        bool expanded = false;
        if (expandSynonyms)
            for (const auto& [prefix, expansion] : synonyms())
                if (!prefix.contains(u' ') && w.startsWith(prefix)) {
                    out << stems(expansion, false);
                    expanded = true;
                    break;
                }
        if (!expanded)
            out << stem(w);
    }
    return out;
}

} // namespace tabulo::markers::rules
