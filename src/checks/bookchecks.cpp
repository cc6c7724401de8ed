/*
 * Checks the books held in a workspace and returns the problems found as a sorted list of
 * findings. checkBooks chooses the rule set by the document; the Checker here handles every
 * document but jpkKrPd(). Its steps hand data on through members, so their order matters: the
 * header gives the period, the journal gives the index of entries, the postings add their amounts
 * to those entries and to per-account sums, and the later steps compare these with the journal's
 * amounts and the trial balance. Keys are string views kept for the whole run, so the workspace's
 * tables must not change while it lasts.
 */
#include "bookchecks.h"
#include "checksinternal.h"

#include "core/codepage.h"
#include "core/ledgerformat.h"
#include "core/workspace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_map>

namespace tabulo::checks {

using namespace internal;

namespace {

// The ledger sections of the findings and the document's sections they stand for.
constexpr std::pair<Section, MappingTable> kLedgerSections[] = {
    {Section::ZOiS, MappingTable::ZOiS}, {Section::Dziennik, MappingTable::DZ}, {Section::KontoZapis, MappingTable::KZ}};

} // namespace

QString sectionName(Section s)
{
    // A ledger section is named by its row element, the header by its own element.
    if (s == Section::Kontrahent)
        return QString::fromLatin1(jpkKrPd().section(MappingTable::KON)->rowElement);
    // Kontrahent is taken from jpkKrPd() above because these three sections are looked up in
    // jpkKr1().
    for (const auto& [section, mapping] : kLedgerSections)
        if (section == s)
            return QString::fromLatin1(jpkKr1().section(mapping)->rowElement);
    // Whatever matched nothing above lands here, so a new Section value needs its own branch or a
    // row in kLedgerSections, or it will be named as the header.
    return QStringLiteral("Naglowek");
}

QString severityName(Severity s) { return s == Severity::Error ? QStringLiteral("error") : QStringLiteral("warning"); }

// Example: -123456789 grosze give the text "-1234567.89" and the result "-1 234 567,89".
QString formatGrosze(Grosze grosze)
{
    // "-1234.56" as the file writes it, then the groups and the decimal comma.
    const std::string text = amountText(grosze);
    // The text must end in a point and two digits, with at least one digit before them. The
    // unsigned size() - 3 below would wrap around on a shorter text.
    const bool negative = text.front() == '-';
    const auto point = text.size() - 3;
    // For "-1234567.89" the point is at 8, so seven characters are taken from position 1:
    // "1234567".
    QString whole = QString::fromLatin1(text.data() + (negative ? 1 : 0), static_cast<qsizetype>(point) - (negative ? 1 : 0));
    // Going from right to left keeps the positions still to come valid: "1234567" is split at 4,
    // then at 1, giving "1 234 567". The test i > 0 keeps a separator from being put before the
    // first digit.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u' ');
    return (negative ? QStringLiteral("-") : QString()) + whole + u',' + QLatin1StringView(text.data() + point + 1, 2);
}

bool nipDigitsValid(QStringView nip)
{
    // The order of the tests matters: the length makes nip[9] a valid index, and the digit test
    // makes the subtraction give 0 to 9. A check value of 10 equals no digit, so such a number is
    // invalid.
    return nip.size() == 10 && allDigits(nip) && nipCheck(nip) == nip[9].unicode() - u'0';
}

bool regonDigitsValid(QStringView regon)
{
    // In both lengths the last digit is compared with the check value. The length test also
    // guarantees that back() has a character to return.
    return (regon.size() == 9 || regon.size() == 14) && allDigits(regon) &&
           regonCheck(regon) == regon.back().unicode() - u'0';
}

// Call it once, after the last report: it moves the result out of the collector.
CheckResult Collector::finish()
{
    // Rows count from 1 and findings about a whole section carry row 0, so these come first in
    // their section. The stable sort keeps findings of one row in the order they were reported.
    std::stable_sort(m_result.findings.begin(), m_result.findings.end(), [](const Finding& a, const Finding& b) {
        return a.section != b.section ? a.section < b.section : a.row < b.row;
    });
    // Appended after the sort, so these notes stay at the end of the list although they carry row
    // 0. With maxPerCode 100 and 130 cases of a code, the note says 30 were left out of 130;
    // exactly 100 cases give no note.
    for (const auto& [code, c] : m_codes)
        if (c.count > m_options.maxPerCode)
            m_result.findings.push_back(
                {QString::fromLatin1(code), c.severity,
                 QStringLiteral("Pominięto na liście dalsze przypadki tego rodzaju (%1); łącznie jest ich %2.")
                     .arg(c.count - m_options.maxPerCode)
                     .arg(c.count),
                 c.section, 0, std::nullopt, {}});
    // m_result is a member, so without std::move the return would copy the whole list.
    return std::move(m_result);
}

void internal::checkValueProblems(Collector& c, const LedgerTable& t, Section section)
{
    // A negative column means that the problem belongs to no single field, and the finding then
    // gets an empty field name.
    for (const ValueProblem& p : t.valueProblems()) {
        const QByteArray field = p.col >= 0 ? t.field(p.col).name.toLatin1() : QByteArray();
        // A kind other than Rounded and Outside is reported as unreadable, so a new kind needs its
        // own branch here.
        const char* code = p.kind == ValueProblem::Kind::Rounded   ? "KWOTA_ZAOKRAGLONA"
                           : p.kind == ValueProblem::Kind::Outside ? "WIERSZ_POZA_ZAPISEM"
                                                                   : "WARTOSC_NIECZYTELNA";
        // The field name's buffer lives for one turn of the loop, so report has to be done with
        // the pointer when it returns.
        c.report(code, Severity::Error,
                 section, p.row + 1, std::nullopt, field.constData(), [&] { return describeValueProblem(t, p); });
    }
}

// Takes the Collector base and not Checker, so it does not depend on the ledger checks. The tax
// number, REGON and postal code are judged independently, and each gives one finding at most.
void internal::checkEntity(Collector& c, const Workspace& ws)
{
    // Spaces around the number are forgiven, those inside it are not. An empty number is an error
    // here, while an empty REGON below is accepted.
    const QString nip = ws.header(u"NIP").trimmed();
    if (nip.isEmpty()) {
        c.report("NIP_FORMAT", Severity::Error, Section::Naglowek, 0, std::nullopt,
                 "NIP", [] { return QStringLiteral("Brak numeru NIP podmiotu."); });
    } else if (nip.size() != 10 || !allDigits(nip)) {
        c.report("NIP_FORMAT", Severity::Error, Section::Naglowek, 0, std::nullopt, "NIP", [&] {
            return QStringLiteral("NIP %1 nie składa się z 10 cyfr (bez kresek i spacji).").arg(quoted(nip));
        });
    } else if (!nipDigitsValid(nip)) {
        c.report("NIP_CYFRA_KONTROLNA", Severity::Error, Section::Naglowek, 0, std::nullopt, "NIP", [&] {
            const int check = nipCheck(nip);
            // A check value of 10 cannot be written as one digit, so no tenth digit would fit
            // these nine. The message then proposes none, while in the other case it names the
            // expected digit.
            return check == 10 ? QStringLiteral("NIP %1 jest błędny: dla pierwszych dziewięciu cyfr %2 nie istnieje "
                                                "poprawna cyfra kontrolna.")
                                     .arg(quoted(nip), nip.left(9))
                               : QStringLiteral("NIP %1 ma błędną cyfrę kontrolną %2; dla cyfr %3 powinna nią być %4.")
                                     .arg(quoted(nip), nip.right(1), nip.left(9))
                                     .arg(check);
        });
    }

    const QString regon = ws.header(u"REGON").trimmed();
    if (!regon.isEmpty()) {
        // The format is tested before the check digit, so a number of the wrong length gets the
        // format message alone.
        if ((regon.size() != 9 && regon.size() != 14) || !allDigits(regon)) {
            c.report("REGON_FORMAT", Severity::Error, Section::Naglowek, 0, std::nullopt, "REGON", [&] {
                return QStringLiteral("REGON %1 nie składa się z 9 ani z 14 cyfr.").arg(quoted(regon));
            });
        } else if (!regonDigitsValid(regon)) {
            c.report("REGON_CYFRA_KONTROLNA", Severity::Error, Section::Naglowek, 0, std::nullopt, "REGON", [&] {
                return QStringLiteral("REGON %1 ma błędną cyfrę kontrolną %2; powinna nią być %3.")
                    .arg(quoted(regon), regon.right(1))
                    .arg(regonCheck(regon));
            });
        }
    }

    if (ws.header(u"KodKraju").trimmed() == u"PL") {
        // The code is not trimmed, unlike the country and the two numbers above: "00-950" passes,
        // but the same code with a space before it has seven characters and is reported.
        const QString code = ws.header(u"KodPocztowy");
        // The length comes first because code[2] needs at least three characters. In "00-950" the
        // tests look at "00", "-" and "950".
        const bool form = code.size() == 6 && allDigits(QStringView(code).left(2)) && code[2] == u'-' &&
                          allDigits(QStringView(code).mid(3));
        if (!form)
            c.report("KOD_POCZTOWY", Severity::Warning, Section::Naglowek, 0, std::nullopt, "KodPocztowy", [&] {
                return code.isEmpty()
                           ? QStringLiteral("Brak kodu pocztowego adresu w Polsce (KodKraju PL).")
                           : QStringLiteral("Kod pocztowy %1 nie ma postaci NN-NNN, jakiej wymaga adres w Polsce "
                                            "(KodKraju PL).")
                                 .arg(quoted(code));
            });
    }
}

namespace {

// An off-balance account ("pozabilansowe", "Pozabil.") books one side only and stays out of the sums.
bool offBalanceType(std::string_view type)
{
    constexpr std::string_view prefix = "pozabil";
    // Without this test the loop below would read past the end of a short type such as "Poz".
    if (type.size() < prefix.size())
        return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter, which is enough because the
    // prefix has ASCII letters only. "Pozabil." and "POZABILANSOWE" both match; what follows the
    // prefix is not looked at.
    for (size_t i = 0; i < prefix.size(); ++i)
        if ((type[i] | 0x20) != prefix[i])
            return false;
    return true;
}

// A journal entry with the sums of the postings that carry its number. The sums are filled by
// checkPostings and read by checkEntries.
struct Entry
{
    // Zero-based row in the journal; findings report it plus one.
    qsizetype row;
    Grosze wn = 0;
    Grosze ma = 0;
    // Counts posting rows, including those with zero on both sides, so an entry whose postings are
    // all zero still counts as posted.
    qsizetype postings = 0;
};

// What was posted to one account over the whole table of postings.
struct Posted
{
    Grosze wn = 0;
    Grosze ma = 0;
    // Counts sides with an amount other than zero: a row that books both Wn and Ma on the same
    // account adds two.
    qsizetype sides = 0;
    // Zero-based; it orders the accounts missing from the trial balance and places their finding
    // at a row.
    qsizetype firstRow = -1;
    const char* firstField = nullptr; // the account field of the first posting
};

// One object serves one run, as the sums pile up in its members and finish moves the result away.
class Checker : public Collector
{
public:
    Checker(const Workspace& ws, const CheckOptions& options) : Collector(options, CellText::Windows1250), m_ws(ws) {}

