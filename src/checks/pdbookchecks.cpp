// The book checks of JPK_KR_PD: one-sided posting lines joined to their entries, counterparties,
// the trial balance with its parent accounts and account markers, the fiscal and tax years.

#include "checksinternal.h"

#include "core/documentstructure.h"
#include "core/markerfile.h"
#include "core/workspace.h"

#include <QDate>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tabulo::checks::internal {

namespace {

// The variant for entities applying IFRS: its markers are free text, not yet required.
constexpr int kIfrsVariant = 8;
// The marker of accounts no dictionary value fits, and the mark of the off-balance tax markers.
constexpr std::string_view kOther = "INNE";
// Looked for anywhere inside an S_12_3 marker, case-sensitively, so a marker counts as off-balance
// as soon as it contains this text.
constexpr std::string_view kOffBalance = "_PB";

// Pairs each ledger table with the section its findings are filed under; checkImportedAmounts
// walks this list and skips the tables the document has no section for.
constexpr std::pair<MappingTable, Section> kSections[] = {{MappingTable::KON, Section::Kontrahent},
                                                          {MappingTable::ZOiS, Section::ZOiS},
                                                          {MappingTable::DZ, Section::Dziennik},
                                                          {MappingTable::KZ, Section::KontoZapis}};

// The markers of a cell: its words parted by blanks, commas or semicolons.
std::vector<std::string_view> markers(std::string_view cell)
{
    // The results are views into the cell, not copies, so they are valid only as long as its
    // bytes. "A1; B2,,C3" gives A1, B2 and C3; a cell that is empty or holds nothing but
    // separators gives an empty list.
    std::vector<std::string_view> out;
    size_t i = 0;
    // The cast matters where char is signed: a byte from 0x80 up, such as part of a Polish letter,
    // would be negative there and pass for a blank. Control characters count as blanks too.
    const auto separator = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ';'; };
    while (i < cell.size()) {
        while (i < cell.size() && separator(cell[i]))
            ++i;
        const size_t start = i;
        while (i < cell.size() && !separator(cell[i]))
            ++i;
        // Trailing separators leave start at the end of the cell; this test keeps them from adding
        // an empty marker.
        if (i > start)
            out.push_back(cell.substr(start, i - start));
    }
    return out;
}

QString isoDate(const QDate& d) { return d.toString(Qt::ISODate); }

// What the posting lines add up to for one journal entry: checkJournal creates it, checkLines
// fills in the sums and checkEntries compares them with the entry's own amount.
struct JournalEntry
{
    // Counted from 0, as the table is; findings add 1.
    qsizetype row;
    Grosze wn = 0;
    Grosze ma = 0;
    // Tells an entry without any line from one whose lines add up to zero.
    qsizetype lines = 0;
};

// The postings of one account code, gathered straight from the lines whether or not the trial
// balance lists that account.
struct AccountLines
{
    Grosze wn = 0;
    Grosze ma = 0;
    qsizetype lines = 0;
    // Counted from 0, and -1 until the first line is added; places the finding and orders the
    // accounts missing from the trial balance.
    qsizetype firstRow = -1;
};

// One run of the checks over one workspace. The steps hand their results on through the members:
// the counterparty codes, the journal entries with their index, and the sums per account. The keys
// kept there are views of cell bytes rather than copies, so the ledger tables must stay unchanged
// while the checker lives. The inherited Collector counts and lists what the steps report.
class PdChecker : public Collector
{
public:
    // Both the workspace and the options are held by reference and must outlive the checker. The
    // document's encoding is passed to Collector so that text() decodes cell bytes the right way
    // for messages.
    PdChecker(const Workspace& ws, const CheckOptions& options)
        : Collector(options, ws.document().textUtf8 ? CellText::Utf8 : CellText::Windows1250), m_ws(ws),
          m_doc(ws.document())
    {
    }

    CheckResult run()
    {
        // The order of the middle steps is fixed: checkJournal looks codes up in the set of
        // checkCounterparties, checkLines adds to the entries of checkJournal, and checkEntries
        // and checkTrialBalance read the finished sums. The header and import checks depend on
        // none of them. Meant to be called once per object, since a second run would add to the
        // same sums and counts.
        checkHeader();
        checkCounterparties();
        checkJournal();
        checkLines();
        checkEntries();
        checkTrialBalance();
        checkImportedAmounts();
        return finish();
    }

private:
    [[nodiscard]] const LedgerTable& table(MappingTable t) const { return m_ws.ledger(t); }
    [[nodiscard]] const HeaderFieldSpec* header(const char* element) const
    {
        return m_doc.headerByElement(QString::fromLatin1(element));
    }
    // Gives no value for an element the document does not define, an empty one and an invalid date
    // alike, so callers need a single test before comparing.
    [[nodiscard]] std::optional<QDate> headerDate(const char* element) const
    {
        const HeaderFieldSpec* h = header(element);
        const auto d = h ? m_ws.headerDate(*h) : std::nullopt;
        return d && d->isValid() ? d : std::nullopt;
    }
    // A date of the header, or when empty that of the element it takes its value from.
    [[nodiscard]] std::optional<QDate> headerDateOrTaken(const char* element) const
    {
        if (const auto d = headerDate(element))
            return d;
        const HeaderFieldSpec* h = header(element);
        // Goes one step only: if the element the value is taken from is empty too, the result is
        // empty and the comparison that needed it is skipped.
        return h && *h->emptyTakes ? headerDate(h->emptyTakes) : std::nullopt;
    }
    [[nodiscard]] bool headerPresent(const HeaderFieldSpec& h) const
    {
        // A date that cannot be read as a valid one counts as absent here, so its pair partner is
        // then reported as standing alone.
        if (h.type == FieldType::Date) {
            const auto d = m_ws.headerDate(h);
            return d && d->isValid();
        }
        return !m_ws.header(h).trimmed().isEmpty();
    }
    // The number of the form variant, taken from the header; 8 lifts the rule that every account
    // has an S_12_1 marker.
    [[nodiscard]] int variant() const;

