/*
 * Checks how proposeMarkers picks the S_12_1, S_12_3 and S_3 values for a chart of accounts, and
 * how it explains its choice. Most tests build a small chart from Row literals, add confirmed
 * decisions where needed, and look a proposal up by account code with of. Between them they fix
 * which source wins: a confirmed decision, the analytic accounts or the parent, the name, the
 * conventional number, and INNE when nothing matches. Two tests measure the agreement over the
 * whole typical chart, and one checks the rule data against the schema's dictionaries. Many
 * reasons are compared as exact Polish text, so a change of wording in the rules shows up here.
 */
#include "markers/markerproposals.h"
#include "markers/markerrules.h"
#include "schema/pdschemafacts.h"

#include "core/documentstructure.h"
#include "core/error.h"

#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::markers;
using namespace tabulo::schema;

namespace {

// One account of a test chart, with the input and the expected answer side by side. The fields
// after the name may be left out, so most rows need just a code and a name.
struct Row
{
    const char* code;
    const char* name;
    // The expected markers, S_12_1 here and S_12_3 below. They are for the tests that compare
    // against them; account does not pass them on.
    const char* s12_1 = "";
    const char* s12_3 = "";
    // The parent as the table would give it. Empty leaves it to be worked out from the code.
    const char* parent = "";
    // The sign matters for settlement accounts, which can fall on either side. In the typical
    // chart the VAT account with -3864 is expected among the liabilities (BPBIII3g), the income
    // tax account with 1200 among the receivables (BABII3b).
    std::optional<double> balance = std::nullopt;
};

// Leaves the expected markers out on purpose: proposeMarkers must not get to see the answers it is
// tested on. The offBalance field keeps its default as well, and a test that needs it sets it
// afterwards.
MarkerAccount account(const Row& r)
{
    MarkerAccount a;
    a.code = QString::fromUtf8(r.code);
    a.name = QString::fromUtf8(r.name);
    a.parent = QString::fromUtf8(r.parent);
    a.balance = r.balance;
    return a;
}

// Keeps the order of the rows, so a test may also reach an account by its position.
std::vector<MarkerAccount> accounts(std::initializer_list<Row> rows)
{
    std::vector<MarkerAccount> out;
    for (const Row& r : rows)
        out.push_back(account(r));
    return out;
}

// Returns a reference into the given vector, so keep the result of proposeMarkers in a variable
// that outlives it; a temporary would be gone after the statement.
const MarkerProposal& of(const std::vector<MarkerProposal>& proposals, const char* code)
{
    for (const MarkerProposal& p : proposals)
        if (p.account == QString::fromUtf8(code))
            return p;
    // A missing account is recorded as a failure but does not stop the test. The static empty
    // proposal gives the caller something valid to refer to, so the checks that follow fail one by
    // one instead of crashing.
    static const MarkerProposal none;
    ADD_FAILURE() << "no proposal for " << code;
    return none;
}

// Relies on a new MarkerDecision counting as confirmed. The test that needs an unconfirmed one
// clears the flag itself.
MarkerDecision confirmed(const char* s12_1, const char* s12_3 = "")
{
    MarkerDecision d;
    d.s12_1 = QString::fromUtf8(s12_1);
    d.s12_3 = QString::fromUtf8(s12_3);
    return d;
}

// The chart of accounts of a small trading and service company (sp. z o.o., conventional
// numbering, variant 7), with the markers an accountant gives them after the documentation of the
// dictionary: S_12_1 and, where the name says so, S_12_3.
const std::vector<Row> kTypicalChart = {
    {"010", "Środki trwałe", "INNE"}, // its analytics differ
    {"010-1", "Budynki i lokale", "BAAII1b_W"},
    {"010-2", "Maszyny i urządzenia", "BAAII1c_W"},
    {"010-3", "Środki transportu", "BAAII1d_W"},
    {"020", "Wartości niematerialne i prawne", "BAAI3_W"},
    {"070", "Umorzenie środków trwałych", "INNE"},
    {"070-1", "Umorzenie budynków i lokali", "BAAII1b_U"},
    {"070-2", "Umorzenie maszyn i urządzeń", "BAAII1c_U"},
    {"070-3", "Umorzenie środków transportu", "BAAII1d_U"},
    {"075", "Umorzenie wartości niematerialnych i prawnych", "BAAI3_U"},
    {"080", "Środki trwałe w budowie", "BAAII2_W"},
    {"100", "Kasa", "BABIII1c1_SPKR"},
    {"130", "Rachunek bieżący", "BABIII1c1_SPKR"},
    {"131", "Rachunek walutowy EUR", "BABIII1c1_SPKR"},
    {"134", "Kredyty bankowe", "BPBIII3a"},
    {"201", "Rozrachunki z odbiorcami", "BABII3a_D12"},
    {"201-1", "Odbiorcy krajowi", "BABII3a_D12"},
    {"201-2", "Odbiorcy zagraniczni", "BABII3a_D12"},
    {"202", "Rozrachunki z dostawcami", "BPBIII3d_D12"},
    {"202-1", "Dostawcy krajowi", "BPBIII3d_D12"},
    {"202-2", "Dostawcy zagraniczni", "BPBIII3d_D12"},
    {"221", "Rozrachunki z tytułu VAT", "BPBIII3g", "", "", -3864.0},
    {"222", "Rozrachunki z tytułu podatku dochodowego", "BABII3b", "", "", 1200.0},
    {"225", "Rozrachunki z ZUS", "BPBIII3g", "", "", -5400.0},
    {"229", "Pozostałe rozrachunki publicznoprawne", "BPBIII3g", "", "", -300.0},
    {"230", "Rozrachunki z tytułu wynagrodzeń", "BPBIII3h", "", "", -14000.0},
    {"234", "Pozostałe rozrachunki z pracownikami", "BABII3c_W", "", "", 250.0},
    {"240", "Pozostałe rozrachunki", "BABII3c_W", "", "", 900.0},
    {"310", "Materiały", "BABI1"},
    {"330", "Towary", "BABI4"},
    {"400", "Amortyzacja", "RPBI"},
    {"401", "Zużycie materiałów i energii", "RPBII"},
    {"401-1", "Zużycie materiałów", "RPBII"},
    {"401-2", "Zużycie energii", "RPBII"},
    {"402", "Usługi obce", "RPBIII"},
    {"402-1", "Usługi transportowe", "RPBIII"},
    {"402-2", "Czynsz najmu biura", "RPBIII"},
    {"402-3", "Usługi księgowe i doradcze", "RPBIII"},
    {"403", "Podatki i opłaty", "RPBIV_POZ"},
    {"404", "Wynagrodzenia", "RPBV"},
    {"405", "Ubezpieczenia społeczne i inne świadczenia", "RPBVI"},
    {"409", "Pozostałe koszty rodzajowe", "RPBVII"},
    {"409-1", "Podróże służbowe", "RPBVII"},
    {"409-2", "Koszty reprezentacji NKUP", "RPBVII", "PD4"},
    {"490", "Rozliczenie kosztów", "INNE"},
    {"640", "Rozliczenia międzyokresowe kosztów", "BABIV"},
    {"701", "Przychody ze sprzedaży usług", "RPAI_RKAI_POZ"},
    {"731", "Przychody ze sprzedaży towarów", "RPAIV_RKAII_POZ"},
    {"732", "Wartość sprzedanych towarów w cenach zakupu", "RPBVIII_RKBII_POZ"},
    {"750", "Przychody finansowe", "INNE"},
    {"750-1", "Odsetki od lokat bankowych", "RPGII_RKJII_POZ"},
    {"750-2", "Dodatnie różnice kursowe", "RPGV_RKJV_RK"},
    {"751", "Koszty finansowe", "INNE"},
    {"751-1", "Odsetki od kredytów", "RPHI_RKKI_POZ"},
    {"751-2", "Ujemne różnice kursowe", "RPHIV_RKKIV_RK"},
    {"751-3", "Odsetki budżetowe NKUP", "RPHI_RKKI_POZ", "PD4"},
    {"760", "Pozostałe przychody operacyjne", "RPDIV_RKGIV_P"},
    {"761", "Pozostałe koszty operacyjne", "RPEIII_RKHIII_P"},
    {"801", "Kapitał zakładowy", "BPAI"},
    {"802", "Kapitał zapasowy", "BPAII_INN"},
    {"820", "Rozliczenie wyniku finansowego", "BPAV"},
    {"851", "Zakładowy fundusz świadczeń socjalnych", "BPBIII4"},
    {"860", "Wynik finansowy", "BPAVI"},
    {"870", "Podatek dochodowy", "RPJ_RKM_B"},
};

TEST(MarkerProposals, agreeWithTheAccountantOnATypicalChart)
{
    std::vector<MarkerAccount> chart;
    for (const Row& r : kTypicalChart)
        chart.push_back(account(r));
    const std::vector<MarkerProposal> proposals = proposeMarkers(chart, 7);
    // The loop pairs rows and proposals by position, so a different number of them has to stop the
    // test here, before proposals[i] reaches past the end.
    ASSERT_EQ(proposals.size(), kTypicalChart.size());
    int agree = 0;
    QStringList differ;
    for (size_t i = 0; i < kTypicalChart.size(); ++i) {
        const Row& r = kTypicalChart[i];
        const MarkerProposal& p = proposals[i];
        EXPECT_EQ(p.account, QString::fromUtf8(r.code));
        // An account counts as agreed only when both markers are right. An expected empty S_12_3
        // is compared too, so a tax marker proposed without cause counts as a difference.
        if (p.s12_1 == QString::fromUtf8(r.s12_1) && p.s12_3 == QString::fromUtf8(r.s12_3))
            ++agree;
        else
            differ << QStringLiteral("%1 %2: %3 %4 (oczekiwano %5 %6; %7)")
                          .arg(p.account, QString::fromUtf8(r.name), p.s12_1, p.s12_3,
                               QString::fromUtf8(r.s12_1), QString::fromUtf8(r.s12_3), p.reason);
    }
    // The chart has 64 accounts, so the limit of 80 percent below means at least 52 of them: 51
    // give 79.7 percent, 52 give 81.25.
    const double share = 100.0 * agree / static_cast<double>(kTypicalChart.size());
    const QString figure = QStringLiteral("agreement on the typical chart: %1/%2 accounts (%3%)")
                               .arg(agree)
                               .arg(kTypicalChart.size())
                               .arg(share, 0, 'f', 1);
    // Printed on success too, so the figure can be followed from run to run. The text ends in a
    // percent sign and so goes through "%s", never as the format itself.
    std::printf("%s\n", qPrintable(figure));
    for (const QString& d : differ)
        std::printf("  %s\n", qPrintable(d));
    // Setting the variable, even to an empty value, lists the proposals as semicolon-separated
    // lines: account, S_12_1, S_12_3, S_3, strength and reason.
    if (qEnvironmentVariableIsSet("TABULO_SHOW_PROPOSALS"))
        for (const MarkerProposal& p : proposals)
            std::printf("  %s;%s;%s;%s;%.2f;%s\n", qPrintable(p.account), qPrintable(p.s12_1),
                        qPrintable(p.s12_3), qPrintable(p.s3), p.strength, qPrintable(p.reason));
    ::testing::Test::RecordProperty("agreement", qPrintable(QString::number(share, 'f', 1)));
    // The accounts that differ are joined into the message, so a failure shows at once which rules
    // to look at.
    EXPECT_GE(share, 80.0) << qPrintable(differ.join(u'\n'));
}

// The same chart under numbers of the company's own, where the conventional chart says nothing:
// the names and the hierarchy alone. Printed beside the figure above, so that the share the names
// carry is known.
TEST(MarkerProposals, namesAloneStillAgreeOnMostOfTheTypicalChart)
{
    std::vector<MarkerAccount> chart;
    for (const Row& r : kTypicalChart) {
        MarkerAccount a = account(r);
        // The prefix spoils the number but keeps the hierarchy: K201-1 still sits under K201. The
        // parent needs no such change, as no row of the typical chart sets one.
        a.code = u'K' + a.code; // "K201-1": no number of the conventional chart
        chart.push_back(a);
    }
    const std::vector<MarkerProposal> proposals = proposeMarkers(chart, 7);
    int agree = 0;
    QStringList differ;
    for (size_t i = 0; i < kTypicalChart.size(); ++i) {
        const Row& r = kTypicalChart[i];
        const MarkerProposal& p = proposals[i];
        // Shows that the prefix did its work. A proposal that came from the conventional chart
        // would make the figure below mean something else.
        EXPECT_NE(p.source, MarkerSource::Chart) << qPrintable(p.account);
        if (p.s12_1 == QString::fromUtf8(r.s12_1) && p.s12_3 == QString::fromUtf8(r.s12_3))
            ++agree;
        else
            differ << QStringLiteral("%1 %2: %3 %4 (oczekiwano %5 %6; %7)")
                          .arg(p.account, QString::fromUtf8(r.name), p.s12_1, p.s12_3,
                               QString::fromUtf8(r.s12_1), QString::fromUtf8(r.s12_3), p.reason);
    }
    const double share = 100.0 * agree / static_cast<double>(kTypicalChart.size());
    // The share is printed and recorded without a lower limit; what this test can fail on is the
    // source of a proposal.
    std::printf("agreement on the typical chart by names alone: %d/%zu accounts (%.1f%%)\n", agree,
                kTypicalChart.size(), share);
    for (const QString& d : differ)
        std::printf("  %s\n", qPrintable(d));
    ::testing::Test::RecordProperty("agreementByNames", qPrintable(QString::number(share, 'f', 1)));
}

TEST(MarkerProposals, everyProposalIsAValueOfTheVariantsDictionaries)
{
    std::vector<MarkerAccount> chart;
    for (const Row& r : kTypicalChart)
        chart.push_back(account(r));
    for (const MarkerProposal& p : proposeMarkers(chart, 7)) {
        // markerDocumentation gives empty text for a value that the variant's dictionary does not
        // have, so text that is not empty proves membership. The last test shows the other case, a
        // variant 3 value asked for under variant 7.
        EXPECT_FALSE(markerDocumentation(7, p.s12_1).isEmpty()) << qPrintable(p.account + u' ' + p.s12_1);
        // S_12_3 may be missing, as most accounts have no tax marker. S_12_1 has no such exception
        // here: even an account without a match must get INNE.
        if (!p.s12_3.isEmpty()) {
            EXPECT_FALSE(markerDocumentation(7, p.s12_3).isEmpty()) << qPrintable(p.account + u' ' + p.s12_3);
        }
        EXPECT_FALSE(p.reason.isEmpty());
    }
}

// The rules kept as data name only values the schema's dictionaries have.
TEST(MarkerProposals, ruleDataNamesOnlyDictionaryValues)
{
    const SchemaFacts& facts = schemaFacts(jpkKrPd());
    // The checks below need real data. Without the facts, or with an empty dictionary, each
    // contains call would fail and hide the true cause, so the test stops at the asserts instead.
    ASSERT_TRUE(facts.loaded);
    const auto& zois7 = facts.rowChildren.value("ZOiS7");
    const QSet<QByteArray>& markers = zois7.value("S_12_1").dictionary;
    const QSet<QByteArray>& tax = zois7.value("S_12_3").dictionary;
    ASSERT_FALSE(markers.isEmpty());
    ASSERT_FALSE(tax.isEmpty());
    const auto& chart = rules::chartOfAccounts(7);
    ASSERT_FALSE(chart.isEmpty());
    for (const rules::ChartLine& line : chart) {
        // A chart line may give one marker, or separate ones for a debit and a credit balance.
        // Whatever it leaves empty is skipped.
        for (const QString& m : {line.marker, line.debitMarker, line.creditMarker})
            if (!m.isEmpty()) {
                EXPECT_TRUE(markers.contains(m.toUtf8())) << qPrintable(line.number + u' ' + m);
            }
        // For contra accounts, reduces lists the numbers of the accounts written down. Each must
        // be a line of the same chart, or the rule would point at nothing.
        for (const QString& reduced : line.reduces)
            EXPECT_TRUE(chart.contains(reduced)) << qPrintable(line.number + u' ' + reduced);
    }
    // A phrase may name a marker that exists only in its off-balance form: PD3, for instance, is
    // expected further down as PD3_PB alone. One of the two forms in the dictionary is therefore
    // enough.
    for (const rules::TaxPhrase& t : rules::taxPhrases())
        EXPECT_TRUE(tax.contains(t.marker.toUtf8()) ||
                    tax.contains(rules::offBalanceForm(t.marker).toUtf8()))
            << qPrintable(t.marker);
}

TEST(MarkerProposals, nameBeatsTheNumberAlone)
{
    // The accounts set name against number in different ways: a name that contradicts the number
    // (402), one that says too little (403), a number outside the conventional chart (5-17), and
    // both in agreement (100).
    const auto proposals = proposeMarkers(
        accounts({{"402", "Amortyzacja"},
                  {"403", "Koszty"},
                  {"5-17", "Usługi obce"},
                  {"100", "Kasa"},
                  {"731", "Wartość sprzedanych towarów w cenie zakupu"}}),
        7);
    // By its number 402 would be external services, RPBIII in the typical chart. The name says
    // depreciation, and the name wins.
    const MarkerProposal& named = of(proposals, "402");
    EXPECT_EQ(named.s12_1, "RPBI");
    EXPECT_EQ(named.source, MarkerSource::Name);
    EXPECT_EQ(named.reason, QStringLiteral("nazwa konta: 'Amortyzacja' → RPBI Amortyzacja"));
    // "Koszty" alone fits no marker, so the number decides and the reason quotes the line of the
    // conventional chart.
    const MarkerProposal& numbered = of(proposals, "403");
    EXPECT_EQ(numbered.s12_1, "RPBIV_POZ");
    EXPECT_EQ(numbered.source, MarkerSource::Chart);
    EXPECT_EQ(numbered.reason, QStringLiteral("wzorcowy plan kont: 403 Podatki i opłaty"));
    // With the comparison for account 100 below this fixes the order of strength: number alone,
    // then name alone, then both together. The values themselves are left open.
    EXPECT_LT(numbered.strength, named.strength);
    EXPECT_EQ(of(proposals, "5-17").s12_1, "RPBIII");
    EXPECT_EQ(of(proposals, "5-17").reason,
              QStringLiteral("nazwa konta: 'Usługi obce' → RPBIII Usługi obce"));
    // Charts give 731 to the revenue or to the cost of the goods sold: the name decides.
    EXPECT_EQ(of(proposals, "731").s12_1, "RPBVIII_RKBII_POZ");
    EXPECT_EQ(of(proposals, "731").source, MarkerSource::Name);
    // Name and number agree: the strongest of the three.
    const MarkerProposal& both = of(proposals, "100");
    EXPECT_EQ(both.s12_1, "BABIII1c1_SPKR");
    EXPECT_GT(both.strength, named.strength);
    EXPECT_TRUE(both.reason.contains(QStringLiteral("wzorcowy plan kont: 100 Kasa")))
        << qPrintable(both.reason);
    // A weak proposal from the number alone is still a proposal; needsAttention is kept for
    // accounts where nothing matched.
    for (const MarkerProposal& p : proposals)
        EXPECT_FALSE(p.needsAttention) << qPrintable(p.account);
}

TEST(MarkerProposals, analyticAccountsInheritTheConfirmedMarkerOfTheNearestParent)
{
    // Apart from 201 and 201-1 the names are those of business partners or say little, so the
    // markers expected for them can come only from a parent. The last account names its parent in
    // the table as well.
    const auto chart = accounts({{"201", "Rozrachunki z odbiorcami"},
                                 {"201-1", "Odbiorcy krajowi"},
                                 {"201-1-003", "Meble Kowalski sp. j."},
                                 {"201-2-001", "Holz GmbH"},
                                 {"402-7", "Firma sprzątająca", "", "", "402"}});
    // Decisions are keyed by account code, and a key need not be in the chart.
    QHash<QString, MarkerDecision> decisions;
    decisions.insert(QStringLiteral("201-1"), confirmed("BABII1a_D12")); // a related party
    decisions.insert(QStringLiteral("201"), confirmed("BABII3a_P12"));
    decisions.insert(QStringLiteral("402"), confirmed("RPBIII", "PD5")); // not in the chart: still the parent
    const auto proposals = proposeMarkers(chart, 7, decisions);

    // A confirmed account gets its decision back unchanged, with the full strength of 1.0 and
    // Confirmed as its source.
    const MarkerProposal& kept = of(proposals, "201-1");
    EXPECT_TRUE(kept.confirmed);
    EXPECT_EQ(kept.source, MarkerSource::Confirmed);
    EXPECT_EQ(kept.s12_1, "BABII1a_D12");
    EXPECT_DOUBLE_EQ(kept.strength, 1.0);

    // Both 201-1 and 201 are confirmed, with different markers. The nearer one decides, so
    // BABII1a_D12 is inherited and not BABII3a_P12. The inherited value is itself not confirmed.
    const MarkerProposal& deep = of(proposals, "201-1-003");
    EXPECT_FALSE(deep.confirmed);
    EXPECT_EQ(deep.source, MarkerSource::Parent);
    EXPECT_EQ(deep.s12_1, "BABII1a_D12");
    EXPECT_TRUE(deep.reason.contains(QStringLiteral("201-1"))) << qPrintable(deep.reason);
    EXPECT_EQ(deep.s3, "201-1");

    // 201-2 is not in the chart: the next one up decides.
    const MarkerProposal& skipped = of(proposals, "201-2-001");
    EXPECT_EQ(skipped.s12_1, "BABII3a_P12");
    EXPECT_TRUE(skipped.reason.contains(QStringLiteral("201"))) << qPrintable(skipped.reason);

    // The tax marker is inherited along with S_12_1, here from an account that exists only among
    // the decisions.
    const MarkerProposal& withTax = of(proposals, "402-7");
    EXPECT_EQ(withTax.s12_1, "RPBIII");
    EXPECT_EQ(withTax.s12_3, "PD5");
    EXPECT_EQ(withTax.s3, "402");
}

TEST(MarkerProposals, syntheticAccountTakesTheCommonMarkerOfItsAnalyticsOrInne)
{
    // Three synthetic accounts for three outcomes: the analytics of 402 agree, those of 010 differ
    // by their names, and those of 405 differ by confirmed decisions.
    const auto chart = accounts({{"402", "Usługi obce"},
                                 {"402-1", "Usługi transportowe"},
                                 {"402-2", "Usługi remontowe"},
                                 {"010", "Środki trwałe"},
                                 {"010-1", "Budynki"},
                                 {"010-2", "Środki transportu"},
                                 {"405", "Ubezpieczenia społeczne i inne świadczenia"},
                                 {"405-1", "Składki ZUS pracodawcy"},
                                 {"405-2", "Ubezpieczenie majątku"}});
    QHash<QString, MarkerDecision> decisions;
    // Confirmed analytics that differ make their synthetic INNE whatever its own name says.
    decisions.insert(QStringLiteral("405-1"), confirmed("RPBVI"));
    decisions.insert(QStringLiteral("405-2"), confirmed("RPBVII"));
    const auto proposals = proposeMarkers(chart, 7, decisions);

    // The name "Usługi obce" would lead to RPBIII by itself. The source and the reason show that
    // the analytics were asked first.
    const MarkerProposal& common = of(proposals, "402");
    EXPECT_EQ(common.s12_1, "RPBIII");
    EXPECT_EQ(common.source, MarkerSource::Analytics);
    EXPECT_EQ(common.reason, QStringLiteral("konto syntetyczne 402 → jak 402-1, 402-2"));

    // Buildings give BAAII1b_W and vehicles BAAII1d_W, so there is no common marker. INNE is the
    // intended answer here and not a lack of one, which is why needsAttention stays false.
    const MarkerProposal& mixed = of(proposals, "010");
    EXPECT_EQ(mixed.s12_1, "INNE");
    EXPECT_EQ(mixed.source, MarkerSource::Analytics);
    EXPECT_TRUE(mixed.reason.startsWith(QStringLiteral("konto syntetyczne 010 → INNE")))
        << qPrintable(mixed.reason);
    EXPECT_TRUE(mixed.reason.contains(QStringLiteral("BAAII1b_W")) &&
                mixed.reason.contains(QStringLiteral("BAAII1d_W")))
        << qPrintable(mixed.reason);
    EXPECT_FALSE(mixed.needsAttention);
    // An account with nothing above it is given itself as its parent.
    EXPECT_EQ(mixed.s3, "010");

    // 405 is not confirmed itself; its two confirmed analytics, RPBVI and RPBVII, outweigh what
    // its name says.
    EXPECT_EQ(of(proposals, "405").s12_1, "INNE");

    // The tax marker likewise: a synthetic account's name may gather what its analytics tell apart.
    const auto tax = proposeMarkers(accounts({{"403", "Podróże służbowe i reprezentacja"},
                                              {"403-1", "Podróże służbowe"},
                                              {"403-2", "Koszty reprezentacji"},
                                              {"409", "Pozostałe koszty rodzajowe"},
                                              {"409-1", "Kary umowne NKUP"},
                                              {"409-2", "Darowizny NKUP"}}),
                                    7);
    // 403-1 has no tax marker and 403-2 has PD4, so 403 gets none, although its own name mentions
    // representation costs too. Both analytics of 409 have PD4, so 409 takes it over and its
    // reason says so.
    EXPECT_EQ(of(tax, "403-2").s12_3, "PD4");
    EXPECT_EQ(of(tax, "403").s12_3, "");
    EXPECT_EQ(of(tax, "409").s12_3, "PD4");
    EXPECT_TRUE(of(tax, "409").reason.endsWith(QStringLiteral("S_12_3: PD4 Koszty niestanowiące kosztów uzyskania "
                                                              "przychodów")))
        << qPrintable(of(tax, "409").reason);

    // A confirmed synthetic account stays as decided.
    decisions.insert(QStringLiteral("010"), confirmed("BAAII1b_W"));
    // Run again on the same chart, where 010-1 and 010-2 still differ. A decision on the synthetic
    // account itself stops the rule that would make it INNE.
    const auto again = proposeMarkers(chart, 7, decisions);
    EXPECT_EQ(of(again, "010").s12_1, "BAAII1b_W");
    EXPECT_TRUE(of(again, "010").confirmed);
}

TEST(MarkerProposals, contraAccountsTakeTheWriteDownValueOfTheAssetTheyReduce)
{
    // One chart per case, because the answer for a contra account depends on the assets that stand
    // beside it.
    struct Case
    {
        const char* what;
        std::vector<Row> chart;
        const char* account;
        const char* expected;
    };
    // In the markers of fixed assets the ending tells the value: _W is the asset, _U its
    // write-down. "Umorzenie środków trwałych" does not say which kind of asset is reduced, so the
    // chart has to: with one account, for machines, the answer is BAAII1c_U; with buildings and
    // computers side by side no single kind fits and it is INNE.
    const Case cases[] = {
        {"named asset", {{"070-1", "Umorzenie budynków i lokali"}}, "070-1", "BAAII1b_U"},
        {"named asset, no conventional number",
         {{"K-17", "Odpisy aktualizujące wartość towarów"}},
         "K-17",
         "BABI4_A"},
        {"the company's single fixed-asset account",
         {{"010", "Środki trwałe – maszyny i urządzenia"}, {"070", "Umorzenie środków trwałych"}},
         "070",
         "BAAII1c_U"},
        {"fixed assets of different kinds",
         {{"010", "Środki trwałe"},
          {"010-1", "Budynki"},
          {"010-2", "Komputery"},
          {"070", "Umorzenie środków trwałych"}},
         "070",
         "INNE"},
        {"receivables by the conventional number",
         {{"201", "Rozrachunki z odbiorcami"}, {"290", "Odpisy aktualizujące należności"}},
         "290",
         "BABII3a_D12_A"},
    };
    for (const Case& c : cases) {
        std::vector<MarkerAccount> chart;
        for (const Row& r : c.chart)
            chart.push_back(account(r));
        const auto proposals = proposeMarkers(chart, 7);
        const MarkerProposal& p = of(proposals, c.account);
        EXPECT_EQ(p.s12_1, QString::fromUtf8(c.expected)) << c.what << ": " << qPrintable(p.reason);
        // The source is Contra in each case, also where the result is INNE, so that answer too has
        // to come from the contra rule and not from a failed match.
        EXPECT_EQ(p.source, MarkerSource::Contra) << c.what << ": " << qPrintable(p.reason);
    }
}

TEST(MarkerProposals, taxMarkerOnlyWhereTheNameSaysSo)
{
    // The two empty texts mean different things: an empty s12_1 is not checked at all, an empty
    // s12_3 says that there must be no tax marker.
    struct Case
    {
        const char* code;
        const char* name;
        const char* s12_1;
        const char* s12_3;
    };
    const Case cases[] = {
        {"409-5", "Koszty NKUP", "", "PD4"},
        {"409-6", "Koszty niestanowiące kosztów uzyskania przychodów", "", "PD4"},
        {"409-7", "Koszty reprezentacji", "RPBVII", "PD4"},
        {"409-8", "Koszty nieuznawane za koszty uzyskania przychodów w bieżącym roku", "", "PD5"},
        {"760-1", "Przychody zwolnione z opodatkowania", "", "PD1"},
        {"760-2", "Przychody niepodlegające opodatkowaniu w roku bieżącym", "", "PD2"},
        {"409-9", "Koszty prac badawczo-rozwojowych (ulga B+R)", "", "PD7"},
        {"402", "Usługi obce", "RPBIII", ""},
        {"751-4", "Odsetki od kredytu", "", ""},
        {"760-3", "Przychody podatkowe z lat ubiegłych", "", ""}, // only off-balance has such a marker
        // Off-balance: INNE, and the "_PB" form of the tax marker.
        {"901", "Koszty NKUP", "INNE", "PD4_PB"},
        {"902", "Przychody zwolnione z opodatkowania", "INNE", "PD1_PB"},
        {"903", "Przychody podatkowe ujęte w księgach lat ubiegłych", "INNE", "PD3_PB"},
        {"904", "Koszty uzyskania przychodów ujęte w księgach lat ubiegłych", "INNE", "PD6_PB"},
    };
    // The cases go into one chart and are proposed together. This works because none of the codes
    // is the parent of another, so no marker passes from case to case.
    std::vector<MarkerAccount> chart;
    for (const Case& c : cases)
        chart.push_back(account({c.code, c.name}));
    const auto proposals = proposeMarkers(chart, 7);
    for (const Case& c : cases) {
        const MarkerProposal& p = of(proposals, c.code);
        EXPECT_EQ(p.s12_3, QString::fromUtf8(c.s12_3))
            << c.code << ' ' << c.name << ": " << qPrintable(p.reason);
        if (*c.s12_1) {
            EXPECT_EQ(p.s12_1, QString::fromUtf8(c.s12_1))
                << c.code << ' ' << c.name << ": " << qPrintable(p.reason);
        }
        // Where a tax marker is given, the reason has to name it, so the accountant can see where
        // it came from.
        if (*c.s12_3) {
            EXPECT_TRUE(p.reason.contains(QString::fromUtf8(c.s12_3))) << qPrintable(p.reason);
        }
    }
}

TEST(MarkerProposals, offBalanceAccountsGetInne)
{
    auto chart = accounts({{"990", "Ewidencja pozabilansowa – towary obce"},
                           {"K-5", "Zobowiązania warunkowe (pozabilansowe)"},
                           {"Z-1", "Środki transportu w leasingu"},
                           {"900", "Usługi obce"}});
    // The flag is set by hand because account leaves it unset. Here it overrules both name and
    // number: this account would otherwise look like a vehicle.
    chart[2].offBalance = true;
    // An explicit false differs from an unset flag. Left unset, a number starting with 9 counts as
    // off-balance, as 901 to 904 do in the test above; false turns that off, and 900 gets RPBIII
    // by its name.
    chart[3].offBalance = false; // a company using zespół 9 for something else
    const auto proposals = proposeMarkers(chart, 7);
    for (const char* code : {"990", "K-5", "Z-1"}) {
        const MarkerProposal& p = of(proposals, code);
        EXPECT_EQ(p.s12_1, "INNE") << code;
        EXPECT_EQ(p.source, MarkerSource::OffBalance) << code;
        // INNE is the right value for these accounts, so the reason is definite and no attention
        // is asked for, unlike INNE after a failed match.
        EXPECT_EQ(p.reason, QStringLiteral("konto pozabilansowe → INNE")) << code;
        EXPECT_FALSE(p.needsAttention) << code;
    }
    EXPECT_EQ(of(proposals, "900").s12_1, "RPBIII");
}

TEST(MarkerProposals, nothingMatchingIsInneForTheAccountantsAttention)
{
    // Account 100 is there for comparison: it matches, so the flag must stay off for it.
    const auto proposals =
        proposeMarkers(accounts({{"X-12", "Różne"}, {"KP-3", "Zzyzx"}, {"100", "Kasa"}}), 7);
    for (const char* code : {"X-12", "KP-3"}) {
        const MarkerProposal& p = of(proposals, code);
        EXPECT_EQ(p.s12_1, "INNE") << code;
        EXPECT_EQ(p.reason, kNoMatch) << code;
        EXPECT_EQ(p.source, MarkerSource::None) << code;
        // The marker alone cannot tell this INNE from the deliberate ones. What sets it apart is
        // the flag, the source None, the strength 0 and the fixed reason kNoMatch.
        EXPECT_TRUE(p.needsAttention) << code;
        EXPECT_DOUBLE_EQ(p.strength, 0.0) << code;
    }
    EXPECT_FALSE(of(proposals, "100").needsAttention);
}

TEST(MarkerProposals, parentAccountProposedFromTheTableOrTheCode)
{
    // No parent named here, given or derived, has to be in the chart: neither 201 nor 1000 is.
    const auto proposals = proposeMarkers(accounts({{"201-1-003", "Odbiorca"},
                                                    {"201-1", "Odbiorcy krajowi", "", "", "201"},
                                                    {"100", "Kasa"},
                                                    {"K.7", "Kasa walutowa", "", "", "1000"}}),
                                          7);
    // Without a parent from the table the last part of the code is dropped, so 201-1-003 gives
    // 201-1.
    EXPECT_EQ(of(proposals, "201-1-003").s3, "201-1");
    EXPECT_EQ(of(proposals, "201-1").s3, "201");
    // A code with nothing to drop and no parent in the table points to itself.
    EXPECT_EQ(of(proposals, "100").s3, "100");
    // The parent from the table is taken as it stands, although the code K.7 does not begin with
    // 1000.
    EXPECT_EQ(of(proposals, "K.7").s3, "1000");
}

TEST(MarkerProposals, confirmedDecisionsStayAndUnconfirmedOnesAreProposedAfresh)
{
    QHash<QString, MarkerDecision> decisions;
    // The values are unlike what the name "Kasa" would give, so a proposal made afresh could not
    // pass for the confirmed one. S_12_2 and S_3 are set as well, to see that the whole decision
    // comes back.
    MarkerDecision own = confirmed("BABIII1c2_ISP", "PD1");
    own.s12_2 = QStringLiteral("BABIII1c3_IAP");
    own.s3 = QStringLiteral("10");
    decisions.insert(QStringLiteral("100"), own);
    // Capital for a services account, and not confirmed. It must have no influence: 402 is
    // proposed from its name and gets RPBIII.
    MarkerDecision old = confirmed("BPAI");
    old.confirmed = false;
    decisions.insert(QStringLiteral("402"), old);
    const auto proposals = proposeMarkers(accounts({{"100", "Kasa"}, {"402", "Usługi obce"}}), 7, decisions);
    const MarkerProposal& kept = of(proposals, "100");
    EXPECT_TRUE(kept.confirmed);
    EXPECT_EQ(kept.s12_1, "BABIII1c2_ISP");
    EXPECT_EQ(kept.s12_2, "BABIII1c3_IAP");
    EXPECT_EQ(kept.s12_3, "PD1");
    EXPECT_EQ(kept.s3, "10");
    const MarkerProposal& fresh = of(proposals, "402");
    EXPECT_FALSE(fresh.confirmed);
    EXPECT_EQ(fresh.s12_1, "RPBIII");
}

TEST(MarkerProposals, otherVariantsMatchTheirOwnDictionarysDocumentation)
{
    // Variant 3 (public-benefit organisations) has its own dictionary and no chart of its own.
    const auto proposals = proposeMarkers(
        accounts({{"011", "Budynki"}, {"072", "Umorzenie środków transportu"}, {"X", "Zzyzx"}}), 3);
    // The numbers match nothing here, as the variant has no chart, so the names have to do it. The
    // rule for write-downs works on this dictionary too: vehicles give the _U form.
    EXPECT_EQ(of(proposals, "011").s12_1, "B6AAII1b_W");
    EXPECT_EQ(of(proposals, "072").s12_1, "B6AAII1d_U");
    EXPECT_EQ(of(proposals, "X").s12_1, "INNE");
    EXPECT_TRUE(of(proposals, "X").needsAttention);
    EXPECT_EQ(
        markerDocumentation(3, QStringLiteral("B6AAII1b_W")),
        QStringLiteral("AKTYWA | Aktywa trwałe | Rzeczowe aktywa trwałe | Środki trwałe | Budynki, lokale i "
                       "obiekty inżynierii lądowej i wodnej"));
    // Dictionaries are kept apart by variant. A value of variant 3 has no documentation under
    // variant 7, which is what the membership check above builds on.
    EXPECT_TRUE(markerDocumentation(7, QStringLiteral("B6AAII1b_W")).isEmpty());

    // IFRS entities need no markers: nothing to choose, nothing to attend to.
    const auto ifrs = proposeMarkers(accounts({{"100", "Kasa"}}), 8);
    // The account still gets its entry in the result, with an empty marker instead of INNE, so
    // results keep matching the accounts one to one.
    EXPECT_TRUE(ifrs.front().s12_1.isEmpty());
    EXPECT_FALSE(ifrs.front().needsAttention);

    // A variant number outside the known ones is an error and does not fall back to another
    // variant.
    EXPECT_THROW((void)proposeMarkers(accounts({{"100", "Kasa"}}), 9), TabuloError);
}

} // namespace