    // The calls are ordered by what each needs from the earlier ones. The order of the findings
    // does not depend on it across sections or rows, since finish sorts them.
    CheckResult run()
    {
        checkHeader();
        checkJournal();
        checkPostings();
        checkEntries();
        checkTrialBalance();
        checkImportedAmounts();
        return finish();
    }

private:

    // The journal entry of a posting's number, or null. The postings of one entry usually follow
    // each other, so the last one found is tried before the hash map.
    const Entry* entryOf(std::string_view key)
    {
        // The cached pointer stays valid because m_entries does not grow after checkJournal. A
        // number that was not found leaves it null, so the next posting with that number is
        // searched for again.
        if (m_lastEntry && key == m_lastKey)
            return m_lastEntry;
        const auto it = m_entryIndex.find(key);
        m_lastKey = key;
        // The index holds positions in m_entries, not journal rows; the two differ once a row
        // without a number or with a repeated one has been passed over.
        m_lastEntry = it == m_entryIndex.end() ? nullptr : &m_entries[it->second];
        return m_lastEntry;
    }

    void checkHeader();
    void checkJournal();
    void checkPostings();
    void checkEntries();
    // The trial balance's rules.
    struct TrialBalance;
    void checkTrialBalance();
    std::unordered_map<std::string_view, qsizetype> checkRepeatedAccounts(const TrialBalance& tb);
    void checkPostedAccounts(const std::unordered_map<std::string_view, qsizetype>& listed);
    void checkBalances(const TrialBalance& tb);
    void checkTurnovers(const TrialBalance& tb);
    void checkTotals(const TrialBalance& tb);
    void checkImportedAmounts();