    void checkHeader();
    void checkCounterparties();
    void checkJournal();
    void checkLines();
    void checkEntries();
    // The trial balance's rules.
    struct TrialBalance;
    void checkTrialBalance();
    void checkRepeatedAccounts(const TrialBalance& tb);
    void checkMarkers(const TrialBalance& tb);
    std::vector<qsizetype> parentLinks(const TrialBalance& tb);
    void checkTurnovers(const TrialBalance& tb, std::vector<qsizetype> parent);
    void checkPostedAccounts(const TrialBalance& tb);
    void checkImportedAmounts();

    // The journal entry of a line's number, or null. The lines of one entry usually follow each
    // other, so the last one found is tried before the hash map.
    JournalEntry* entryOf(std::string_view key)
    {
        // A null result is not a hit here, so a repeated unknown number goes to the hash map
        // again; the answer is the same.
        if (m_lastEntry && key == m_lastKey)
            return m_lastEntry;
        const auto it = m_entryIndex.find(key);
        m_lastKey = key;
        // The pointer goes into m_entries, so nothing may be added to that vector once lines are
        // being looked up. checkJournal has filled it completely by then.
        m_lastEntry = it == m_entryIndex.end() ? nullptr : &m_entries[it->second];
        return m_lastEntry;
    }

    const Workspace& m_ws;
    const DocumentSpec& m_doc;
    // The T_1 codes of the counterparty list, against which the journal's D_3 is looked up.
    std::unordered_set<std::string_view> m_counterparties;
    std::vector<JournalEntry> m_entries;
    // From entry number to position in m_entries. A position stays right while the vector is still
    // growing, which a pointer would not.
    std::unordered_map<std::string_view, std::uint32_t> m_entryIndex;
    std::string_view m_lastKey;
    JournalEntry* m_lastEntry = nullptr;
    // Sums per account code of Z_3, the empty code included; the trial balance is compared with
    // these.
    std::unordered_map<std::string_view, AccountLines> m_posted;
};

// An empty header value falls back to the initial value of the field. The result is 0 when the
// document has no variant field or the text is no number, and checkMarkers then treats the markers
// as required.
int PdChecker::variant() const
{
    for (const HeaderFieldSpec& h : m_doc.header)
        if (h.role == HeaderRole::Variant) {
            const QString text = m_ws.header(h).trimmed();
            return (text.isEmpty() ? QString::fromUtf8(h.initial) : text).toInt();
        }
    return 0;
}

void PdChecker::checkHeader()
{
    // Values given in pairs: both or neither.
    for (const HeaderFieldSpec& h : m_doc.header) {
        // The pairing is followed from the field that names a partner, and the finding falls on
        // the value given, not on the missing one. A pair in which both fields name each other
        // still gives one finding, as only one of them can be present alone.
        const HeaderFieldSpec* other = *h.pairedWith ? header(h.pairedWith) : nullptr;
        if (other && headerPresent(h) && !headerPresent(*other))
            report("NAGLOWEK_BEZ_PARY", Severity::Error, Section::Naglowek, 0, std::nullopt, h.element, [&] {
                return QStringLiteral("Podano %1 bez %2: należy podać obie wartości albo żadnej.")
                    .arg(QLatin1String(h.element), QLatin1String(other->element));
            });
    }

    // The three date ranges go through one loop; what is the Polish genitive that completes the
    // sentence of the message.
    const struct
    {
        const char* code;
        const char* from;
        const char* to;
        const char* what;
    } ranges[] = {{"OKRES_ODWROTNY", "DataOd", "DataDo", "okresu"},
                  {"ROK_OBROTOWY_ODWROTNY", "RokDataOd", "RokDataDo", "roku obrotowego"},
                  {"ROK_PODATKOWY_ODWROTNY", "RokPdDataOd", "RokPdDataDo", "roku podatkowego"}};
    for (const auto& range : ranges) {
        const auto from = headerDate(range.from), to = headerDate(range.to);
        // A range with a missing or unreadable end is passed over, and one that starts and ends on
        // the same day is in order.
        if (from && to && *from > *to)
            report(range.code, Severity::Error, Section::Naglowek, 0, std::nullopt, range.from, [&] {
                return QStringLiteral("Początek %1 (%2) %3 jest późniejszy niż jego koniec (%4) %5.")
                    .arg(QString::fromUtf8(range.what), QLatin1String(range.from), isoDate(*from),
                         QLatin1String(range.to), isoDate(*to));
            });
    }
    // The period lies inside the fiscal year (whose empty ends take the period's); a reversed one
    // is said above.
    const auto from = headerDate("DataOd"), to = headerDate("DataDo");
    // An empty end of the fiscal year falls back to the element it takes its value from. For a
    // year given as January to December, a period from December to January leaves it at both ends,
    // yet gives one finding, placed on DataOd because the start is tested first.
    const auto yearFrom = headerDateOrTaken("RokDataOd"), yearTo = headerDateOrTaken("RokDataDo");
    if (from && to && yearFrom && yearTo && *from <= *to && *yearFrom <= *yearTo &&
        (*from < *yearFrom || *to > *yearTo))
        report("OKRES_POZA_ROKIEM", Severity::Error, Section::Naglowek, 0, std::nullopt,
               *from < *yearFrom ? "DataOd" : "DataDo", [&] {
                   return QStringLiteral("Okres pliku %1 – %2 (DataOd – DataDo) wykracza poza rok obrotowy %3 – %4 "
                                         "(RokDataOd – RokDataDo).")
                       .arg(isoDate(*from), isoDate(*to), isoDate(*yearFrom), isoDate(*yearTo));
               });

    checkEntity(*this, m_ws);
}

