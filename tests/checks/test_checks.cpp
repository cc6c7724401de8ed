/*
 * Seeds one fault at a time into books that agree and compares what checkBooks reports with the
 * findings the fault deserves. The fault table supplies a seeding function, the expected findings
 * and a piece of message text for each case, and a single test runs them all on fresh workspaces.
 * Further tests cover the listing limit, an empty workspace, amount formatting, notes on rounded
 * or unreadable values, and NIP and REGON check digits. The last one imports the example books,
 * checks them, writes them to a JPK file and checks what is read back.
 */
#include "booksfixture.h"
#include "faultcases.h"

#include "checks/bookchecks.h"
#include "checks/findingsformat.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "import/importdriver.h"
#include "import/mappingsession.h"
#include "jpk/reader.h"
#include "jpk/writer.h"

#include <QTemporaryDir>
#include <cmath>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace tabulo;
using namespace tabulo::checks;
using namespace tabulo::checkstest;

namespace {

// Seeds address table rows from 0, while expected findings number them from 1: changing posting
// row 2 gives a finding at KZ 3. An expected row of 0 means the finding concerns the whole table
// or the header, and nullptr means it has no key. An empty list of findings says the change must
// go unreported.
const std::vector<FaultCase>& faultCases()
{
    // Built once, on the first call, so the returned reference stays valid. In the first case the
    // Ma amount drops from 230,00 to 229,99: entry DZ/1/2016 then has Wn 1 230,00 against Ma 1
    // 229,99, and account 222 no longer matches its postings, which is why one change yields two
    // findings.
    static const std::vector<FaultCase> cases = {
        {"unbalanced entry",
         [](Workspace& ws) { setF(ws.kontoZapis(), 1, "KwotaMa", 229.99); },
         {{"ZAPIS_NIEZBILANSOWANY", E, DZ, 1, "DZ/1/2016"}, {"ZOIS_OBROTY_ZAPISY", W, ZOIS, 4, "222"}},
         "suma Wn 1 230,00, suma Ma 1 229,99, różnica 0,01"},
        {"postings that differ from the journal amount",
         [](Workspace& ws) { setF(ws.dziennik(), 1, "DziennikKwotaOperacji", 550.00); },
         {{"ZAPIS_KWOTA_OPERACJI", W, DZ, 2, "DZ/2/2016"}},
         "500,00 (Wn = Ma) różni się od kwoty operacji w dzienniku 550,00"},
        {"posting to an unknown entry",
         [](Workspace& ws) { addPosting(ws, "DZ/9/2016", "100", 0, "201", 0); },
         {{"ZAPIS_BEZ_DZIENNIKA", E, KZ, 5, "DZ/9/2016"}},
         "„DZ/9/2016”, którego nie ma w dzienniku"},
        {"posting without an entry number",
         [](Workspace& ws) { setS(ws.kontoZapis(), 2, "NrZapisu", QStringLiteral("  ")); },
         {{"ZAPIS_BEZ_DZIENNIKA", E, KZ, 3, nullptr}, {"ZAPIS_BEZ_KONT", W, DZ, 2, "DZ/2/2016"}},
         "Wn 500,00, Ma 500,00"},
        {"journal entry without a number",
         [](Workspace& ws) { setS(ws.dziennik(), 1, "NrZapisuDziennika", QString()); },
         {{"DZIENNIK_BEZ_NUMERU", E, DZ, 2, nullptr}, {"ZAPIS_BEZ_DZIENNIKA", E, KZ, 3, "DZ/2/2016"}},
         "nie ma numeru (NrZapisuDziennika)"},
        {"turnovers of an account nothing is posted to",
         [](Workspace& ws) { addAccount(ws, "300", "bilansowe", 0, 0, 50.00, 50.00); },
         {{"ZOIS_OBROTY_ZAPISY", W, ZOIS, 7, "300"}},
         "(Wn 50,00, Ma 50,00) nie mają pokrycia w zapisach"},
        {"journal entry without postings",
         [](Workspace& ws) { addEntry(ws, "DZ/4/2016", QDate(2016, 6, 1), 10.00); },
         {{"ZAPIS_BEZ_KONT", W, DZ, 4, "DZ/4/2016"}},
         "kwota operacji 10,00"},
        {"entry number used twice",
         [](Workspace& ws) { addEntry(ws, "DZ/2/2016", QDate(2016, 6, 1), 500.00); },
         {{"DZIENNIK_NR_POWTORZONY", E, DZ, 4, "DZ/2/2016"}},
         "pierwszy raz w wierszu 2"},
        {"account missing from the trial balance",
         [](Workspace& ws) { setS(ws.kontoZapis(), 3, "KodKontaWinien", QStringLiteral("132")); },
         {{"KONTO_SPOZA_ZOIS", E, KZ, 4, "132"}, {"ZOIS_OBROTY_ZAPISY", W, ZOIS, 2, "131"}},
         "Konto „132” (zapisy Wn 200,00, Ma 0,00"},
        {"unknown account with nothing on its side",
         [](Workspace& ws) { addPosting(ws, "DZ/3/2016", "999", 0.0, "998", 0.0); },
         {}},
        {"balance that does not follow",
         [](Workspace& ws) { setF(ws.zois(), 0, "SaldoWinien", 1300.01); },
         {{"ZOIS_SUMA_SALD", W, ZOIS, 0, nullptr}, {"ZOIS_SALDO", E, ZOIS, 1, "100"}},
         "sald po stronie Wn 2 230,01 nie równa się sumie po stronie Ma 2 230,00"},
        {"cumulative turnovers that include the opening balance",
         [](Workspace& ws) { setF(ws.zois(), 0, "ObrotyWinienNarast", 1500.00); },
         {{"ZOIS_NARASTAJACO_Z_BO", W, ZOIS, 0, nullptr}},
         "w liczbie 1 (pierwsze: „100”)"},
        {"cumulative turnovers below the period's",
         [](Workspace& ws) {
             // The period's Wn turnover of account 201 is 1 230,00, so a cumulative 1 130,00 is
             // less than the period alone and must be reported.
             setF(ws.zois(), 2, "ObrotyWinienNarast", 1130.00);
             // The opening balance makes up for the lowered turnover: 100,00 + 1 130,00 = 1
             // 230,00, so the closing balance still follows and no ZOIS_SALDO joins in. The price
             // is a Wn opening sum of 1 100,00 that no longer equals the Ma side.
             setF(ws.zois(), 2, "BilansOtwarciaWinien", 100.00);
         },
         {{"ZOIS_SUMA_BO", W, ZOIS, 0, nullptr}, {"ZOIS_NARASTAJACO", W, ZOIS, 3, "201"}},
         "Suma bilansu otwarcia po stronie Wn 1 100,00"},
        {"period turnovers that differ from the postings",
         [](Workspace& ws) {
             // Account 700 loses 10,00 in all three fields together. Its own arithmetic therefore
             // still holds, and what remains to report is the table's sums, 1 930,00 against 1
             // 920,00, and the difference from the postings.
             setF(ws.zois(), 4, "ObrotyMa", 990.00);
             setF(ws.zois(), 4, "ObrotyMaNarast", 990.00);
             setF(ws.zois(), 4, "SaldoMa", 990.00);
         },
         {{"ZOIS_SUMA_OBROTOW", W, ZOIS, 0, nullptr},
          {"ZOIS_SUMA_SALD", W, ZOIS, 0, nullptr},
          {"ZOIS_OBROTY_ZAPISY", W, ZOIS, 5, "700"}},
         "obrotów okresu po stronie Wn 1 930,00 nie równa się sumie po stronie Ma 1 920,00"},
        {"booking date after the period",
         [](Workspace& ws) { setD(ws.dziennik(), 2, "DataKsiegowania", QDate(2017, 1, 2)); },
         {{"DATA_KSIEGOWANIA_POZA_OKRESEM", E, DZ, 3, "DZ/3/2016"}},
         "Data księgowania 2017-01-02 zapisu „DZ/3/2016” leży poza okresem 2016-01-01 – 2016-12-31"},
        {"booking date before the period",
         [](Workspace& ws) { setD(ws.dziennik(), 0, "DataKsiegowania", QDate(2015, 12, 31)); },
         {{"DATA_KSIEGOWANIA_POZA_OKRESEM", E, DZ, 1, "DZ/1/2016"}},
         "2015-12-31"},
        {"operation date after the period",
         [](Workspace& ws) { setD(ws.dziennik(), 0, "DataOperacji", QDate(2017, 1, 5)); },
         {{"DATA_OPERACJI_PO_OKRESIE", W, DZ, 1, "DZ/1/2016"}},
         "Data operacji 2017-01-05"},
        {"document date after the period",
         [](Workspace& ws) { setD(ws.dziennik(), 1, "DataDowodu", QDate(2017, 2, 1)); },
         {{"DATA_DOWODU_PO_OKRESIE", W, DZ, 2, "DZ/2/2016"}},
         "Data dowodu 2017-02-01"},
        {"period that ends before it starts",
         [](Workspace& ws) { ws.setHeaderDate(u"DataOd", QDate(2017, 1, 1)); },
         {{"OKRES_ODWROTNY", E, NAG, 0, nullptr}},
         "2017-01-01"},
        {"NIP with a wrong check digit",
         [](Workspace& ws) { ws.setHeader(u"NIP", QStringLiteral("5261040827")); },
         {{"NIP_CYFRA_KONTROLNA", E, NAG, 0, nullptr}},
         "„5261040827” ma błędną cyfrę kontrolną 7; dla cyfr 526104082 powinna nią być 8"},
        {"NIP whose digits allow no check digit",
         [](Workspace& ws) { ws.setHeader(u"NIP", QStringLiteral("5272684437")); },
         {{"NIP_CYFRA_KONTROLNA", E, NAG, 0, nullptr}},
         "nie istnieje poprawna cyfra kontrolna"},
        {"NIP written with dashes",
         [](Workspace& ws) { ws.setHeader(u"NIP", QStringLiteral("526-104-08-28")); },
         {{"NIP_FORMAT", E, NAG, 0, nullptr}},
         "„526-104-08-28”"},
        {"REGON with a wrong check digit",
         [](Workspace& ws) { ws.setHeader(u"REGON", QStringLiteral("012345678")); },
         {{"REGON_CYFRA_KONTROLNA", E, NAG, 0, nullptr}},
         "powinna nią być 5"},
        {"fourteen-digit REGON", [](Workspace& ws) { ws.setHeader(u"REGON", "14626289900018"); }, {}},
        {"no REGON", [](Workspace& ws) { ws.setHeader(u"REGON", QString()); }, {}},
        {"postal code without the dash",
         [](Workspace& ws) { ws.setHeader(u"KodPocztowy", QStringLiteral("90001")); },
         {{"KOD_POCZTOWY", W, NAG, 0, nullptr}},
         "„90001”"},
        {"foreign postal code",
         [](Workspace& ws) {
             // The country has to change along with the code: five digits without a dash are
             // reported for the fixture's own country, as the case of 90001 shows.
             ws.setHeader(u"KodKraju", QStringLiteral("DE"));
             ws.setHeader(u"KodPocztowy", QStringLiteral("10115"));
         },
         {}},
        {"currency amount without its code",
         [](Workspace& ws) { setS(ws.kontoZapis(), 3, "KodWalutyWinien", QString()); },
         {{"WALUTA_BEZ_KODU", W, KZ, 4, "DZ/3/2016"}},
         "po stronie Wn (KwotaWinienWaluta) 45,00"},
        {"currency code without its amount",
         [](Workspace& ws) { setS(ws.kontoZapis(), 0, "KodWalutyMa", QStringLiteral("EUR")); },
         {{"KOD_WALUTY_BEZ_KWOTY", W, KZ, 1, "DZ/1/2016"}},
         "kod waluty „EUR” (KodWalutyMa)"},
        {"amounts whose float sums differ below the grosz",
         [](Workspace& ws) {
             // In binary floating point 0.1 + 0.2 gives 0.30000000000000004, which is not equal to
             // 0.3. The case expects no finding, so a comparison of raw sums would fail here,
             // while whole grosze agree: 10 + 20 = 30.
             addEntry(ws, "DZ/4/2016", QDate(2016, 6, 1), 0.3);
             addPosting(ws, "DZ/4/2016", "100", 0.1, "", 0);
             addPosting(ws, "DZ/4/2016", "100", 0.2, "", 0);
             addPosting(ws, "DZ/4/2016", "", 0, "100", 0.3);
             // The trial balance must follow the added postings, or the turnover check would
             // report account 100. Wn becomes 500,30 through the same inexact additions.
             for (const char* f : {"ObrotyWinien", "ObrotyWinienNarast"})
                 setF(ws.zois(), 0, f, 500.00 + 0.1 + 0.2);
             // Ma rises by the same 0,30, so the closing balance needs no change: 1 000,00 +
             // 500,30 - 200,30 = 1 300,00.
             for (const char* f : {"ObrotyMa", "ObrotyMaNarast"})
                 setF(ws.zois(), 0, f, 200.3);
         },
         {}},
        {"synthetic account over its analytic one",
         [](Workspace& ws) {
             // The analytic account takes over all the turnover of 201, and the postings move to
             // it below. Account 201 keeps its figures and is still covered, because postings to
             // 201-1 count towards it. The sums now include the same money twice on unequal sides,
             // Wn 3 160,00 against Ma 2 430,00, hence the two warnings.
             addAccount(ws, "201-1", "bilansowe", 0, 0, 1230.00, 500.00);
             setS(ws.kontoZapis(), 0, "KodKontaWinien", QStringLiteral("201-1"));
             setS(ws.kontoZapis(), 1, "KodKontaWinien", QStringLiteral("201-1"));
             setS(ws.kontoZapis(), 2, "KodKontaMa", QStringLiteral("201-1"));
         },
         {{"ZOIS_SUMA_OBROTOW", W, ZOIS, 0, nullptr}, {"ZOIS_SUMA_SALD", W, ZOIS, 0, nullptr}},
         "kilka poziomów tego samego konta"},
        {"synthetic account whose turnovers differ from its analytic ones",
         [](Workspace& ws) {
             // The two analytic accounts share the turnover of 201: Wn 1 000,00 + 230,00 = 1
             // 230,00 and Ma 500,00. The postings are moved to match, so neither of them is
             // reported itself.
             addAccount(ws, "201-1", "bilansowe", 0, 0, 1000.00, 500.00);
             addAccount(ws, "201-2", "bilansowe", 0, 0, 230.00, 0);
             setS(ws.kontoZapis(), 0, "KodKontaWinien", QStringLiteral("201-1"));
             setS(ws.kontoZapis(), 1, "KodKontaWinien", QStringLiteral("201-2"));
             setS(ws.kontoZapis(), 2, "KodKontaMa", QStringLiteral("201-1"));
             // The synthetic account now shows 30,00 less than the 1 230,00 posted below it. The
             // Wn sum of the table becomes 1 930,00 - 30,00 + 1 230,00 = 3 130,00, the figure
             // looked for in the message.
             setF(ws.zois(), 2, "ObrotyWinien", 1200.00);
             setF(ws.zois(), 2, "ObrotyWinienNarast", 1200.00);
             // Keeps the balance in step with the lowered turnover, 1 200,00 - 500,00 = 700,00;
             // otherwise a ZOIS_SALDO finding would be added to the expected ones.
             setF(ws.zois(), 2, "SaldoWinien", 700.00);
         },
         {{"ZOIS_SUMA_OBROTOW", W, ZOIS, 0, nullptr},
          {"ZOIS_SUMA_SALD", W, ZOIS, 0, nullptr},
          {"ZOIS_OBROTY_ZAPISY", W, ZOIS, 3, "201"}},
         "obrotów okresu po stronie Wn 3 130,00"},
        {"off-balance account out of the sums",
         [](Workspace& ws) { addAccount(ws, "990", "pozabilansowe", 54000.00, 0, 0, 0); },
         {}},
        {"account listed twice in the trial balance",
         [](Workspace& ws) { addAccount(ws, "801", "bilansowe", 0, 0, 0, 0); },
         {{"ZOIS_KONTO_POWTORZONE", W, ZOIS, 7, "801"}},
         "pierwszy raz w wierszu 6"},
    };
    return cases;
}

} // namespace