    const Workspace& m_ws;

    // An empty bound is not checked. Both stay empty when the period is reversed.
    std::optional<DateValue> m_from, m_to;
    // One entry for each distinct number, in the order of its first journal row.
    std::vector<Entry> m_entries;
    std::unordered_map<std::string_view, std::uint32_t> m_entryIndex;
    std::string_view m_lastKey;
    const Entry* m_lastEntry = nullptr;
    // Keyed by account code; amounts booked without a code gather under the empty key.
    std::unordered_map<std::string_view, Posted> m_posted;
};

void Checker::checkHeader()
{
    const auto from = m_ws.headerDate(u"DataOd");
    const auto to = m_ws.headerDate(u"DataDo");
    // With a reversed period no date could lie inside it, and every dated journal row would be
    // reported. Leaving both bounds empty keeps this to one finding. A period of a single day,
    // with equal dates, is accepted.
    if (from && to && *from > *to) {
        report("OKRES_ODWROTNY", Severity::Error, Section::Naglowek, 0, std::nullopt, "DataOd", [&] {
            return QStringLiteral("Początek okresu (DataOd) %1 jest późniejszy niż jego koniec (DataDo) %2; "
                                  "daty zapisów nie zostały porównane z okresem.")
                .arg(from->toString(Qt::ISODate), to->toString(Qt::ISODate));
        });
    } else {
        // Each bound is set separately, so a period with only one usable date is still checked on
        // that side.
        if (from && from->isValid())
            m_from = dateValueFromQDate(*from);
        if (to && to->isValid())
            m_to = dateValueFromQDate(*to);
    }

    checkEntity(*this, m_ws);
}

void Checker::checkJournal()
{
    const Cells dz{m_ws.dziennik()};
    const int nr = dz.col("NrZapisuDziennika");
    const int dataOp = dz.col("DataOperacji"), dataDow = dz.col("DataDowodu"), dataKs = dz.col("DataKsiegowania");
    const qsizetype rows = dz.t.rowCount();
    m_entries.reserve(static_cast<size_t>(rows));
    m_entryIndex.reserve(static_cast<size_t>(rows));
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view key = dz.str(r, nr);
        if (key.empty()) {
            report("DZIENNIK_BEZ_NUMERU", Severity::Error, Section::Dziennik, r + 1, std::nullopt,
                   "NrZapisuDziennika", [] { return QStringLiteral("Zapis w dzienniku nie ma numeru (NrZapisuDziennika)."); });
        } else {
            // The position is taken before the entry is appended, so it is the one the new entry
            // will get. For the numbers 1, 2, 1 the entries are rows 1 and 2; the third row is
            // reported as a repeat of row 1 and gets no entry, so checkEntries does not judge it.
            const auto [it, inserted] = m_entryIndex.try_emplace(key, static_cast<std::uint32_t>(m_entries.size()));
            if (inserted)
                m_entries.push_back({r});
            else
                report("DZIENNIK_NR_POWTORZONY", Severity::Error, Section::Dziennik, r + 1, key, "NrZapisuDziennika", [&] {
                    return QStringLiteral("Numer zapisu %1 występuje w dzienniku ponownie (pierwszy raz w wierszu %2); "
                                          "zapisy na kontach z tym numerem przypisano pierwszemu z nich.")
                        .arg(quoted(text(key)))
                        .arg(m_entries[it->second].row + 1);
                });
        }

        // An empty cell gives no date and so no finding about the period.
        const auto dated = [&](int c) { return dz.null(r, c) ? std::nullopt : std::optional(dz.t.date(r, c)); };
        // An unset bound is written as an ellipsis, as one known bound is enough for the finding.
        const auto period = [&] {
            return QStringLiteral("%1 – %2").arg(m_from ? formatDate(*m_from) : QStringLiteral("…"),
                                                 m_to ? formatDate(*m_to) : QStringLiteral("…"));
        };
        const auto entryKey = key.empty() ? std::nullopt : std::optional(key);
        const auto entryName = [&] { return key.empty() ? QStringLiteral("bez numeru") : quoted(text(key)); };
        // The bounds belong to the period: a date equal to DataOd or DataDo passes.
        if (const auto d = dated(dataKs); d && ((m_from && *d < *m_from) || (m_to && *d > *m_to)))
            report("DATA_KSIEGOWANIA_POZA_OKRESEM", Severity::Error, Section::Dziennik, r + 1, entryKey, "DataKsiegowania", [&] {
                return QStringLiteral("Data księgowania %1 zapisu %2 leży poza okresem %3.")
                    .arg(formatDate(*d), entryName(), period());
            });
        // The two checks below need only the end of the period, so a check that works without it
        // has to stand above this line.
        if (!m_to)
            continue;
        // Only a date after the end is reported; an operation or a document dated before the start
        // of the period passes.
        if (const auto d = dated(dataOp); d && *d > *m_to)
            report("DATA_OPERACJI_PO_OKRESIE", Severity::Warning, Section::Dziennik, r + 1, entryKey, "DataOperacji", [&] {
                return QStringLiteral("Data operacji %1 zapisu %2 jest późniejsza niż koniec okresu %3.")
                    .arg(formatDate(*d), entryName(), formatDate(*m_to));
            });
        if (const auto d = dated(dataDow); d && *d > *m_to)
            report("DATA_DOWODU_PO_OKRESIE", Severity::Warning, Section::Dziennik, r + 1, entryKey, "DataDowodu", [&] {
                return QStringLiteral("Data dowodu %1 zapisu %2 jest późniejsza niż koniec okresu %3.")
                    .arg(formatDate(*d), entryName(), formatDate(*m_to));
            });
    }
}

void Checker::checkPostings()
{
    const Cells kz{m_ws.kontoZapis()};
    const int nr = kz.col("NrZapisu");
    struct Side
    {
        const char* name; // "Wn" or "Ma"
        int account, amount, currencyAmount, currencyCode;
        const char* accountField;
        const char* amountField;
        const char* codeField;
    };
    // The order is fixed: index 0 is Wn and 1 is Ma, both in amounts and in the choice of the sum
    // below.
    const Side sides[] = {{"Wn", kz.col("KodKontaWinien"), kz.col("KwotaWinien"), kz.col("KwotaWinienWaluta"),
                           kz.col("KodWalutyWinien"), "KodKontaWinien", "KwotaWinienWaluta", "KodWalutyWinien"},
                          {"Ma", kz.col("KodKontaMa"), kz.col("KwotaMa"), kz.col("KwotaMaWaluta"),
                           kz.col("KodWalutyMa"), "KodKontaMa", "KwotaMaWaluta", "KodWalutyMa"}};
    QString domestic = m_ws.header(u"DomyslnyKodWaluty").trimmed();
    // Without a domestic currency in the header, postings marked PLN would be taken for foreign
    // ones.
    if (domestic.isEmpty())
        domestic = QStringLiteral("PLN");
    // Encoded as Windows-1250 to be compared with the cells' bytes directly. The array must
    // outlive domesticCode, which only points into it.
    const QByteArray domesticBytes = cp1250::encode(domestic);
    const std::string_view domesticCode(domesticBytes.constData(), static_cast<size_t>(domesticBytes.size()));

    const qsizetype rows = kz.t.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view key = kz.str(r, nr);
        const auto entryKey = key.empty() ? std::nullopt : std::optional(key);
        const auto entryName = [&] { return key.empty() ? QStringLiteral("bez numeru") : quoted(text(key)); };
        Grosze amounts[2] = {kz.gr(r, sides[0].amount), kz.gr(r, sides[1].amount)};

        if (key.empty()) {
            report("ZAPIS_BEZ_DZIENNIKA", Severity::Error, Section::KontoZapis, r + 1, std::nullopt, "NrZapisu", [&] {
                return QStringLiteral("Zapis na kontach (Wn %1, Ma %2) nie ma numeru zapisu dziennika (NrZapisu).")
                    .arg(formatGrosze(amounts[0]), formatGrosze(amounts[1]));
            });
        } else if (const Entry* found = entryOf(key); !found) {
            report("ZAPIS_BEZ_DZIENNIKA", Severity::Error, Section::KontoZapis, r + 1, entryKey, "NrZapisu", [&] {
                return QStringLiteral("Zapis na kontach (Wn %1, Ma %2) wskazuje numer zapisu %3, którego nie ma "
                                      "w dzienniku.")
                    .arg(formatGrosze(amounts[0]), formatGrosze(amounts[1]), entryName());
            });
        } else {
            // entryOf returns a pointer to const, so its distance from the start of m_entries
            // gives the index of the entry that can be changed.
            Entry& e = m_entries[static_cast<size_t>(found - m_entries.data())];
            addTo(e.wn, amounts[0]);
            addTo(e.ma, amounts[1]);
            ++e.postings;
        }

        for (int s = 0; s < 2; ++s) {
            const Side& side = sides[s];
            // A side with no amount is skipped, so the unused side of a one-sided posting does not
            // create an account with an empty code. Negative amounts are counted.
            if (amounts[s] != 0) {
                Posted& p = m_posted[kz.str(r, side.account)];
                addTo(s == 0 ? p.wn : p.ma, amounts[s]);
                // The first side booked on the account fixes the row and the field under which
                // checkPostedAccounts will report it.
                if (p.sides++ == 0) {
                    p.firstRow = r;
                    p.firstField = side.accountField;
                }
            }
            const Grosze currency = kz.gr(r, side.currencyAmount);
            const std::string_view code = kz.str(r, side.currencyCode);
            // Tested even when the side's main amount is zero: a currency amount cannot be read
            // without its code.
            if (currency != 0 && code.empty()) {
                report("WALUTA_BEZ_KODU", Severity::Warning, Section::KontoZapis, r + 1, entryKey, side.codeField, [&] {
                    return QStringLiteral("Zapis %1: kwota w walucie po stronie %2 (%3) %4 nie ma kodu waluty (%5).")
                        .arg(entryName(), QLatin1String(side.name), QLatin1String(side.amountField), formatGrosze(currency),
                             QLatin1String(side.codeField));
                });
            } else if (!code.empty() && code != domesticCode && currency == 0 && amounts[s] != 0) {
                // A foreign code needs its currency amount: EUR with 100.00 in the main amount and
                // nothing in the currency one is reported. The domestic code, or a side with no
                // main amount, is not.
                report("KOD_WALUTY_BEZ_KWOTY", Severity::Warning, Section::KontoZapis, r + 1, entryKey, side.codeField, [&] {
                    return QStringLiteral("Zapis %1: po stronie %2 podano kod waluty %3 (%4), ale nie kwotę w tej "
                                          "walucie (%5), przy kwocie w złotych %6.")
                        .arg(entryName(), QLatin1String(side.name), quoted(text(code)), QLatin1String(side.codeField),
                             QLatin1String(side.amountField), formatGrosze(amounts[s]));
                });
            }
        }
    }
}