// Fills m_counterparties for checkJournal and checks the tax identifiers of Polish counterparties
// along the way. A row without a country code is treated as Polish, and its message says the code
// is missing.
void PdChecker::checkCounterparties()
{
    const Cells k{table(MappingTable::KON)};
    const int id = k.col("T_1"), country = k.col("T_2"), tax = k.col("T_3");
    const qsizetype rows = k.t.rowCount();
    m_counterparties.reserve(static_cast<size_t>(rows));
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view code = k.str(r, id);
        // Added before any row is skipped, so that foreign counterparties and those without a tax
        // number are still found from the journal.
        m_counterparties.insert(code);
        const std::string_view land = k.str(r, country);
        const QString given = text(k.str(r, tax));
        if (given.isEmpty() || !(land.empty() || land == "PL"))
            continue;
        // A Polish identifier is a NIP, written with or without the country prefix, blanks and dashes.
        QString nip = given;
        // Works on a copy, so the message can quote the identifier as written: "PL 100-000-00-06"
        // is checked as 1000000006. Blanks and dashes go first so that a prefix behind a blank is
        // still seen at the start.
        nip.remove(u' ').remove(u'-');
        if (nip.startsWith(u"PL", Qt::CaseInsensitive))
            nip.remove(0, 2);
        const auto key = code.empty() ? std::nullopt : std::optional(code);
        const QString whose = land.empty() ? QStringLiteral("kontrahenta %1 (bez kodu kraju w T_2)").arg(quoted(text(code)))
                                           : QStringLiteral("kontrahenta %1 (PL)").arg(quoted(text(code)));
        // Must come before the check digit, whose computation reads nine characters as digits
        // without testing them. The two findings therefore exclude each other.
        if (nip.size() != 10 || !allDigits(nip)) {
            report("KONTRAHENT_NIP_FORMAT", Severity::Error, Section::Kontrahent, r + 1, key, "T_3", [&] {
                return QStringLiteral("Identyfikator podatkowy %1 (T_3) %2 nie jest numerem NIP: nie składa się "
                                      "z 10 cyfr.")
                    .arg(quoted(given), whose);
            });
        } else if (!nipDigitsValid(nip)) {
            report("KONTRAHENT_NIP_CYFRA_KONTROLNA", Severity::Error, Section::Kontrahent, r + 1, key, "T_3", [&] {
                // The weighted sum modulo 11 is the expected last digit: 100000000 gives 6. For
                // 100001000 it is 6 + 4 = 10, which no single digit can be, so the message says
                // that no valid check digit exists.
                const int check = nipCheck(nip);
                return check == 10 ? QStringLiteral("NIP %1 (T_3) %2 jest błędny: dla pierwszych dziewięciu cyfr %3 "
                                                    "nie istnieje poprawna cyfra kontrolna.")
                                         .arg(quoted(given), whose, nip.left(9))
                                   : QStringLiteral("NIP %1 (T_3) %2 ma błędną cyfrę kontrolną %3; dla cyfr %4 "
                                                    "powinna nią być %5.")
                                         .arg(quoted(given), whose, nip.right(1), nip.left(9))
                                         .arg(check);
            });
        }
    }
}

// Builds the list of entries and the index by number that the posting lines are joined to, and
// looks up the counterparty of each entry. The document must have a KZ section, since that section
// names the journal field holding the number.
void PdChecker::checkJournal()
{
    const SectionSpec* lines = m_doc.section(MappingTable::KZ);
    const Cells dz{table(MappingTable::DZ)};
    const int nr = dz.col(lines->parentKey), counterparty = dz.col("D_3");
    const qsizetype rows = dz.t.rowCount();
    m_entries.reserve(static_cast<size_t>(rows));
    m_entryIndex.reserve(static_cast<size_t>(rows));
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view key = dz.str(r, nr);
        // An entry without a number gets no JournalEntry: no line could be joined to it, so
        // checkEntries does not see it either.
        if (key.empty()) {
            report("DZIENNIK_BEZ_NUMERU", Severity::Error, Section::Dziennik, r + 1, std::nullopt, lines->parentKey,
                   [&] { return QStringLiteral("Zapis w dzienniku nie ma numeru (%1).").arg(QLatin1String(lines->parentKey)); });
        } else {
            // The size before the push is the position the new entry will get. For a number
            // already present try_emplace changes nothing, so the first entry keeps the lines and
            // the later row is only reported.
            const auto [it, inserted] = m_entryIndex.try_emplace(key, static_cast<std::uint32_t>(m_entries.size()));
            if (inserted)
                m_entries.push_back({r});
            else
                report("DZIENNIK_NR_POWTORZONY", Severity::Error, Section::Dziennik, r + 1, key, lines->parentKey, [&] {
                    return QStringLiteral("Numer zapisu %1 (%2) występuje w dzienniku ponownie (pierwszy raz w wierszu "
                                          "%3); linie zapisu z tym numerem przypisano pierwszemu z nich.")
                        .arg(quoted(text(key)), QLatin1String(lines->parentKey))
                        .arg(m_entries[it->second].row + 1);
                });
        }
        // Runs for repeated and unnumbered rows as well. An empty D_3 means no counterparty and is
        // not looked up.
        const std::string_view who = dz.str(r, counterparty);
        if (!who.empty() && !m_counterparties.contains(who))
            report("KONTRAHENT_SPOZA_LISTY", Severity::Error, Section::Dziennik, r + 1,
                   key.empty() ? std::nullopt : std::optional(key), "D_3", [&] {
                       return QStringLiteral("Zapis %1 wskazuje kontrahenta %2 (D_3), którego nie ma na liście "
                                             "kontrahentów (T_1).")
                           .arg(key.empty() ? QStringLiteral("bez numeru") : quoted(text(key)), quoted(text(who)));
                   });
    }
}

