/*
 * Checks books of the JPK_KR_PD layout, whose fields go by codes such as S_12_1 or Z_7, in the
 * same way as the older layout: consistent books are filled in, one fault is seeded, and the
 * findings of checkBooks are compared with the expected ones. The cases cover entries, the trial
 * balance, account markers, identifiers and the periods in the header. Markers can come from the
 * books' cells or from the workspace's marker table, and the cases test how the two work together.
 * Two more tests look at the output formats and the listing limit.
 */
#include "pdbooksfixture.h"
#include "faultcases.h"

#include "checks/bookchecks.h"
#include "checks/findingsformat.h"
#include "core/markerfile.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::checks;
using namespace tabulo::checkstest;

namespace {

// Short names for the tables the seeds change most. Counterparties are reached by their mapping
// table key.
LedgerTable& zois(Workspace& ws) { return ws.zois(); }
LedgerTable& kontrahent(Workspace& ws) { return ws.ledger(MappingTable::KON); }
// Makes the cell null, which is how a case expresses a missing value.
void clear(LedgerTable& t, qsizetype row, const char* field) { t.setNull(row, col(t, field)); }

// A row of the configuration's marker table.
void decide(Workspace& ws, const char* account, const char* s12_1, const char* s12_3 = "", bool confirmed = true,
            const char* reason = "")
{
    // Stored under the account number, apart from the trial balance rows, so a case can give an
    // account markers here that differ from its cells. A row counts as confirmed unless the case
    // says otherwise.
    AccountMarkers m;
    m.s12_1 = QString::fromUtf8(s12_1);
    m.s12_3 = QString::fromUtf8(s12_3);
    m.confirmed = confirmed;
    m.reason = QString::fromUtf8(reason);
    ws.markers.put(QString::fromUtf8(account), m);
}

// Rows of the fixture: ZOiS 130 (1), 201 (2), 201-1 (3), 201-2 (4), 700 (5), 990 (6); Dziennik
// DZ/1 (1), DZ/2 (2); lines 1-5, the Ma line of 700 fourth; Kontrahent K1, K2, K3.
const std::vector<FaultCase>& pdFaultCases()
{
    // As the row list above counts from 1 and the seeds from 0, the first case changes row 3 to
    // reach the fourth line, the Ma line of account 700. With 1 229,99 in place of 1 230,00 the
    // entry is off by 0,01 and so is the turnover of 700, which gives two findings.
    static const std::vector<FaultCase> cases = {
        // Entries and their lines.
        {"unbalanced entry",
         [](Workspace& ws) { setF(ws.kontoZapis(), 3, "Z_7", 1229.99); },
         {{"ZAPIS_NIEZBILANSOWANY", E, DZ, 1, "DZ/1"}, {"ZOIS_OBROTY_ZAPISY", E, ZOIS, 5, "700"}},
         "różnica 0,01"},
        {"line of an entry the journal lacks",
         [](Workspace& ws) { addLine(ws, "DZ/9", "130", true, 0); },
         {{"ZAPIS_BEZ_DZIENNIKA", E, KZ, 6, "DZ/9"}},
         "„DZ/9”"},
        {"line without an entry number",
         [](Workspace& ws) { addLine(ws, {}, "130", true, 0); },
         {{"ZAPIS_BEZ_DZIENNIKA", E, KZ, 6, nullptr}}},
        {"entry without lines",
         [](Workspace& ws) { addPdEntry(ws, "DZ/3", {}, 50.00); },
         {{"ZAPIS_BEZ_KONT", E, DZ, 3, "DZ/3"}},
         "50,00"},
        {"entry number twice",
         [](Workspace& ws) { addPdEntry(ws, "DZ/1", "K1", 1230.00); },
         {{"DZIENNIK_NR_POWTORZONY", E, DZ, 3, "DZ/1"}},
         "wierszu 1"},
        {"entry without a number",
         [](Workspace& ws) { addPdEntry(ws, {}, {}, 0); },
         {{"DZIENNIK_BEZ_NUMERU", E, DZ, 3, nullptr}}},
        {"operation amount off its lines",
         [](Workspace& ws) { setF(ws.dziennik(), 1, "D_11", 400.00); },
         {{"ZAPIS_KWOTA_OPERACJI", W, DZ, 2, "DZ/2"}},
         "o 30,00"},
        {"posted account the trial balance lacks, even at zero",
         [](Workspace& ws) {
             addPdEntry(ws, "DZ/3", "K2", 0);
             addLine(ws, "DZ/3", "131", true, 0);
             addLine(ws, "DZ/3", "130", false, 0);
         },
         {{"KONTO_SPOZA_ZOIS", E, KZ, 6, "131"}},
         "„131”"},
        {"counterparty not on the list, characters beyond Windows-1250 kept",
         [](Workspace& ws) { setS(ws.dziennik(), 1, "D_3", QStringLiteral("Kø-Ω")); },
         {{"KONTRAHENT_SPOZA_LISTY", E, DZ, 2, "DZ/2"}},
         "„Kø-Ω”"},

        // The trial balance.
        {"account listed twice",
         [](Workspace& ws) { addPdAccount(ws, "130", "130", 430.00, 0, "BABIII1c1_SPKR"); },
         {{"ZOIS_KONTO_POWTORZONE", E, ZOIS, 7, "130"}},
         "wierszu 1"},
        {"account listed twice with other markers",
         [](Workspace& ws) { addPdAccount(ws, "700", "700", 0, 1230.00, "RPAII", "PD4"); },
         {{"ZOIS_KONTO_POWTORZONE", E, ZOIS, 7, "700"},
          {"ZNACZNIK_WIELE", E, ZOIS, 7, "700"},
          {"ZNACZNIK_PD_WIELE", E, ZOIS, 7, "700"}}},
        {"turnover off the account's lines",
         [](Workspace& ws) { setF(zois(ws), 0, "S_6", 431.00); },
         {{"ZOIS_OBROTY_ZAPISY", E, ZOIS, 1, "130"}},
         "S_6 Wn 431,00"},
        {"synthetic turnover off the lines of the accounts below it",
         [](Workspace& ws) { setF(zois(ws), 1, "S_6", 1000.00); },
         {{"ZOIS_OBROTY_ZAPISY", E, ZOIS, 2, "201"}},
         "kont: 2; Z_4 1 230,00"},
        {"parent account not listed",
         [](Workspace& ws) { setS(zois(ws), 3, "S_3", QStringLiteral("202")); },
         {{"KONTO_NADRZEDNE_SPOZA_ZOIS", W, ZOIS, 4, "201-2"}, {"ZOIS_OBROTY_ZAPISY", E, ZOIS, 2, "201"}},
         "„202”"},
        {"derived parent account not listed",
         [](Workspace& ws) { addPdAccount(ws, "300.5", {}, 0, 0, "BAD"); },
         {{"KONTO_NADRZEDNE_SPOZA_ZOIS", W, ZOIS, 7, "300.5"}},
         "„300” (S_3, wyprowadzone"},
        {"parent links in a cycle",
         [](Workspace& ws) { setS(zois(ws), 1, "S_3", QStringLiteral("201-1")); },
         {{"ZOIS_OBROTY_ZAPISY", E, ZOIS, 2, "201"}, {"ZOIS_OBROTY_ZAPISY", E, ZOIS, 3, "201-1"}}},

        // The markers.
        {"account without S_12_1",
         [](Workspace& ws) { clear(zois(ws), 0, "S_12_1"); },
         {{"ZNACZNIK_BRAK", E, ZOIS, 1, "130"}},
         "ZOiS7"},
        {"two markers in S_12_1",
         [](Workspace& ws) { setS(zois(ws), 0, "S_12_1", QStringLiteral("BABIII1c1_SPKR; INNE")); },
         {{"ZNACZNIK_WIELE", E, ZOIS, 1, "130"}},
         "„INNE”"},
        {"the IFRS variant's markers are free and optional",
         [](Workspace& ws) {
             // The header value switches the marker rules, so it is what makes the changes below
             // acceptable. Without it, the cleared cell of account 130 would be reported as
             // ZNACZNIK_BRAK, as an earlier case shows.
             setHeader(ws, "WariantZOiS", QStringLiteral("8"));
             clear(zois(ws), 0, "S_12_1");
             // Free text instead of a marker from the list.
             setS(zois(ws), 1, "S_12_1", QStringLiteral("Należności z tytułu dostaw"));
             clear(zois(ws), 5, "S_12_1"); // beside PD3_PB
             // INNE on a balance sheet or result account is not counted in this variant, whereas
             // the next case expects a warning for it.
             setS(zois(ws), 4, "S_12_1", QStringLiteral("INNE"));
         },
         {}},
        {"INNE counted, off-balance accounts apart",
         [](Workspace& ws) {
             // Accounts 130 and 700 make the count of 2. The off-balance account 990 is left out
             // of it, since INNE is what its PD3_PB marker requires.
             setS(zois(ws), 0, "S_12_1", QStringLiteral("INNE"));
             setS(zois(ws), 4, "S_12_1", QStringLiteral("INNE"));
         },
         {{"ZNACZNIK_INNE", W, ZOIS, 0, nullptr}},
         "w liczbie 2 (pierwsze: „130”, „700”)"},
        {"two PD markers",
         [](Workspace& ws) { setS(zois(ws), 4, "S_12_3", QStringLiteral("PD1,PD4")); },
         {{"ZNACZNIK_PD_WIELE", E, ZOIS, 5, "700"}},
         "„PD1”, „PD4”"},
        {"off-balance marker without INNE",
         [](Workspace& ws) { setS(zois(ws), 5, "S_12_1", QStringLiteral("BAD")); },
         {{"ZNACZNIK_PB_BEZ_INNE", E, ZOIS, 6, "990"}},
         "„PD3_PB”"},
        {"the marker table's markers stand in place of the books' cells",
         [](Workspace& ws) {
             // Taken alone, this would give ZNACZNIK_BRAK for 130 and the next line
             // ZNACZNIK_PD_WIELE for 700.
             clear(zois(ws), 0, "S_12_1");
             setS(zois(ws), 4, "S_12_3", QStringLiteral("PD1,PD4"));
             // The two rows of the marker table replace the faulty cells: 130 gains the marker it
             // lacks, and 700 gets the single PD1 in place of two. No finding may remain, which
             // shows that the cells are not checked beside the table.
             decide(ws, "130", "BABIII1c1_SPKR");
             decide(ws, "700", "RPAI_RKAI_POZ", "PD1");
         },
         {}},
        {"the marker table's markers are checked as the cells are",
         [](Workspace& ws) { decide(ws, "990", "BAD", "PD3_PB"); },
         {{"ZNACZNIK_PB_BEZ_INNE", E, ZOIS, 6, "990"}},
         "„PD3_PB”"},
        {"a proposal of the marker table is listed until it is confirmed",
         [](Workspace& ws) {
             // Unconfirmed, so it is an error even though the marker itself raises no objection.
             // The reason given here is repeated in the message.
             decide(ws, "201-1", "BABII1a_D12", "", false, "konto syntetyczne 201 → jak 201");
             // The confirmed row beside it must not be listed.
             decide(ws, "700", "RPAI_RKAI_POZ", "PD1", true);
         },
         {{"ZNACZNIK_NIEZATWIERDZONY", E, ZOIS, 3, "201-1"}},
         "tylko propozycją (S_12_1 „BABII1a_D12”: konto syntetyczne 201 → jak 201)"},

        // Identifiers.
        {"NIP of the entity",
         [](Workspace& ws) { setHeader(ws, "NIP", QStringLiteral("5261040827")); },
         {{"NIP_CYFRA_KONTROLNA", E, NAG, 0, nullptr}}},
        {"NIP of a Polish counterparty",
         [](Workspace& ws) { setS(kontrahent(ws), 0, "T_3", QStringLiteral("5260250275")); },
         {{"KONTRAHENT_NIP_CYFRA_KONTROLNA", E, KON, 1, "K1"}},
         "powinna nią być 4"},
        {"identifier of a counterparty without a country that is no NIP",
         [](Workspace& ws) { setS(kontrahent(ws), 2, "T_3", QStringLiteral("ABC123")); },
         {{"KONTRAHENT_NIP_FORMAT", E, KON, 3, "K3"}},
         "„ABC123”"},
        {"a foreign identifier is not a NIP",
         [](Workspace& ws) { setS(kontrahent(ws), 1, "T_3", QStringLiteral("12")); },
         {}},

        // The periods.
        {"tax year with one end",
         [](Workspace& ws) { setHeaderDate(ws, "RokPdDataDo", std::nullopt); },
         {{"NAGLOWEK_BEZ_PARY", E, NAG, 0, nullptr}},
         "RokPdDataOd bez RokPdDataDo"},
        {"period outside the fiscal year, whose empty end takes the period's",
         [](Workspace& ws) { setHeaderDate(ws, "RokDataOd", QDate(2025, 2, 1)); },
         {{"OKRES_POZA_ROKIEM", E, NAG, 0, nullptr}},
         "rok obrotowy 2025-02-01 – 2025-12-31"},
        {"period reversed",
         [](Workspace& ws) { setHeaderDate(ws, "DataOd", QDate(2026, 1, 1)); },
         {{"OKRES_ODWROTNY", E, NAG, 0, nullptr}}},
        {"fiscal year reversed",
         [](Workspace& ws) {
             // The year now runs from its last day to its first. The period cannot lie within such
             // a range, yet just the reversal is expected, so one mistake does not produce a
             // second finding.
             setHeaderDate(ws, "RokDataOd", QDate(2025, 12, 31));
             setHeaderDate(ws, "RokDataDo", QDate(2025, 1, 1));
         },
         {{"ROK_OBROTOWY_ODWROTNY", E, NAG, 0, nullptr}}},
        {"tax year reversed",
         [](Workspace& ws) { setHeaderDate(ws, "RokPdDataOd", QDate(2026, 1, 1)); },
         {{"ROK_PODATKOWY_ODWROTNY", E, NAG, 0, nullptr}}},
        {"a reversed tax year does not hide the period outside the fiscal year",
         [](Workspace& ws) {
             // Reverses the tax year, which must not stop the check of the fiscal year.
             setHeaderDate(ws, "RokPdDataOd", QDate(2026, 1, 1));
             // The fiscal year now ends on 2025-06-30, before the period's end of 2025-12-31, so
             // the period reaches outside it and both findings are due.
             setHeaderDate(ws, "RokDataDo", QDate(2025, 6, 30));
         },
         {{"ROK_PODATKOWY_ODWROTNY", E, NAG, 0, nullptr}, {"OKRES_POZA_ROKIEM", E, NAG, 0, nullptr}}},
    };
    return cases;
}

} // namespace