void Checker::checkEntries()
{
    const Cells dz{m_ws.dziennik()};
    const int nr = dz.col("NrZapisuDziennika"), kwota = dz.col("DziennikKwotaOperacji");
    for (const Entry& e : m_entries) {
        const std::string_view key = dz.str(e.row, nr);
        const auto name = [&] { return quoted(text(key)); };
        const Grosze operation = dz.gr(e.row, kwota);
        // At most one finding per entry. Entries without postings come first, because their two
        // zero sums would pass as balanced. Wn 100.00 against Ma 90.00 is an error; 100.00 on both
        // sides against an operation amount of 120.00 is a warning.
        if (e.postings == 0) {
            report("ZAPIS_BEZ_KONT", Severity::Warning, Section::Dziennik, e.row + 1, key, "NrZapisuDziennika", [&] {
                return QStringLiteral("Zapis %1 w dzienniku (kwota operacji %2) nie ma żadnego zapisu na kontach.")
                    .arg(name(), formatGrosze(operation));
            });
        } else if (e.wn != e.ma) {
            report("ZAPIS_NIEZBILANSOWANY", Severity::Error, Section::Dziennik, e.row + 1, key, "DziennikKwotaOperacji", [&] {
                return QStringLiteral("Zapis %1 nie bilansuje się: suma Wn %2, suma Ma %3, różnica %4 "
                                      "(zapisów na kontach: %5).")
                    .arg(name(), formatGrosze(e.wn), formatGrosze(e.ma), formatGrosze(minus(e.wn, e.ma)))
                    .arg(e.postings);
            });
        } else if (e.wn != operation) {
            report("ZAPIS_KWOTA_OPERACJI", Severity::Warning, Section::Dziennik, e.row + 1, key, "DziennikKwotaOperacji", [&] {
                return QStringLiteral("Zapis %1: suma zapisów na kontach %2 (Wn = Ma) różni się od kwoty operacji "
                                      "w dzienniku %3 o %4.")
                    .arg(name(), formatGrosze(e.wn), formatGrosze(operation), formatGrosze(minus(e.wn, operation)));
            });
        }
    }
}