// Adds each posting line to two sums: that of its journal entry, found by number, and that of its
// account. The first serves checkEntries, the second the trial balance.
void PdChecker::checkLines()
{
    const SectionSpec* spec = m_doc.section(MappingTable::KZ);
    const Cells kz{table(MappingTable::KZ)};
    // The number has one field name in the lines (joinField) and another in the journal
    // (parentKey); the two cells are compared as trimmed bytes.
    const int nr = kz.col(spec->joinField), account = kz.col("Z_3"), wn = kz.col("Z_4"), ma = kz.col("Z_7");
    const qsizetype rows = kz.t.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view key = kz.str(r, nr);
        const Grosze amountWn = kz.gr(r, wn), amountMa = kz.gr(r, ma);
        if (key.empty()) {
            report("ZAPIS_BEZ_DZIENNIKA", Severity::Error, Section::KontoZapis, r + 1, std::nullopt, spec->joinField, [&] {
                return QStringLiteral("Linia zapisu (Wn %1, Ma %2) nie ma numeru zapisu dziennika (%3).")
                    .arg(formatGrosze(amountWn), formatGrosze(amountMa), QLatin1String(spec->joinField));
            });
        } else if (JournalEntry* e = entryOf(key); !e) {
            report("ZAPIS_BEZ_DZIENNIKA", Severity::Error, Section::KontoZapis, r + 1, key, spec->joinField, [&] {
                return QStringLiteral("Linia zapisu (Wn %1, Ma %2) wskazuje numer zapisu %3 (%4), którego nie ma "
                                      "w dzienniku.")
                    .arg(formatGrosze(amountWn), formatGrosze(amountMa), quoted(text(key)),
                         QLatin1String(spec->joinField));
            });
        } else {
            // Wn and Ma are summed apart, since a line may carry just one of them; an empty cell
            // adds 0.
            addTo(e->wn, amountWn);
            addTo(e->ma, amountMa);
            ++e->lines;
        }
        // Done for lines without a journal entry too: the turnovers of an account cover what was
        // posted to it, whether or not the entry was found. Lines with an empty Z_3 gather under
        // the empty code.
        AccountLines& p = m_posted[kz.str(r, account)];
        addTo(p.wn, amountWn);
        addTo(p.ma, amountMa);
        if (p.lines++ == 0)
            p.firstRow = r;
    }
}

// Holds the finished sums against the journal. The three tests form a chain, so an entry gets at
// most one finding: no lines at all, then Wn against Ma, then their common sum against D_11.
void PdChecker::checkEntries()
{
    const Cells dz{table(MappingTable::DZ)};
    const int nr = dz.col(m_doc.section(MappingTable::KZ)->parentKey), amount = dz.col("D_11");
    for (const JournalEntry& e : m_entries) {
        const std::string_view key = dz.str(e.row, nr);
        const auto name = [&] { return quoted(text(key)); };
        const Grosze operation = dz.gr(e.row, amount);
        // Without this case an entry with no lines would have 0 on both sides and pass as
        // balanced.
        if (e.lines == 0) {
            report("ZAPIS_BEZ_KONT", Severity::Error, Section::Dziennik, e.row + 1, key, "D_1", [&] {
                return QStringLiteral("Zapis %1 w dzienniku (kwota operacji %2) nie ma żadnej linii zapisu na kontach; "
                                      "każdy zapis dziennika musi mieć co najmniej jedną.")
                    .arg(name(), formatGrosze(operation));
            });
        } else if (e.wn != e.ma) {
            // With Wn 100,00 and Ma 90,00 the difference shown is 10,00; a negative one means that
            // Ma is the larger. D_11 is not compared here, as there is no single sum to hold it
            // against.
            report("ZAPIS_NIEZBILANSOWANY", Severity::Error, Section::Dziennik, e.row + 1, key, "D_11", [&] {
                return QStringLiteral("Zapis %1 nie bilansuje się: suma Z_4 (Wn) %2, suma Z_7 (Ma) %3, różnica %4 "
                                      "(linii zapisu: %5).")
                    .arg(name(), formatGrosze(e.wn), formatGrosze(e.ma), formatGrosze(minus(e.wn, e.ma)))
                    .arg(e.lines);
            });
        } else if (e.wn != operation) {
            // A warning only, because the entry itself balances and just the amount stated for the
            // operation differs.
            report("ZAPIS_KWOTA_OPERACJI", Severity::Warning, Section::Dziennik, e.row + 1, key, "D_11", [&] {
                return QStringLiteral("Zapis %1: suma linii zapisu %2 (Wn = Ma) różni się od kwoty operacji (D_11) %3 "
                                      "o %4.")
                    .arg(name(), formatGrosze(e.wn), formatGrosze(operation), formatGrosze(minus(e.wn, operation)));
            });
        }
    }
}

