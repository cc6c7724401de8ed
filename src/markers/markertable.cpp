/*
 * Settles which markers each ZOiS account takes into the written file, from two sources in the
 * workspace: the marker table pd.markers and the books' own ZOiS cells. A row that
 * markersOverBooks returns is used in place of the cells. applyMarkers merges a given table,
 * proposeMissingMarkers fills the gaps, applyMarkerTable copies rows into the cells, and
 * settleMarkers runs the last two before it checks for unconfirmed rows, so applyMarkers has to
 * come first. reviewedMarkers builds a separate table from the same sources and leaves the
 * workspace unchanged.
 */
#include "markertable.h"

#include "schema/pdschemafacts.h"

#include "core/error.h"
#include "core/markerfile.h"
#include "core/prompter.h"
#include "core/workspace.h"

#include <QSet>
#include <algorithm>

namespace tabulo::markers {

namespace {

constexpr const char* kAccount = "S_1";
constexpr const char* kName = "S_2";
// The order matters: Columns::markers, the pointer arrays in booksMarkers, markersText and
// applyMarkerTable, and the bare indexes further down count on 0 = S_12_1, 1 = S_12_2, 2 = S_12_3,
// 3 = S_3. Reordering the names alone would still compile but put values into the wrong columns.
constexpr const char* kMarkerFields[] = {"S_12_1", "S_12_2", "S_12_3", "S_3"};
constexpr const char* kClosingDebit = "S_10";
constexpr const char* kClosingCredit = "S_11";

// The reasons of markers the accountant has already decided.
const QString kFromTable = QStringLiteral("zatwierdzone");
const QString kFromBooks = QStringLiteral("znaczniki z ksiąg");

// The ZOiS columns the markers touch.
struct Columns
{
    // Looks the columns up by name once, so the row loops work with plain indexes. The indexes
    // hold only for the table z they came from.
    explicit Columns(const LedgerTable& z)
        : account(requiredField(z, kAccount)), name(requiredField(z, kName)), debit(requiredField(z, kClosingDebit)),
          credit(requiredField(z, kClosingCredit))
    {
        for (size_t i = 0; i < std::size(kMarkerFields); ++i)
            markers[i] = requiredField(z, kMarkerFields[i]);
    }
    int account, name, debit, credit;
    int markers[std::size(kMarkerFields)];
};

// Each account's first row of ZOiS, in the table's order.
std::vector<std::pair<QString, qsizetype>> firstRows(const LedgerTable& z, const Columns& c)
{
    // Codes are compared trimmed and empty ones skipped: rows "201", "", "201 ", "401" give
    // ("201", 0) and ("401", 3). The row index is kept because the name, balances and markers are
    // read from that first row only.
    std::vector<std::pair<QString, qsizetype>> out;
    QSet<QString> seen;
    for (qsizetype r = 0; r < z.rowCount(); ++r) {
        const QString code = z.string(r, c.account).trimmed();
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        out.emplace_back(code, r);
    }
    return out;
}

// The books' own markers of a row; nothing when its S_12_1 is empty.
std::optional<AccountMarkers> booksMarkers(const LedgerTable& z, const Columns& c, qsizetype row)
{
    AccountMarkers m;
    QString* cells[] = {&m.s12_1, &m.s12_2, &m.s12_3, &m.s3};
    for (size_t i = 0; i < std::size(cells); ++i)
        *cells[i] = z.string(row, c.markers[i]).trimmed();
    // S_12_1 alone decides: a row with S_12_2 or S_12_3 filled but no S_12_1 counts as having no
    // markers and can still get a proposal.
    if (m.s12_1.isEmpty())
        return std::nullopt;
    m.name = z.string(row, c.name).trimmed();
    m.reason = kFromBooks;
    m.line = static_cast<int>(row) + 1;
    return m;
}

MarkerDecision decisionOf(const AccountMarkers& m)
{
    // The initialiser is positional, so it has to follow the field order of MarkerDecision;
    // swapped strings would go unnoticed by the compiler.
    return {m.s12_1, m.s12_2, m.s12_3, m.s3, m.confirmed};
}

// The decisions the proposals build on: the table's rows, else the books' own markers.
QHash<QString, MarkerDecision> decisions(const Workspace& pd, const LedgerTable& z, const Columns& c,
                                         const std::vector<std::pair<QString, qsizetype>>& rows)
{
    QHash<QString, MarkerDecision> out;
    for (const QString& account : pd.markers.order)
        if (const AccountMarkers* m = pd.markers.find(account))
            out.insert(account, decisionOf(*m));
    // Runs after the table's rows on purpose: insert replaces an existing entry, so where
    // markersOverBooks returns nothing and the cells hold an S_12_1, the books' decision is the
    // one that stays.
    for (const auto& [code, row] : rows)
        if (!markersOverBooks(pd.markers, code))
            if (const std::optional<AccountMarkers> m = booksMarkers(z, c, row))
                out.insert(code, decisionOf(*m));
    return out;
}

bool markersRequired(const Workspace& pd, int variant)
{
    const SectionSpec& s = *pd.document().section(MappingTable::ZOiS);
    // Variant 0 means that the header gave no usable number; testing it first keeps it from
    // reaching rowName.
    return variant != 0 && schema::schemaRequiresChild(pd.document(), s.rowName(variant), kMarkerFields[0]);
}

// "S_12_1 "RPBIII", S_12_3 "PD4"": the markers of a row that are set.
QString markersText(const AccountMarkers& m)
{
    QStringList parts;
    const QString* values[] = {&m.s12_1, &m.s12_2, &m.s12_3};
    // Only the three S_12 markers are shown. S_3 names the parent account and is left out of the
    // text, hence the loop over values and not over kMarkerFields.
    for (size_t i = 0; i < std::size(values); ++i)
        if (!values[i]->isEmpty())
            parts << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(kMarkerFields[i]), *values[i]);
    return parts.isEmpty() ? QStringLiteral("brak znacznika") : parts.join(QStringLiteral(", "));
}

} // namespace