// The trial balance's columns, read by name once for its rules.
struct Checker::TrialBalance
{
    explicit TrialBalance(const Workspace& ws) : z{ws.zois()} {}
    // Must stay the first member: members are initialised in the order of declaration, and all the
    // others read z.
    const Cells z;
    const int kod = z.col("KodKonta"), typ = z.col("TypKonta");
    const int boWn = z.col("BilansOtwarciaWinien"), boMa = z.col("BilansOtwarciaMa");
    const int obWn = z.col("ObrotyWinien"), obMa = z.col("ObrotyMa");
    const int naWn = z.col("ObrotyWinienNarast"), naMa = z.col("ObrotyMaNarast");
    const int sWn = z.col("SaldoWinien"), sMa = z.col("SaldoMa");
    const qsizetype rows = z.t.rowCount();
};

void Checker::checkTrialBalance()
{
    const TrialBalance tb(m_ws);
    // The map returned by the inner call lives until the outer call ends, so passing it by
    // reference is enough.
    checkPostedAccounts(checkRepeatedAccounts(tb));
    checkBalances(tb);
    checkTurnovers(tb);
    checkTotals(tb);
}

// Each account's first row; a later row of the same account is said.
std::unordered_map<std::string_view, qsizetype> Checker::checkRepeatedAccounts(const TrialBalance& tb)
{
    std::unordered_map<std::string_view, qsizetype> listed;
    listed.reserve(static_cast<size_t>(tb.rows));
    for (qsizetype r = 0; r < tb.rows; ++r) {
        const std::string_view code = tb.z.str(r, tb.kod);
        // For a code already present nothing is stored, so "it" keeps pointing to the first row
        // and a third occurrence also refers to that one.
        const auto [it, inserted] = listed.try_emplace(code, r);
        // Rows without an account code are not taken for repeats of each other.
        if (!inserted && !code.empty())
            report("ZOIS_KONTO_POWTORZONE", Severity::Warning, Section::ZOiS, r + 1, code, "KodKonta", [&] {
                return QStringLiteral("Konto %1 występuje w zestawieniu obrotów i sald ponownie (pierwszy raz "
                                      "w wierszu %2).")
                    .arg(quoted(text(code)))
                    .arg(it->second + 1);
            });
    }
    return listed;
}