// The baseline for the seeded cases: a finding that the fixture gave by itself would turn up in
// those cases as well and blur what the seed caused.
TEST(BookChecks, ConsistentBooksGiveNoFinding)
{
    Workspace ws;
    fillConsistentBooks(ws);
    const CheckResult r = checkBooks(ws);
    EXPECT_TRUE(r.findings.empty()) << describe(r.findings);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.warnings, 0);
}

TEST(BookChecks, EachSeededFaultGivesExactlyItsFindings)
{
    // Each case gets its own workspace, so one seed cannot affect the next. The fixture is filled
    // before seeding because the seeds change rows by their position in it. The trace adds the
    // case name to a failure, which would otherwise point at the same line for every case.
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        fillConsistentBooks(ws);
        c.seed(ws);
        expectFindings(checkBooks(ws), c);
    }
}

TEST(BookChecks, ManyFaultsOfOneKindAreListedUpToTheLimitAndCounted)
{
    Workspace ws;
    fillConsistentBooks(ws);
    // Zero amounts leave the turnovers of accounts 100 and 201 as they were, so the unknown entry
    // numbers are the one fault in the books.
    for (int i = 0; i < 5; ++i)
        addPosting(ws, QStringLiteral("X/%1").arg(i), "100", 0, "201", 0);
    // With a limit of 2, five faults of one code become two listed findings and one closing
    // finding that stands for the other three.
    const CheckResult r = checkBooks(ws, CheckOptions{2});
    // An assertion rather than an expectation, because the lines below index three elements.
    ASSERT_EQ(r.findings.size(), 3u) << describe(r.findings);
    EXPECT_EQ(r.findings[0].key, QStringLiteral("X/0"));
    EXPECT_EQ(r.findings[1].key, QStringLiteral("X/1"));
    EXPECT_EQ(r.findings[2].code, QStringLiteral("ZAPIS_BEZ_DZIENNIKA"));
    // The closing finding belongs to no single row, so its row is 0.
    EXPECT_EQ(r.findings[2].row, 0);
    EXPECT_TRUE(r.findings[2].message.contains(u"(3); łącznie jest ich 5")) << r.findings[2].message.toStdString();
    // The counter takes in the unlisted faults too: 5, not the 3 entries of the list.
    EXPECT_EQ(r.errors, 5);
}