// The trial balance as its rules read it: each account's first row, and the configuration's
// marker table over the books' own cells.
struct PdChecker::TrialBalance
{
    // Decides the markers first and then finds the first rows, so that the rules can read both
    // without caring where a marker came from. The result is not changed by the rules that share
    // it.
    explicit TrialBalance(const PdChecker& c) : z{c.table(MappingTable::ZOiS)}
    {
        rows = z.t.rowCount();
        // The configuration's marker table gives its accounts' markers in place of the books' cells.
        if (!c.m_ws.markers.order.isEmpty())
            for (qsizetype r = 0; r < rows; ++r) {
                // Keyed by account code, so all rows of a repeated account share one decision; the
                // workspace's table is not asked again for a code already decided.
                const std::string_view code = z.str(r, s1);
                if (decided.contains(code))
                    continue;
                if (const AccountMarkers* m = markersOverBooks(c.m_ws.markers, c.text(code)))
                    decided.emplace(code,
                                    Decided{m->s12_1.toStdString(), m->s12_3.toStdString(), m->s3.toStdString(), m});
            }
        // Each account's first row; a later row of the same account is a fault of its own.
        listed.reserve(static_cast<size_t>(rows));
        // try_emplace succeeds only for the first row of a code, and its result is kept as the
        // flag. As every row passes here, blank codes included, listed.at() finds the code of any
        // row later on.
        first.assign(static_cast<size_t>(rows), false);
        for (qsizetype r = 0; r < rows; ++r)
            first[static_cast<size_t>(r)] = listed.try_emplace(z.str(r, s1), r).second;
    }

    // The marker table's values as byte strings, so that they can be compared with cell views; row
    // leads back to the source for the confirmation and the reason.
    struct Decided
    {
        std::string mark, markPd, parent;
        const AccountMarkers* row;
    };
    [[nodiscard]] const Decided* decidedOf(qsizetype r) const
    {
        // Spares the lookup for books without a marker table, where every cell counts as it
        // stands.
        if (decided.empty())
            return nullptr;
        const auto it = decided.find(z.str(r, s1));
        return it == decided.end() ? nullptr : &it->second;
    }
    // A decision replaces the cell even when its own marker is empty, so an account decided
    // without a marker is reported as having none. The view points into this object or into the
    // table.
    [[nodiscard]] std::string_view markOf(qsizetype r) const
    {
        const Decided* d = decidedOf(r);
        return d ? std::string_view(d->mark) : z.str(r, mark);
    }
    [[nodiscard]] std::string_view markPdOf(qsizetype r) const
    {
        const Decided* d = decidedOf(r);
        return d ? std::string_view(d->markPd) : z.str(r, markPd);
    }

    // Must stay ahead of the column numbers: members are initialised in the order they are
    // declared, and the numbers are read through z.
    const Cells z;
    const int s1 = z.col("S_1"), s3 = z.col("S_3"), s6 = z.col("S_6"), s7 = z.col("S_7");
    const int mark = z.col("S_12_1"), markPd = z.col("S_12_3");
    qsizetype rows = 0;
    std::unordered_map<std::string_view, Decided> decided;
    std::unordered_map<std::string_view, qsizetype> listed; // each account's first row
    std::vector<bool> first;                                // the row is its account's first
};

// Builds the shared view once and passes it to each rule. The parent links are needed before the
// turnovers, which add the postings up along them.
void PdChecker::checkTrialBalance()
{
    const TrialBalance tb(*this);
    checkRepeatedAccounts(tb);
    checkMarkers(tb);
    checkTurnovers(tb, parentLinks(tb));
    checkPostedAccounts(tb);
}

void PdChecker::checkRepeatedAccounts(const TrialBalance& tb)
{
    for (qsizetype r = 0; r < tb.rows; ++r) {
        const std::string_view code = tb.z.str(r, tb.s1);
        // Rows without a code are not repeats of one another, although they share the empty key in
        // listed.
        if (tb.first[static_cast<size_t>(r)] || code.empty())
            continue;
        const qsizetype f = tb.listed.at(code);
        report("ZOIS_KONTO_POWTORZONE", Severity::Error, Section::ZOiS, r + 1, code, "S_1", [&] {
            return QStringLiteral("Konto %1 (S_1) występuje w zestawieniu obrotów i sald ponownie (pierwszy raz "
                                  "w wierszu %2).")
                .arg(quoted(text(code)))
                .arg(f + 1);
        });
    }
}