int zoisVariant(const Workspace& pd)
{
    const SectionSpec& s = *pd.document().section(MappingTable::ZOiS);
    const HeaderFieldSpec* h = pd.document().headerByElement(QString::fromLatin1(s.rowVariant));
    if (!h)
        return 0;
    const QString text = pd.header(*h).trimmed();
    bool ok = false;
    // An empty box falls back to the field's initial value. Text that is no number, or a number
    // outside minimum to maximum, gives 0, which callers treat as no variant.
    const int n = (text.isEmpty() ? QString::fromUtf8(h->initial) : text).toInt(&ok);
    return ok && n >= h->minimum && n <= h->maximum ? n : 0;
}

std::vector<MarkerAccount> zoisAccounts(const Workspace& pd)
{
    const LedgerTable& z = pd.ledger(MappingTable::ZOiS);
    const Columns c(z);
    std::vector<MarkerAccount> out;
    for (const auto& [code, row] : firstRows(z, c)) {
        MarkerAccount a;
        a.code = code;
        a.name = z.string(row, c.name).trimmed();
        // The parent the file will name: the marker table's, else the books' own.
        const AccountMarkers* decided = markersOverBooks(pd.markers, code);
        a.parent = decided && !decided->s3.isEmpty() ? decided->s3 : z.string(row, c.markers[3]).trimmed();
        // The balance is debit minus credit in cents: 100.00 against 30.00 gives 10000 - 3000 =
        // 7000, and a larger credit gives a negative number. When both cells are null it stays
        // unset, which keeps an unknown balance apart from a computed zero.
        if (!z.isNull(row, c.debit) || !z.isNull(row, c.credit))
            a.balance = AmountSum{z.amount(row, c.debit).cents()} - z.amount(row, c.credit).cents();
        out.push_back(std::move(a));
    }
    return out;
}