void Checker::checkPostedAccounts(const std::unordered_map<std::string_view, qsizetype>& listed)
{
    // Accounts posted to that the trial balance lacks, in the order of their first posting.
    std::vector<std::pair<std::string_view, const Posted*>> missing;
    // The pointers lead into m_posted, which must not be changed until the findings below are
    // written.
    for (const auto& [code, p] : m_posted)
        if (!listed.contains(code))
            missing.emplace_back(code, &p);
    std::sort(missing.begin(), missing.end(),
              [](const auto& a, const auto& b) { return a.second->firstRow < b.second->firstRow; });
    for (const auto& m : missing) {
        const Posted* p = m.second;
        // Postings without an account code get no key and a message of their own, as there is no
        // code to quote.
        const auto key = m.first.empty() ? std::nullopt : std::optional(m.first);
        report("KONTO_SPOZA_ZOIS", Severity::Error, Section::KontoZapis, p->firstRow + 1, key, p->firstField, [&] {
            return key ? QStringLiteral("Konto %1 (zapisy Wn %2, Ma %3; stron zapisów: %4) nie występuje "
                                        "w zestawieniu obrotów i sald (ZOiS).")
                             .arg(quoted(text(*key)), formatGrosze(p->wn), formatGrosze(p->ma))
                             .arg(p->sides)
                       : QStringLiteral("Zapisy na kontach bez kodu konta (Wn %1, Ma %2; stron zapisów: %3); takiego "
                                        "konta nie ma w zestawieniu obrotów i sald (ZOiS).")
                             .arg(formatGrosze(p->wn), formatGrosze(p->ma))
                             .arg(p->sides);
        });
    }

}