TEST(BookChecks, EmptyWorkspaceOnlyLacksItsNip)
{
    // Empty tables give nothing to compare and an empty REGON is accepted, but a missing NIP is
    // reported, with the same code as a badly written one.
    const CheckResult r = checkBooks(Workspace());
    ASSERT_EQ(r.findings.size(), 1u) << describe(r.findings);
    EXPECT_EQ(r.findings[0].code, QStringLiteral("NIP_FORMAT"));
}

TEST(BookChecks, GroszeAreShownWithGroupsAndTheDecimalComma)
{
    EXPECT_EQ(formatGrosze(-123456789), QStringLiteral("-1 234 567,89"));
    EXPECT_EQ(formatGrosze(5), QStringLiteral("0,05"));
    // The whole part of -5 grosze is zero and carries no sign, so the minus has to come from the
    // amount itself.
    EXPECT_EQ(formatGrosze(-5), QStringLiteral("-0,05"));
    EXPECT_EQ(formatGrosze(100000), QStringLiteral("1 000,00"));
    EXPECT_EQ(formatGrosze(99999), QStringLiteral("999,99"));
    // The conversion comes before the multiplication, so the product is computed as Grosze. Sums
    // can exceed the largest single amount, and four times that amount must still print digit for
    // digit.
    EXPECT_EQ(formatGrosze(Grosze{kMaxAmountCents} * 4), QStringLiteral("39 999 999 999 999 999,96"));
}