MarkersApplied applyMarkers(Workspace& pd, const MarkerTable& markers)
{
    MarkersApplied out;
    const LedgerTable& z = pd.ledger(MappingTable::ZOiS);
    QSet<QString> inZois;
    for (const auto& [code, row] : firstRows(z, Columns(z)))
        inZois.insert(code);
    for (const QString& account : markers.order) {
        const AccountMarkers* m = markers.find(account);
        if (!m)
            continue;
        // The row is stored before the ZOiS check, so accounts reported as unknown are kept in the
        // table too. With three rows, one of them unknown and one known but unconfirmed, accounts
        // is 2 and unknown and proposals have one entry each.
        pd.markers.put(account, *m);
        if (!inZois.contains(account)) {
            out.unknown.append(account);
            continue;
        }
        ++out.accounts;
        if (!m->confirmed)
            out.proposals.append(account);
    }
    if (!markers.order.isEmpty())
        pd.markersModified = true;
    return out;
}

QStringList proposeMissingMarkers(Workspace& pd)
{
    const int variant = zoisVariant(pd);
    if (!markersRequired(pd, variant))
        return {};
    const LedgerTable& z = pd.ledger(MappingTable::ZOiS);
    const Columns c(z);
    const auto rows = firstRows(z, c);
    std::vector<qsizetype> missing;
    // An account is missing only when neither source decides it, so an unconfirmed row returned by
    // markersOverBooks is not proposed again here.
    for (const auto& [code, row] : rows)
        if (!markersOverBooks(pd.markers, code) && !booksMarkers(z, c, row))
            missing.push_back(row);
    if (missing.empty())
        return {};
    const std::vector<MarkerAccount> accounts = zoisAccounts(pd);
    // The proposals are computed in full before the first put below, so an exception thrown here
    // leaves the marker table as it was.
    const std::vector<MarkerProposal> proposals = proposeMarkers(accounts, variant, decisions(pd, z, c, rows));
    // Points into proposals, which must stay alive and unchanged while the map is used.
    QHash<QString, const MarkerProposal*> byAccount;
    for (const MarkerProposal& p : proposals)
        byAccount.insert(p.account, &p);
    QStringList out;
    for (const qsizetype row : missing) {
        const QString code = z.string(row, c.account).trimmed();
        const MarkerProposal* p = byAccount.value(code);
        if (!p)
            continue;
        // The books' own S_12_2, S_12_3 and S_3 stay where the proposal has nothing to say.
        const auto cell = [&](int i) { return z.string(row, c.markers[i]).trimmed(); };
        // The new row has to carry the books' values as well, because applyMarkerTable later
        // writes all four cells and nulls those whose value is empty. Without the fallback, a
        // proposal with only S_12_1 would wipe an S_12_3 the books already had.
        AccountMarkers m;
        m.s12_1 = p->s12_1;
        m.s12_2 = p->s12_2.isEmpty() ? cell(1) : p->s12_2;
        m.s12_3 = p->s12_3.isEmpty() ? cell(2) : p->s12_3;
        m.s3 = cell(3);
        m.confirmed = false;
        m.name = z.string(row, c.name).trimmed();
        m.reason = p->reason;
        m.line = static_cast<int>(row) + 1;
        pd.markers.put(code, m);
        out.append(code);
    }
    pd.markersModified = true;
    return out;
}

void applyMarkerTable(Workspace& pd)
{
    if (pd.markers.order.isEmpty())
        return;
    LedgerTable& z = pd.ledger(MappingTable::ZOiS);
    const Columns c(z);
    // Goes over every row and not firstRows, so an account that appears in rows 4 and 9 gets the
    // same markers in both.
    for (qsizetype r = 0; r < z.rowCount(); ++r) {
        const AccountMarkers* m = markersOverBooks(pd.markers, z.string(r, c.account).trimmed());
        if (!m)
            continue;
        const QString* values[] = {&m->s12_1, &m->s12_2, &m->s12_3, &m->s3};
        for (size_t i = 0; i < std::size(values); ++i) {
            if (values[i]->isEmpty())
                z.setNull(r, c.markers[i]);
            else
                z.setString(r, c.markers[i], *values[i]);
        }
    }
}