// Each balance follows from the opening balance and the cumulative turnovers, which are not below
// the period's.
void Checker::checkBalances(const TrialBalance& tb)
{
    const Cells& z = tb.z;
    qsizetype cumulativeWithOpening = 0;
    QString firstCumulative;
    for (qsizetype r = 0; r < tb.rows; ++r) {
        const std::string_view code = z.str(r, tb.kod);
        const QString name = quoted(text(code));
        const Grosze bw = z.gr(r, tb.boWn), bm = z.gr(r, tb.boMa), ow = z.gr(r, tb.obWn), om = z.gr(r, tb.obMa),
                     nw = z.gr(r, tb.naWn), nm = z.gr(r, tb.naMa), sw = z.gr(r, tb.sWn), sm = z.gr(r, tb.sMa);

        // Net amounts are compared, so an account with balances on both sides is handled too.
        // Opening Wn 100.00, cumulative Wn 50.00 and Ma 30.00 give 120.00. If the cumulative Wn
        // already holds the opening, it is 150.00 and this gives 220.00, while 150.00 - 30.00 =
        // 120.00 matches the balance: the convention handled below.
        const Grosze fromOpening = (bw + nw) - (bm + nm);
        if (fromOpening != sw - sm) {
            // Many programs count the opening balance into the cumulative turnovers; the balance
            // then follows from them alone, which is reported once for the whole table.
            if (nw - nm == sw - sm && (bw != 0 || bm != 0)) {
                // The first such account is kept as the example for the single finding made after
                // the loop.
                if (cumulativeWithOpening++ == 0)
                    firstCumulative = name;
            } else {
                report("ZOIS_SALDO", Severity::Error, Section::ZOiS, r + 1, code, "SaldoWinien", [&] {
                    return QStringLiteral("Saldo konta %1 nie wynika z bilansu otwarcia i obrotów: (BO Wn %2 + obroty "
                                          "narastająco Wn %3) − (BO Ma %4 + obroty narastająco Ma %5) = %6, a saldo "
                                          "Wn %7 − saldo Ma %8 = %9.")
                        .arg(name, formatGrosze(bw), formatGrosze(nw), formatGrosze(bm), formatGrosze(nm),
                             formatGrosze(fromOpening), formatGrosze(sw), formatGrosze(sm), formatGrosze(sw - sm));
                });
            }
        }
        const struct
        {
            const char* side;
            const char* field;
            Grosze period, cumulative;
        } turnovers[] = {{"Wn", "ObrotyWinienNarast", ow, nw}, {"Ma", "ObrotyMaNarast", om, nm}};
        // Equal amounts pass, and a side with a negative amount is not judged: 40.00 cumulative
        // against 50.00 in the period is reported, -10.00 against 50.00 is not.
        for (const auto& t : turnovers)
            if (t.period >= 0 && t.cumulative >= 0 && t.cumulative < t.period)
                report("ZOIS_NARASTAJACO", Severity::Warning, Section::ZOiS, r + 1, code, t.field, [&] {
                    return QStringLiteral("Konto %1: obroty narastająco %2 %3 są mniejsze niż obroty okresu %2 %4.")
                        .arg(name, QLatin1String(t.side), formatGrosze(t.cumulative), formatGrosze(t.period));
                });
    }
    // Row 0 marks a finding about the table as a whole.
    if (cumulativeWithOpening > 0)
        report("ZOIS_NARASTAJACO_Z_BO", Severity::Warning, Section::ZOiS, 0, std::nullopt, "ObrotyWinienNarast", [&] {
            return QStringLiteral("Obroty narastająco obejmują bilans otwarcia na kontach zestawienia w liczbie %1 "
                                  "(pierwsze: %2): saldo wynika z nich samych. Według opisu schematu saldo to bilans "
                                  "otwarcia powiększony o obroty narastająco - sprawdź, czy odbiorca pliku przyjmie tę "
                                  "konwencję.")
                .arg(cumulativeWithOpening)
                .arg(firstCumulative);
        });
}

// The period's turnovers of each account against the sums of its postings, or of the postings of
// the accounts its code begins ("201" over "201-1", "201-2").
void Checker::checkTurnovers(const TrialBalance& tb)
{
    const Cells& z = tb.z;
    // The posted accounts in code order with running sums, so that the postings of all accounts
    // under a prefix ("201" over "201-1", "201-2") add up in two searches.
    struct Run
    {
        std::string_view code;
        Grosze wn, ma; // sums up to and including this account
    };
    std::vector<Run> runs;
    runs.reserve(m_posted.size());
    for (const auto& [code, p] : m_posted)
        runs.push_back({code, p.wn, p.ma});
    // Sorting by code puts all the codes with a common beginning next to each other, which both
    // searches below rely on.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.code < b.code; });
    // Each account takes over the sum before it: 10.00 on "201-1", 20.00 on "201-2" and 5.00 on
    // "202" become 10.00, 30.00 and 35.00.
    for (size_t i = 1; i < runs.size(); ++i) {
        addTo(runs[i].wn, runs[i - 1].wn);
        addTo(runs[i].ma, runs[i - 1].ma);
    }
    // The sums of the first "end" accounts; with none there is no element to read, hence the
    // zeros.
    const auto sumsBelow = [&](size_t end) {
        return end == 0 ? std::pair<Grosze, Grosze>{0, 0}
                        : std::pair<Grosze, Grosze>{runs[end - 1].wn, runs[end - 1].ma};
    };
    for (qsizetype r = 0; r < tb.rows; ++r) {
        const std::string_view code = z.str(r, tb.kod);
        if (code.empty())
            continue;
        const QString name = quoted(text(code));
        const Grosze ow = z.gr(r, tb.obWn), om = z.gr(r, tb.obMa);
        Grosze pw = 0, pm = 0;
        qsizetype accounts = 0;
        bool own = false;
        // An account with postings of its own is compared with those alone; postings on longer
        // codes beginning with it are not added.
        if (const auto it = m_posted.find(code); it != m_posted.end()) {
            pw = it->second.wn;
            pm = it->second.ma;
            own = true;
        } else {
            const auto lo = std::lower_bound(runs.begin(), runs.end(), code,
                                             [](const Run& a, std::string_view c) { return a.code < c; });
            // From lo on, the codes that begin with this one stand before the others, as
            // partition_point requires. With the sums above, "201" gets lo 0 and hi 2, so Wn is
            // 30.00 less 0 from two accounts.
            const auto hi = std::partition_point(lo, runs.end(), [&](const Run& a) { return a.code.starts_with(code); });
            const auto a = sumsBelow(static_cast<size_t>(lo - runs.begin()));
            const auto b = sumsBelow(static_cast<size_t>(hi - runs.begin()));
            pw = minus(b.first, a.first);
            pm = minus(b.second, a.second);
            accounts = hi - lo;
        }
        // An account with no turnover and no postings compares zero with zero and passes in
        // silence.
        if (pw != ow || pm != om)
            report("ZOIS_OBROTY_ZAPISY", Severity::Warning, Section::ZOiS, r + 1, code, "ObrotyWinien", [&] {
                const QString head = QStringLiteral("Obroty okresu konta %1 w zestawieniu (Wn %2, Ma %3) ")
                                         .arg(name, formatGrosze(ow), formatGrosze(om));
                if (own)
                    return head + QStringLiteral("różnią się od sumy zapisów na tym koncie (Wn %1, Ma %2).")
                                           .arg(formatGrosze(pw), formatGrosze(pm));
                if (accounts > 0)
                    return head + QStringLiteral("różnią się od sumy zapisów na kontach zaczynających się od "
                                                      "%1 (kont: %2; Wn %3, Ma %4).")
                                           .arg(name)
                                           .arg(accounts)
                                           .arg(formatGrosze(pw), formatGrosze(pm));
                return head + QStringLiteral("nie mają pokrycia w zapisach: na koncie ani na kontach "
                                                  "zaczynających się od jego kodu nie ma zapisów.");
            });
    }
}