// Shows that the fixture is free of findings on its own, which the seeded cases rely on when they
// expect an exact list.
TEST(PdBookChecks, ConsistentBooksGiveNoFinding)
{
    Workspace ws(jpkKrPd());
    fillPdBooks(ws);
    const CheckResult r = checkBooks(ws);
    EXPECT_TRUE(r.findings.empty()) << describe(r.findings);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.warnings, 0);
}

TEST(PdBookChecks, EachSeededFaultGivesExactlyItsFindings)
{
    // A new workspace for each case keeps the seeds apart, and the layout passed to it decides
    // which tables and fields the fixture can fill.
    for (const FaultCase& c : pdFaultCases()) {
        SCOPED_TRACE(c.name);
        Workspace ws(jpkKrPd());
        fillPdBooks(ws);
        c.seed(ws);
        expectFindings(checkBooks(ws), c);
    }
}

TEST(PdBookChecks, CounterpartyFindingsArePlacedInTheirTableInEveryFormat)
{
    Workspace ws(jpkKrPd());
    fillPdBooks(ws);
    // The renamed key carries a character beyond Windows-1250 through all three formats. No entry
    // of the fixture refers to this counterparty, so the new name does not lead to a
    // KONTRAHENT_SPOZA_LISTY finding.
    setS(ws.ledger(MappingTable::KON), 1, "T_1", QStringLiteral("K2-Ω"));
    // Turns the foreign counterparty into a Polish one: its identifier, accepted until now, has to
    // pass as a NIP and fails on its format.
    setS(ws.ledger(MappingTable::KON), 1, "T_2", QStringLiteral("PL"));
    const CheckResult r = checkBooks(ws);
    ASSERT_EQ(r.findings.size(), 1u) << describe(r.findings);
    EXPECT_TRUE(findingsText(r.findings).startsWith(QStringLiteral("błąd | Kontrahent, wiersz 2 | K2-Ω | "
                                                                   "KONTRAHENT_NIP_FORMAT | ")))
        << findingsText(r.findings).toStdString();
    // The match runs up to the line end, so it also fixes table, row and key as the last three
    // columns.
    EXPECT_TRUE(QString::fromUtf8(findingsCsv(r.findings)).contains(QStringLiteral(",Kontrahent,2,K2-Ω\r\n")));
    EXPECT_TRUE(QString::fromUtf8(findingsJson(r.findings)).contains(QStringLiteral("\"table\": \"Kontrahent\"")));
}

TEST(PdBookChecks, ManyFaultsOfOneKindAreListedUpToTheLimitAndCounted)
{
    Workspace ws(jpkKrPd());
    fillPdBooks(ws);
    // Lines of zero leave the turnover of account 130 unchanged, so the missing entries DZ/X0 to
    // DZ/X4 are the only faults.
    for (int i = 0; i < 5; ++i)
        addLine(ws, QStringLiteral("DZ/X%1").arg(i), QStringLiteral("130"), true, 0);
    const CheckResult r = checkBooks(ws, CheckOptions{.maxPerCode = 2});
    // Two findings are listed and a third sums up the rest, while the error counter still says 5.
    ASSERT_EQ(r.findings.size(), 3u) << describe(r.findings);
    EXPECT_EQ(r.errors, 5);
    // The summing-up finding comes last and keeps the code of the faults it stands for.
    EXPECT_EQ(r.findings.back().code, QStringLiteral("ZAPIS_BEZ_DZIENNIKA"));
    EXPECT_TRUE(r.findings.back().message.contains(QStringLiteral("łącznie jest ich 5"))) << describe(r.findings);
}