void PdChecker::checkMarkers(const TrialBalance& tb)
{
    // The IFRS variant drops the rules on S_12_1 and those that depend on it; the limit of one
    // S_12_3 and the call for confirmation hold in every variant.
    const int variantNumber = variant();
    const bool markersRequired = variantNumber != kIfrsVariant;
    qsizetype others = 0;
    QStringList firstOthers;
    for (qsizetype r = 0; r < tb.rows; ++r) {
        const std::string_view code = tb.z.str(r, tb.s1);
        const QString name = quoted(text(code));
        // The first row of this account, which is the row itself unless the account is repeated.
        const qsizetype f = tb.listed.at(code);
        const bool inserted = tb.first[static_cast<size_t>(r)];

        // The markers: one S_12_1 (outside the IFRS variant), at most one S_12_3, an off-balance
        // tax marker only beside INNE; an account listed twice keeps the markers of its first row.
        const std::vector<std::string_view> own = markers(tb.markOf(r)), pd = markers(tb.markPdOf(r));
        const auto joined = [&](const std::vector<std::string_view>& m) {
            QStringList s;
            for (const std::string_view v : m)
                s << quoted(text(v));
            return s.join(QStringLiteral(", "));
        };
        if (markersRequired) {
            if (own.empty()) {
                report("ZNACZNIK_BRAK", Severity::Error, Section::ZOiS, r + 1, code, "S_12_1", [&] {
                    return QStringLiteral("Konto %1 nie ma znacznika S_12_1; w wariancie ZOiS%2 każde konto ma dokładnie "
                                          "jeden znacznik ze słownika wariantu.")
                        .arg(name)
                        .arg(variantNumber);
                });
            } else if (own.size() > 1) {
                report("ZNACZNIK_WIELE", Severity::Error, Section::ZOiS, r + 1, code, "S_12_1", [&] {
                    return QStringLiteral("Konto %1 ma w S_12_1 kilka znaczników (%2); dozwolony jest dokładnie jeden.")
                        .arg(name, joined(own));
                });
            } else if (!inserted && tb.markOf(f) != tb.markOf(r) && !tb.markOf(f).empty()) {
                // Compares a later row with the first one and keeps quiet where that has no
                // marker, as its absence was already reported there. Accounts with a decision
                // never get here, since their rows share one marker.
                report("ZNACZNIK_WIELE", Severity::Error, Section::ZOiS, r + 1, code, "S_12_1", [&] {
                    return QStringLiteral("Konto %1 ma tu znacznik S_12_1 %2, a w wierszu %3 znacznik %4; konto ma "
                                          "dokładnie jeden.")
                        .arg(name, quoted(text(tb.markOf(r))))
                        .arg(f + 1)
                        .arg(quoted(text(tb.markOf(f))));
                });
            }
        }
        if (pd.size() > 1) {
            report("ZNACZNIK_PD_WIELE", Severity::Error, Section::ZOiS, r + 1, code, "S_12_3", [&] {
                return QStringLiteral("Konto %1 ma w S_12_3 kilka znaczników (%2); dozwolony jest co najwyżej jeden.")
                    .arg(name, joined(pd));
            });
        } else if (!inserted && pd.size() == 1 && !tb.markPdOf(f).empty() && tb.markPdOf(f) != pd.front()) {
            report("ZNACZNIK_PD_WIELE", Severity::Error, Section::ZOiS, r + 1, code, "S_12_3", [&] {
                return QStringLiteral("Konto %1 ma tu znacznik S_12_3 %2, a w wierszu %3 znacznik %4; konto ma co "
                                      "najwyżej jeden.")
                    .arg(name, quoted(text(pd.front())))
                    .arg(f + 1)
                    .arg(quoted(text(tb.markPdOf(f))));
            });
        }
        // A proposal is no decision: the file waits for the accountant's.
        if (const TrialBalance::Decided* d = tb.decidedOf(r); d && !d->row->confirmed && inserted)
            report("ZNACZNIK_NIEZATWIERDZONY", Severity::Error, Section::ZOiS, r + 1, code, "S_12_1", [&] {
                // Lists the proposed values that are not empty, and the reason if there is one, so
                // that the message shows what is to be confirmed.
                QStringList given;
                for (const auto& [field, value] : {std::pair{"S_12_1", &d->row->s12_1}, std::pair{"S_12_2", &d->row->s12_2},
                                                   std::pair{"S_12_3", &d->row->s12_3}})
                    if (!value->isEmpty())
                        given << QStringLiteral("%1 %2").arg(QLatin1StringView(field), quoted(*value));
                return QStringLiteral("Znaczniki konta %1 są tylko propozycją (%2%3); zatwierdź je w tabeli znaczników "
                                      "kont.")
                    .arg(name, given.isEmpty() ? QStringLiteral("brak znacznika") : given.join(QStringLiteral(", ")),
                         d->row->reason.isEmpty() ? QString() : QStringLiteral(": ") + d->row->reason);
            });
        // The rules below need exactly one S_12_1 to compare with; none or several has been
        // reported above.
        if (!markersRequired || own.size() != 1)
            continue;
        const bool offBalance =
            std::any_of(pd.begin(), pd.end(), [](std::string_view v) { return v.find(kOffBalance) != v.npos; });
        // One off-balance marker among several is enough, and the message then shows all of them.
        if (offBalance && own.front() != kOther)
            report("ZNACZNIK_PB_BEZ_INNE", Severity::Error, Section::ZOiS, r + 1, code, "S_12_3", [&] {
                return QStringLiteral("Konto %1 ma pozabilansowy znacznik S_12_3 %2 przy znaczniku S_12_1 %3; konta "
                                      "pozabilansowe mają w S_12_1 znacznik INNE.")
                    .arg(name, joined(pd), quoted(text(own.front())));
            });
        // INNE beside an off-balance marker is the rule, not an exception.
        if (own.front() == kOther && !offBalance && inserted && others++ < 5)
            firstOthers << name;
    }
    // One warning for the whole table instead of one per account, hence row 0 and no key. With
    // seven such accounts it gives the number 7 and names five.
    if (others > 0)
        report("ZNACZNIK_INNE", Severity::Warning, Section::ZOiS, 0, std::nullopt, "S_12_1", [&] {
            return QStringLiteral("Znacznik INNE (S_12_1) mają konta w liczbie %1 (pierwsze: %2). INNE stosuje się "
                                  "tylko w wyjątkowych przypadkach: sprawdź, czy słownik wariantu ZOiS%3 nie ma dla "
                                  "nich właściwego znacznika.")
                .arg(others)
                .arg(firstOthers.join(QStringLiteral(", ")))
                .arg(variantNumber);
        });
}