// The trial balance adds up: its opening balances, turnovers and balances on both sides, the
// off-balance accounts aside.
void Checker::checkTotals(const TrialBalance& tb)
{
    const Cells& z = tb.z;
    Grosze totals[6] = {}; // opening Wn, Ma; turnovers Wn, Ma; balances Wn, Ma
    qsizetype offBalance = 0;
    for (qsizetype r = 0; r < tb.rows; ++r) {
        // The same rows are left out of all six totals, and their number is given in the message.
        if (offBalanceType(z.str(r, tb.typ))) {
            ++offBalance;
            continue;
        }
        const Grosze values[6] = {z.gr(r, tb.boWn), z.gr(r, tb.boMa), z.gr(r, tb.obWn),
                                  z.gr(r, tb.obMa), z.gr(r, tb.sWn),  z.gr(r, tb.sMa)};
        for (int i = 0; i < 6; ++i)
            addTo(totals[i], values[i]);
    }
    // An empty table has equal zero totals, so there is nothing to report and no text to prepare.
    if (tb.rows == 0)
        return;
    // Added to each finding about the totals, as the sums take every row and do not tell a summary
    // account from its parts.
    const QString twice = QStringLiteral(" Jeśli zestawienie podaje kilka poziomów tego samego konta (syntetykę i jej "
                                         "analityki), kwoty są w tych sumach liczone wielokrotnie i różnica może "
                                         "z tego wynikać.");
    const QString skipped =
        offBalance > 0 ? QStringLiteral(" Konta pozabilansowe (%1) pominięto.").arg(offBalance) : QString();
    const struct
    {
        const char* code;
        const char* what;
        const char* field;
        // Position of the Wn total; the matching Ma total is the next one, so 2 stands for
        // totals[2] and totals[3].
        int index;
    } sums[] = {{"ZOIS_SUMA_BO", "bilansu otwarcia", "BilansOtwarciaWinien", 0},
                {"ZOIS_SUMA_OBROTOW", "obrotów okresu", "ObrotyWinien", 2},
                {"ZOIS_SUMA_SALD", "sald", "SaldoWinien", 4}};
    for (const auto& s : sums) {
        const Grosze wn = totals[s.index], ma = totals[s.index + 1];
        if (wn != ma)
            report(s.code, Severity::Warning, Section::ZOiS, 0, std::nullopt, s.field, [&] {
                return QStringLiteral("Suma %1 po stronie Wn %2 nie równa się sumie po stronie Ma %3 (różnica %4).")
                           .arg(QString::fromUtf8(s.what), formatGrosze(wn), formatGrosze(ma), formatGrosze(minus(wn, ma))) +
                       twice + skipped;
            });
    }
}

void Checker::checkImportedAmounts()
{
    // Problems noted in the three tables while their values were read become findings under the
    // section paired with each table.
    for (const auto& [section, mapping] : kLedgerSections)
        checkValueProblems(*this, m_ws.ledger(mapping), section);
}

} // namespace

CheckResult checkBooks(const Workspace& ws, const CheckOptions& options)
{
    // Each document has its own rule set: its tables, its links and its dictionaries differ.
    if (&ws.document() == &jpkKrPd())
        return checkPdBooks(ws, options);
    // The Checker is a temporary, so each call starts with empty sums and its own result.
    return Checker(ws, options).run();
}

} // namespace tabulo::checks