// What the import or the reader rounded or could not read is an error of the books: the file
// would not say what they say. One finding per value, with its row, field and text.
TEST(BookChecks, ValuesRoundedOrUnreadableAreErrors)
{
    Workspace ws;
    fillConsistentBooks(ws);
    LedgerTable& kz = ws.kontoZapis();
    // The note carries the row from 0, the text as it stood in the source, and the file with its
    // line. It changes no cell: the message below ends in 230.00 because that is what the fixture
    // holds there, not because 1000,004 was rounded to it.
    kz.noteValueProblem({ValueProblem::Kind::Rounded, col(kz, "KwotaWinien"), 1, QStringLiteral("1000,004"),
                         QStringLiteral("dane.txt"), 111});
    LedgerTable& dz = ws.dziennik();
    dz.noteValueProblem({ValueProblem::Kind::Unreadable, col(dz, "DziennikKwotaOperacji"), 2, QStringLiteral("NaN"), {}, 0});

    const CheckResult r = checkBooks(ws);
    ASSERT_EQ(r.findings.size(), 2u) << describe(r.findings);
    EXPECT_EQ(r.errors, 2);
    // Expected in the order of the report, which puts the journal before the postings although the
    // posting's note was made first.
    const struct
    {
        const char* code;
        Section section;
        qsizetype row;
        const char* field;
        const char* message;
    } expected[] = {
        {"WARTOSC_NIECZYTELNA", DZ, 3, "DziennikKwotaOperacji",
         "pole DziennikKwotaOperacji, wiersz 3: \"NaN\" nie jest poprawną wartością pola - pole pozostało puste"},
        {"KWOTA_ZAOKRAGLONA", KZ, 2, "KwotaWinien",
         "pole KwotaWinien, wiersz 2 (plik dane.txt, wiersz 111): kwota \"1000,004\" ma więcej niż 2 miejsca po "
         "przecinku - zaokrąglono do 230.00"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Finding& f = r.findings[i];
        EXPECT_EQ(f.code, QString::fromLatin1(expected[i].code));
        EXPECT_EQ(f.severity, E);
        EXPECT_EQ(f.section, expected[i].section);
        EXPECT_EQ(f.row, expected[i].row);
        EXPECT_EQ(f.field, QString::fromLatin1(expected[i].field));
        EXPECT_EQ(f.message, QString::fromUtf8(expected[i].message));
    }

    // The notes go with their rows: rows above move them up, a deleted row takes its own along,
    // and emptying the table clears them.
    kz.removeRow(0);
    // The note was on row 1, so deleting row 0 must leave it in place but renumbered to 0.
    ASSERT_EQ(kz.valueProblems().size(), 1u);
    EXPECT_EQ(kz.valueProblems()[0].row, 0);
    kz.removeRow(0);
    EXPECT_EQ(kz.valueProblemCount(), 0);
    // Clears the note by row and column without touching the row, the way to drop it once the
    // value has been replaced by hand.
    dz.forgetValueProblem(2, col(dz, "DziennikKwotaOperacji")); // the accountant's own value now
    EXPECT_EQ(valueProblems(ws, 10).total, 0);
    // Other findings are allowed at this point, since deleting two postings has unbalanced the
    // books. What matters is that the two value codes are gone.
    for (const Finding& f : checkBooks(ws).findings)
        EXPECT_TRUE(f.code != u"KWOTA_ZAOKRAGLONA" && f.code != u"WARTOSC_NIECZYTELNA") << describe({f});
}

TEST(BookChecks, IdentifierCheckDigits)
{
    // The weighted sum of the first nine digits modulo 11 must equal the tenth: for 526104082 it
    // is 162, and 162 mod 11 = 8.
    EXPECT_TRUE(nipDigitsValid(u"5261040828"));
    EXPECT_TRUE(nipDigitsValid(u"5272684423"));
    EXPECT_FALSE(nipDigitsValid(u"5261040827"));
    // Here the sum is 208 and 208 mod 11 = 10, which no single digit can match, so every tenth
    // digit is refused.
    EXPECT_FALSE(nipDigitsValid(u"5272684437")); // the first nine digits allow no check digit
    EXPECT_FALSE(nipDigitsValid(u"526104082"));
    EXPECT_FALSE(nipDigitsValid(u"52610408x8"));
    // For nine digits the weighted sum of the first eight is 148, and 148 mod 11 = 5, the last
    // digit. The fourteen-digit form below has a check digit of its own at the end, so
    // 14626289900017 fails although its first nine digits are valid.
    EXPECT_TRUE(regonDigitsValid(u"012345675"));
    EXPECT_TRUE(regonDigitsValid(u"146262899"));
    EXPECT_TRUE(regonDigitsValid(u"14626289900018"));
    EXPECT_FALSE(regonDigitsValid(u"14626289900017"));
    EXPECT_FALSE(regonDigitsValid(u"012345678"));
    // Ten digits are neither of the two accepted lengths, even though the number starts with a
    // valid REGON.
    EXPECT_FALSE(regonDigitsValid(u"0123456750"));
}

namespace {

// The example books, imported as the README's main job does.
void importExample(Workspace& ws)
{
    // A failed ASSERT here leaves this function but not the test that called it, so the caller
    // goes on with whatever was loaded.
    SettingsFile settings;
    // The session is loaded first because the import works on the workspace it sets up. The source
    // directory is pasted into the path at compile time, so the test does not depend on the
    // directory it runs in.
    ASSERT_TRUE(loadSession(ws, settings, CommandLine{}, QStringLiteral(TABULO_SOURCE_DIR "/examples/JPK_KR1_Ustawienia.ini")));
    RecordingPrompter prompter;
    NullProgress progress;
    ASSERT_TRUE(ImportujWszystko(ws, prompter, progress, QStringLiteral(TABULO_SOURCE_DIR "/examples/ksiegi_2016.txt")));
    // Guards against an import that reports success but brings in too few rows, which could let
    // the checks pass for want of data.
    ASSERT_EQ(ws.kontoZapis().rowCount(), 150);
}

} // namespace

TEST(BookChecks, ExampleBooksGiveNoError)
{
    Workspace ws;
    importExample(ws);
    const CheckResult r = checkBooks(ws);
    // Warnings are accepted for the example books. Going through the findings one by one prints
    // the offending one, where the counter below would give just a number.
    for (const Finding& f : r.findings)
        EXPECT_NE(f.severity, Severity::Error) << describe({f});
    EXPECT_EQ(r.errors, 0);

    // The same books written to a JPK_KR file and read back.
    QTemporaryDir dir;
    // Set before the output request is built from the workspace; the same setting later tells the
    // reader which file to load.
    ws.setText(Setting::OutputFile, dir.filePath(QStringLiteral("JPK_KR_2016.xml")));
    RecordingPrompter prompter;
    NullProgress progress;
    jpk::OutputRequest request = jpk::outputRequest(ws);
    ASSERT_EQ(jpk::writeDocument(ws, request, prompter, progress), jpk::GenerateStatus::Written);
    // A separate workspace, so the second check sees what came from the file and nothing left over
    // from the import.
    Workspace loaded;
    ASSERT_EQ(jpk::loadJpk(loaded, prompter, ws.text(Setting::OutputFile)), jpk::LoadStatus::Loaded);
    const CheckResult back = checkBooks(loaded);
    EXPECT_EQ(back.errors, 0) << describe(back.findings);
    // An equal number of warnings shows that the round trip neither hid a doubtful value nor
    // introduced one.
    EXPECT_EQ(back.warnings, r.warnings) << describe(back.findings);
}