bool settleMarkers(Workspace& pd, Prompter& prompter, bool acceptProposals)
{
    try {
        proposeMissingMarkers(pd);
    } catch (const TabuloError& e) {
        prompter.message(e.message());
        return false;
    }
    // Comes before the confirmation check, so the cells already hold the proposed markers even
    // when false is returned below.
    applyMarkerTable(pd);

    const LedgerTable& z = pd.ledger(MappingTable::ZOiS);
    const Columns c(z);
    QStringList unconfirmed;
    for (const auto& [code, row] : firstRows(z, c)) {
        // An account without a table row passes, since its markers, if it has any, are the books'
        // own. Table rows for accounts outside ZOiS are not looked at and cannot block the file.
        const AccountMarkers* m = pd.markers.find(code);
        if (!m || m->confirmed)
            continue;
        const QString reason = m->reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m->reason);
        if (acceptProposals)
            prompter.message(QStringLiteral("Uwaga: konto \"%1\" (wiersz %2 ZOiS) ma niezatwierdzone znaczniki: %3%4 - "
                                            "zapisano propozycję")
                                 .arg(code)
                                 .arg(row + 1)
                                 .arg(markersText(*m), reason));
        else
            unconfirmed.append(QStringLiteral("- konto \"%1\" (wiersz %2 ZOiS): %3%4")
                                   .arg(code)
                                   .arg(row + 1)
                                   .arg(markersText(*m), reason));
    }
    // With acceptProposals the list is still empty here, because those accounts were only warned
    // about.
    if (unconfirmed.isEmpty())
        return true;
    const int variant = zoisVariant(pd);
    const QString variantText =
        variant == 0 ? QString()
                     : QStringLiteral(", wariant %1 (%2)")
                           .arg(variant)
                           .arg(pd.document().section(MappingTable::ZOiS)->rowName(variant));
    prompter.message(
        QStringLiteral("Znaczniki kont nie są zatwierdzone (kont: %1%2) - plik JPK_KR_PD nie został utworzony. "
                       "Zatwierdź je w tabeli znaczników kont albo w pliku --znaczniki (stan: zatwierdzony); "
                       "--yes-errors zapisuje propozycje:\n")
            .arg(unconfirmed.size())
            .arg(variantText) +
        unconfirmed.join(u'\n'));
    return false;
}

MarkerTable reviewedMarkers(const Workspace& pd, int variant)
{
    const LedgerTable& z = pd.ledger(MappingTable::ZOiS);
    const Columns c(z);
    const auto rows = firstRows(z, c);
    QHash<QString, MarkerDecision> decided = decisions(pd, z, c, rows);
    // Only confirmed decisions stand; the table's proposals are proposed afresh.
    for (auto it = decided.begin(); it != decided.end();)
        it = it->confirmed ? std::next(it) : decided.erase(it);
    const std::vector<MarkerProposal> proposals = proposeMarkers(zoisAccounts(pd), variant, decided);
    QHash<QString, const MarkerProposal*> byAccount;
    for (const MarkerProposal& p : proposals)
        byAccount.insert(p.account, &p);

    MarkerTable out;
    for (const auto& [code, row] : rows) {
        const QString name = z.string(row, c.name).trimmed();
        // An unconfirmed row returned here skips the books' cells as well as the confirmed branch
        // and goes straight to the fresh proposal.
        const AccountMarkers* own = markersOverBooks(pd.markers, code);
        if (own && own->confirmed) {
            AccountMarkers m = *own;
            m.name = name;
            m.reason = kFromTable;
            out.put(code, m);
        } else if (const std::optional<AccountMarkers> books = own ? std::nullopt : booksMarkers(z, c, row)) {
            out.put(code, *books);
        } else if (const MarkerProposal* p = byAccount.value(code)) {
            AccountMarkers m;
            m.s12_1 = p->s12_1;
            m.s12_2 = p->s12_2;
            m.s12_3 = p->s12_3;
            m.s3 = p->s3;
            m.confirmed = false;
            m.name = name;
            m.reason = p->reason;
            out.put(code, m);
        }
    }
    // Besides accounts outside ZOiS, this keeps a ZOiS account whose unconfirmed row got no fresh
    // proposal. Running last, it cannot replace a row chosen above, and the leftovers follow the
    // ZOiS accounts in the table's order.
    for (const QString& account : pd.markers.order)
        if (!out.find(account))
            if (const AccountMarkers* m = pd.markers.find(account))
                out.put(account, *m);
    return out;
}

} // namespace tabulo::markers