// The parent accounts (S_3, or derived from S_1 when empty) along which the postings of accounts
// add up into their parents; a parent the trial balance lacks is said.
std::vector<qsizetype> PdChecker::parentLinks(const TrialBalance& tb)
{
    const qsizetype rows = tb.rows;
    // One link per row: the row of the parent account, or -1 for none.
    std::vector<qsizetype> parent(static_cast<size_t>(rows), -1);
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view code = tb.z.str(r, tb.s1);
        const TrialBalance::Decided* d = tb.decidedOf(r);
        // A decision on the account replaces the S_3 cell; if its parent is empty, the code is
        // derived from S_1 just as for an empty cell.
        const std::string_view given = d ? std::string_view(d->parent) : tb.z.str(r, tb.s3);
        const std::string_view up = given.empty() ? derivedParentCode(code) : given;
        // An account that is its own parent is a top one. Dropping it here also keeps a row from
        // being added to itself in checkTurnovers.
        if (up == code || code.empty())
            continue;
        if (const auto it = tb.listed.find(up); it != tb.listed.end()) {
            // A repeated row gets no link, so it adds nothing to the parent and is not counted
            // among the accounts below it. A parent that is not listed is still reported for it.
            if (tb.first[static_cast<size_t>(r)])
                parent[static_cast<size_t>(r)] = it->second;
        } else {
            report("KONTO_NADRZEDNE_SPOZA_ZOIS", Severity::Warning, Section::ZOiS, r + 1, code, "S_3", [&] {
                return QStringLiteral("Konto nadrzędne %1 (S_3%2) konta %3 nie występuje w zestawieniu obrotów i sald "
                                      "(S_1).")
                    .arg(quoted(text(up)),
                         given.empty() ? QStringLiteral(", wyprowadzone z kodu konta, bo S_3 jest puste") : QString(),
                         quoted(text(code)));
            });
        }
    }
    return parent;
}

// The period's turnovers of each account (S_6, S_7) against the sums of its postings and of the
// accounts below it.
void PdChecker::checkTurnovers(const TrialBalance& tb, std::vector<qsizetype> parent)
{
    // Takes the links as a copy of its own, because a cycle among them is cut by changing one.
    const qsizetype rows = tb.rows;
    // Depths along the parent links, a cycle cut where it closes; then the sums of each account's
    // postings and those of the accounts below it, deepest first.
    std::vector<int> depth(static_cast<size_t>(rows), -1); // -1 not yet, -2 on the current path
    std::vector<qsizetype> path;
    int maxDepth = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        qsizetype x = r;
        // Climbs from the row until it meets the top, a row of known depth or a row of this same
        // climb. Each row is put on the path once, so long chains cost no repeated work and no
        // recursion.
        while (x >= 0 && depth[static_cast<size_t>(x)] == -1) {
            depth[static_cast<size_t>(x)] = -2;
            path.push_back(x);
            x = parent[static_cast<size_t>(x)];
        }
        // A row still marked -2 means the climb came back to itself. With links 0 to 1, 1 to 2 and
        // 2 to 0, the climb from 0 ends at 2, whose link is cut: 2 becomes the top with depth 0, 1
        // gets depth 1 and 0 gets depth 2. Without the cut the depths would rest on one another
        // and postings could be added around the circle.
        if (x >= 0 && depth[static_cast<size_t>(x)] == -2)
            parent[static_cast<size_t>(path.back())] = -1;
        // Taken from the upper end down, so the parent's depth is known when the row below asks
        // for it.
        while (!path.empty()) {
            const auto y = static_cast<size_t>(path.back());
            path.pop_back();
            depth[y] = parent[y] < 0 ? 0 : depth[static_cast<size_t>(parent[y])] + 1;
            maxDepth = std::max(maxDepth, depth[y]);
        }
    }
    // A counting sort by depth. One slot more than there are depths lets the counts be stored
    // shifted by one, which turns the running totals into start positions.
    std::vector<qsizetype> byDepth(static_cast<size_t>(maxDepth) + 2, 0);
    for (const int d : depth)
        ++byDepth[static_cast<size_t>(d) + 1];
    // Depths 0, 1, 1, 2 give the counts 0, 1, 2, 1 and the totals 0, 1, 3, 4: depth 0 starts at
    // position 0, depth 1 at 1 and depth 2 at 3.
    for (size_t i = 1; i < byDepth.size(); ++i)
        byDepth[i] += byDepth[i - 1];
    std::vector<qsizetype> order(static_cast<size_t>(rows));
    // Puts each row at the next free position of its depth, which then moves on by one; rows of
    // equal depth keep their table order.
    for (qsizetype r = 0; r < rows; ++r)
        order[static_cast<size_t>(byDepth[static_cast<size_t>(depth[static_cast<size_t>(r)])]++)] = r;

    struct Sum
    {
        Grosze wn = 0, ma = 0;
        // Includes indirect ones, such as the accounts below a child; also chooses the wording of
        // the message.
        qsizetype below = 0; // accounts below it
    };
    std::vector<Sum> sums(static_cast<size_t>(rows));
    // Starts with an account's own postings, given to its first row alone. An account nobody
    // posted to starts at 0 and is expected to show turnovers of 0 unless accounts below it have
    // some.
    for (qsizetype r = 0; r < rows; ++r)
        if (const auto it = m_posted.find(tb.z.str(r, tb.s1)); it != m_posted.end() && tb.first[static_cast<size_t>(r)])
            sums[static_cast<size_t>(r)] = {it->second.wn, it->second.ma, 0};
    // Deepest first, so a sum is complete before it is passed up; the other way round, amounts
    // from two levels below would never reach the top. With 100,00 posted to an account itself and
    // 250,00 and 50,00 to its two children, it ends with 400,00 and below = 2.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const qsizetype p = parent[static_cast<size_t>(*it)];
        if (p < 0)
            continue;
        Sum& to = sums[static_cast<size_t>(p)];
        const Sum& from = sums[static_cast<size_t>(*it)];
        addTo(to.wn, from.wn);
        addTo(to.ma, from.ma);
        to.below += from.below + 1;
    }
    for (qsizetype r = 0; r < rows; ++r) {
        const std::string_view code = tb.z.str(r, tb.s1);
        if (code.empty() || !tb.first[static_cast<size_t>(r)])
            continue;
        const Sum& s = sums[static_cast<size_t>(r)];
        const Grosze wn = tb.z.gr(r, tb.s6), ma = tb.z.gr(r, tb.s7);
        // Compared exactly, to the grosz and without tolerance; an empty S_6 or S_7 counts as 0.
        if (s.wn == wn && s.ma == ma)
            continue;
        // When both sides differ the finding is placed on S_6; the message gives both amounts in
        // any case.
        report("ZOIS_OBROTY_ZAPISY", Severity::Error, Section::ZOiS, r + 1, code, wn != s.wn ? "S_6" : "S_7", [&] {
            const QString head = QStringLiteral("Obroty okresu konta %1 w zestawieniu (S_6 Wn %2, S_7 Ma %3) ")
                                     .arg(quoted(text(code)), formatGrosze(wn), formatGrosze(ma));
            if (s.below == 0)
                return head + QStringLiteral("różnią się od sumy linii zapisu na tym koncie (Z_4 %1, Z_7 %2).")
                                  .arg(formatGrosze(s.wn), formatGrosze(s.ma));
            return head + QStringLiteral("różnią się od sumy linii zapisu na tym koncie i kontach mu podległych "
                                         "według S_3 (kont: %1; Z_4 %2, Z_7 %3).")
                              .arg(s.below)
                              .arg(formatGrosze(s.wn), formatGrosze(s.ma));
        });
    }

}

// The reverse of the turnover check, which starts from the trial balance and so cannot see
// accounts absent from it.
void PdChecker::checkPostedAccounts(const TrialBalance& tb)
{
    // Accounts posted to that the trial balance lacks, in the order of their first line.
    std::vector<std::pair<std::string_view, const AccountLines*>> missing;
    // The pointers into m_posted stay valid because the map is no longer changed at this stage.
    for (const auto& [code, p] : m_posted)
        if (!tb.listed.contains(code))
            missing.emplace_back(code, &p);
    // The hash map has no useful order. Sorting by first line makes the output repeatable and
    // decides which accounts are listed when the limit per code is reached. No two accounts tie,
    // as a line belongs to a single account.
    std::sort(missing.begin(), missing.end(),
              [](const auto& a, const auto& b) { return a.second->firstRow < b.second->firstRow; });
    for (const auto& [code, p] : missing) {
        // Lines without an account give a finding with no key and a wording of their own.
        const auto key = code.empty() ? std::nullopt : std::optional(code);
        report("KONTO_SPOZA_ZOIS", Severity::Error, Section::KontoZapis, p->firstRow + 1, key, "Z_3", [&] {
            return key ? QStringLiteral("Konto %1 (Z_3; linie Wn %2, Ma %3; linii: %4) nie występuje w zestawieniu "
                                        "obrotów i sald (S_1).")
                             .arg(quoted(text(*key)), formatGrosze(p->wn), formatGrosze(p->ma))
                             .arg(p->lines)
                       : QStringLiteral("Linie zapisu bez konta (Z_3; Wn %1, Ma %2; linii: %3); takiego konta nie ma "
                                        "w zestawieniu obrotów i sald (S_1).")
                             .arg(formatGrosze(p->wn), formatGrosze(p->ma))
                             .arg(p->lines);
        });
    }
}

void PdChecker::checkImportedAmounts()
{
    // Asks the document for the section before fetching the table, so tables outside this document
    // are left alone.
    for (const auto& [mapping, section] : kSections)
        if (m_doc.section(mapping))
            checkValueProblems(*this, table(mapping), section);
}

} // namespace

CheckResult checkPdBooks(const Workspace& ws, const CheckOptions& options)
{
    // A new checker for each call, so no sums or counts carry over between runs; the result is
    // returned by value and outlives it.
    return PdChecker(ws, options).run();
}

} // namespace tabulo::checks::internal
