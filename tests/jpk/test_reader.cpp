/*
 * Loads JPK files into a Workspace and checks the rows, header values, counts and messages that
 * come out, down to the exact text. A test builds the bytes, the fixture writes them to a
 * temporary directory, and loadJpk reads them back from there. The round-trip tests go on to write
 * the workspace with generateTo() and compare the two files, or have the schema check judge the
 * result. Messages pile up in the fixture's prompter, so tests that count them clear it before
 * each load.
 */
#include "jpktestutil.h"

#include "jpk/reader.h"
#include "jpk/writer.h"

#include "core/codepage.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::jpk;
using namespace tabulo::jpktest;

namespace {

// Ends before the root is closed: loadRows() adds the rows and "</JPK>". Its oddities are used by
// tests below. DataDo has month 13 and so reads as no date, and NIP has blanks around it that must
// survive. The kodSystemowy attribute has exactly the value without which a load ends as
// WrongSystem.
const char* kHead = R"~(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="http://jpk.mf.gov.pl/wzor/2016/03/09/03091/" xmlns:etd="e">
  <Naglowek>
    <KodFormularza kodSystemowy="JPK_KR (1)" wersjaSchemy="1-0">JPK_KR</KodFormularza>
    <DataWytworzeniaJPK>2016-04-01T10:00:00</DataWytworzeniaJPK>
    <DataOd>2016-01-01</DataOd>
    <DataDo>2016-13-31</DataDo>
    <DomyslnyKodWaluty>PLN</DomyslnyKodWaluty>
    <KodUrzedu>1471</KodUrzedu>
  </Naglowek>
  <Podmiot1>
    <IdentyfikatorPodmiotu><etd:NIP> 123 </etd:NIP><etd:PelnaNazwa>Zakład Łódź</etd:PelnaNazwa></IdentyfikatorPodmiotu>
    <AdresPodmiotu><etd:KodKraju>PL</etd:KodKraju><etd:Miejscowosc>Łódź</etd:Miejscowosc></AdresPodmiotu>
  </Podmiot1>
)~";

// GoogleTest makes a new fixture for each test, so the workspace, the messages and the directory
// start empty every time. Within one test they carry over from load to load, which the tests on
// refusals and on appended rows depend on.
struct ReaderFixture : ::testing::Test
{
    QTemporaryDir dir;
    Workspace ws;
    RecordingPrompter prompter;
    LoadCounts counts;

    // Without a name the file is always in.xml, so a later load in the same test replaces the
    // earlier file; pass a name where both must exist side by side. The write is checked with
    // EXPECT_TRUE since the function returns a value.
    QString file(const QByteArray& body, const char* name = "in.xml")
    {
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeAll(p, body));
        return p;
    }
    // Passes the fixture's counts to each load, so after a call they describe that load and not
    // the sum of several.
    LoadStatus load(const QByteArray& body) { return loadJpk(ws, prompter, file(body), &counts); }
    LoadStatus loadRows(const char* rows) { return load(QByteArray(kHead) + rows + "</JPK>"); }

    // Compares amounts as text, which shows each digit and the sign. It does not tell an empty
    // field from a zero one; null() is there for that.
    std::string f(LedgerTable& t, qsizetype r, const char* field) { return amountText(t.amount(r, t.fieldIndex(QString::fromLatin1(field)))); }
    bool null(LedgerTable& t, qsizetype r, const char* field) { return t.isNull(r, t.fieldIndex(QString::fromLatin1(field))); }
    QString s(LedgerTable& t, qsizetype r, const char* field) { return t.string(r, t.fieldIndex(QString::fromLatin1(field))); }
};

using Reader = ReaderFixture;

// Generates the workspace into a file with a given clock and returns the bytes.
QByteArray generateTo(Workspace& ws, const QString& path, QDateTime when)
{
    // A prompter of its own keeps what the writer says out of the fixture's messages, which the
    // tests compare exactly.
    RecordingPrompter p;
    p.defaultAnswer = true;
    NullProgress progress;
    GenerateOptions o;
    // The clock is handed in, so two files made from equal books differ in a known way: only in
    // the creation time.
    o.now = [when] { return when; };
    // The path travels through the workspace's settings, so it has to be set before
    // outputRequest() builds the request from them. The setting stays changed in the caller's
    // workspace.
    ws.setText(Setting::OutputFile, path);
    OutputRequest request = outputRequest(ws);
    EXPECT_EQ(writeDocument(ws, request, p, progress, o), GenerateStatus::Written);
    return readAll(path);
}

// Cuts the whole creation-time element out, tags included, so that files generated with different
// clocks can be compared byte for byte. The rest of the file, layout and order included, still has
// to be equal.
QByteArray withoutStamp(QByteArray b)
{
    static const QRegularExpression re(QStringLiteral("<DataWytworzeniaJPK>[^<]*</DataWytworzeniaJPK>"));
    return QString::fromUtf8(b).replace(re, QString()).toUtf8();
}

} // namespace

// Exponents, a decimal comma, hexadecimal and a lone point are no numbers here, though a general
// number parser would take some of them. The long values show that cents must be computed in
// integers: 999999999999999.99 is 99999999999999999 cents, which a double would turn into
// 100000000000000000. Sixteen digits before the point still fit; seventeen are TooLarge.
TEST(textToAmount, TheSchemasDecimalOnly)
{
    struct Case
    {
        const char* text;
        AmountRead read;
        std::int64_t cents;
    } cases[] = {
        {"100.00", AmountRead::Exact, 10000},   {".5", AmountRead::Exact, 50},       {"5.", AmountRead::Exact, 500},
        {"-2.5", AmountRead::Exact, -250},      {"+3", AmountRead::Exact, 300},      {"14749.551", AmountRead::Rounded, 1474955},
        {"1,50", AmountRead::NoNumber, 0},      {"1e3", AmountRead::NoNumber, 0},    {"1.4E4", AmountRead::NoNumber, 0},
        {"NaN", AmountRead::NoNumber, 0},       {"inf", AmountRead::NoNumber, 0},    {"", AmountRead::NoNumber, 0},
        {".", AmountRead::NoNumber, 0},         {"--1", AmountRead::NoNumber, 0},    {"0x10", AmountRead::NoNumber, 0},
        {"12345678901234567.00", AmountRead::TooLarge, 0},
        {"999999999999999.99", AmountRead::Exact, 99999999999999999},
        {"1234567890123456.78", AmountRead::Exact, 123456789012345678},
    };
    for (const auto& c : cases) {
        // A fresh amount for each case: a reading that fails has to leave it at 0 cents, never at
        // part of the number.
        Amount a;
        EXPECT_EQ(textToAmount(c.text, a), c.read) << c.text;
        EXPECT_EQ(a.cents(), c.cents) << c.text;
    }
}

TEST_F(Reader, RoundTripGivesTheSameDocument)
{
    fillSmallBooks(ws);
    // The largest amounts and one of a grosz come back to the digit.
    auto& d = ws.dziennik();
    // Added to the two journal rows of the small books, these become rows 2, 3 and 4, hence
    // "Dziennik:5" below, 0.01 in row 2 and the negative limit in row 4.
    for (const std::int64_t cents : {std::int64_t{1}, kMaxAmountCents, -kMaxAmountCents}) {
        const qsizetype r = d.append();
        d.setAmount(r, d.fieldIndex(u"DziennikKwotaOperacji"), Amount::fromCents(cents));
        d.post();
    }
    const QByteArray first = generateTo(ws, dir.filePath("first.xml"), QDateTime(QDate(2017, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(first.contains("<DziennikKwotaOperacji>9999999999999999.99</DziennikKwotaOperacji>"));

    Workspace back;
    ASSERT_EQ(loadJpk(back, prompter, dir.filePath("first.xml"), &counts), LoadStatus::Loaded);
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:3, Dziennik:5, Zapisy:4"));
    EXPECT_EQ(back.header(u"PelnaNazwa"), ws.header(u"PelnaNazwa"));
    EXPECT_EQ(back.headerDate(u"DataDo"), ws.headerDate(u"DataDo"));
    auto& bd = back.dziennik();
    EXPECT_EQ(bd.integer(0, 0), 1); // the running number lands in the journal's first field
    EXPECT_TRUE(back.kontoZapis().isNull(0, 0)); // "#Zapisu" has no element
    EXPECT_EQ(f(bd, 2, "DziennikKwotaOperacji"), "0.01");
    EXPECT_EQ(f(bd, 4, "DziennikKwotaOperacji"), "-9999999999999999.99");
    // The limits are exact amounts, so reading them back must not be noted as rounding.
    EXPECT_EQ(valueProblems(back, 10).total, 0);

    // Written from the loaded copy and with another clock, so a value lost in either direction
    // shows up as a difference.
    const QByteArray second = generateTo(back, dir.filePath("second.xml"), QDateTime(QDate(2018, 5, 6), QTime(7, 8, 9)));
    // The files must differ as they stand; this proves that the clock reached the file and that
    // withoutStamp() had something to remove.
    EXPECT_NE(first, second);
    EXPECT_EQ(withoutStamp(second), withoutStamp(first));
}

// What the tables cannot take as the file has it is said, with its row and field, and never
// becomes 0 or day 0: more decimal places are rounded, what is no amount or date stays empty.
TEST_F(Reader, ValuesRoundedOrUnreadableAreSaidNotZero)
{
    // Each of the five amounts fails in its own way: too many decimals, NaN, an empty element, an
    // exponent, and seventeen digits before the point. With the date of 30 February that makes the
    // six problems counted below. The unreadable DataDo in the head is not among them, since only
    // table values are counted.
    EXPECT_EQ(loadRows(R"(
<ZOiS><KodKonta>100</KodKonta><BilansOtwarciaWinien>14749.551</BilansOtwarciaWinien><BilansOtwarciaMa>NaN</BilansOtwarciaMa>
  <ObrotyWinien></ObrotyWinien><ObrotyMa>1.4E4</ObrotyMa><SaldoMa>99999999999999999.00</SaldoMa></ZOiS>
<Dziennik><LpZapisuDziennika>1</LpZapisuDziennika><DataOperacji>2025-02-30</DataOperacji>
  <DziennikKwotaOperacji>12.50</DziennikKwotaOperacji></Dziennik>)"),
              LoadStatus::Loaded);
    auto& z = ws.zois();
    // Rounding keeps a value and says so; the four fields after it stay empty because nothing in
    // them could be read as an amount.
    EXPECT_EQ(f(z, 0, "BilansOtwarciaWinien"), "14749.55");
    for (const char* field : {"BilansOtwarciaMa", "ObrotyWinien", "ObrotyMa", "SaldoMa"})
        EXPECT_TRUE(null(z, 0, field)) << field;
    // The bad date empties its own field only: the amount in the same row is still read.
    EXPECT_TRUE(null(ws.dziennik(), 0, "DataOperacji"));
    EXPECT_EQ(f(ws.dziennik(), 0, "DziennikKwotaOperacji"), "12.50");

    const ValueProblemList problems = valueProblems(ws, 10);
    EXPECT_EQ(problems.total, 6);
    const QString said = prompter.last();
    // Rounded and unreadable values share one total. The details that follow name the table, field
    // and row, with rows counted from 1.
    EXPECT_TRUE(said.startsWith(QStringLiteral("Wczytano pozycji ZOiS:1, Dziennik:1, Zapisy:0\r\nKwoty zaokrąglone lub "
                                               "nieczytelne: 6\r\n")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ZOiS, pole BilansOtwarciaWinien, wiersz 1: kwota \"14749.551\" ma więcej "
                                             "niż 2 miejsca po przecinku - zaokrąglono do 14749.55")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ZOiS, pole BilansOtwarciaMa, wiersz 1: \"NaN\" nie jest poprawną "
                                             "wartością pola - pole pozostało puste")));
    EXPECT_TRUE(problems.lines.contains(QStringLiteral("Dziennik, pole DataOperacji, wiersz 1: \"2025-02-30\" nie jest "
                                                       "poprawną wartością pola - pole pozostało puste")))
        << problems.lines.join(u'\n').toStdString();
}

TEST_F(Reader, ThirdPartySampleLoadsAndIsWrittenBackValid)
{
    const QString sample = sharedDir() + QStringLiteral("/samples/jpk_kr1_valid.JpkEdytor.xml");
    ASSERT_EQ(loadJpk(ws, prompter, sample, &counts), LoadStatus::Loaded);
    EXPECT_EQ(counts.zois, 4);
    EXPECT_EQ(counts.dziennik, 2);
    EXPECT_EQ(counts.zapisy, 4);
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:4, Dziennik:2, Zapisy:4"));
    EXPECT_EQ(ws.header(u"Gmina"), QStringLiteral("Wałbrzych"));
    EXPECT_EQ(ws.header(u"NIP"), QStringLiteral("8117960116"));
    EXPECT_EQ(ws.headerDate(u"DataOd"), QDate(2020, 1, 1));
    EXPECT_EQ(f(ws.zois(), 0, "BilansOtwarciaWinien"), "12345.72");

    // Loads what was just written into a second workspace, so that the sample's data pass through
    // both the reader and the writer.
    const QString out = dir.filePath("back.xml");
    generateTo(ws, out, QDateTime::currentDateTime());
    Workspace again;
    ASSERT_EQ(loadJpk(again, prompter, out, &counts), LoadStatus::Loaded);
    EXPECT_EQ(counts.zapisy, 4);
    // Starts at 1 because field 0, the running "#Zapisu", has no element in the file. Only
    // emptiness is compared: an amount the sample leaves out must not come back as 0.00.
    for (int c = 1; c < ws.kontoZapis().fieldCount(); ++c)
        for (qsizetype r = 0; r < 4; ++r)
            EXPECT_EQ(ws.kontoZapis().isNull(r, c), again.kontoZapis().isNull(r, c));
    // The schema check depends on xmllint. It stands last because GTEST_SKIP leaves the test at
    // once, and the checks above should run on machines without the tool too.
    const Validation v = validate(out);
    if (!v.ran)
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    EXPECT_TRUE(v.valid) << v.output.toStdString();
}

// The third-party sample as other systems write it: comments between rows and inside values,
// CDATA, whitespace and line breaks around numbers and dates (the schema collapses them), and
// characters Windows-1250 has no place for. Nothing is lost, the counts of what had to change
// are said once, and the file written back is valid.
TEST_F(Reader, WhatOtherSystemsWriteLosesNothing)
{
    QByteArray xml = readAll(sharedDir() + QStringLiteral("/samples/jpk_kr1_valid.JpkEdytor.xml"));
    ASSERT_FALSE(xml.isEmpty());
    // Replaces the first occurrence and fails if the text is not there, so a change in the sample
    // cannot quietly turn one of the cases below into no change at all. The ASSERT leaves only the
    // lambda; the test itself goes on.
    const auto change = [&](const char* from, const char* to) {
        const qsizetype at = xml.indexOf(from);
        ASSERT_GE(at, 0) << from;
        xml.replace(at, qsizetype(std::strlen(from)), to);
    };
    // The first rows of the section now have a comment and a processing instruction between them;
    // the count of 4 below shows that neither ends the section.
    change("  </ZOiS>\n  <ZOiS typ=\"G\">", "  </ZOiS>\n  <!-- konto 2 -->\n  <?generator x?>\n  <ZOiS typ=\"G\">");
    // The comment splits the element's content into two nodes, yet the date before it must still
    // be read.
    change("<DataKsiegowania>2020-01-27</DataKsiegowania>",
           "<DataKsiegowania>2020-01-27<!-- zaksięgowano --></DataKsiegowania>");
    change("<KwotaWinien>52354.63</KwotaWinien>", "<KwotaWinien>\n      52354.63\n    </KwotaWinien>");
    change("<DataDowodu>2020-01-26</DataDowodu>", "<DataDowodu> 2020-01-26\t</DataDowodu>");
    // Text, CDATA and text again have to be joined in order. The last three signs have no place in
    // Windows-1250, so each becomes "?" and the message counts 3.
    change("<OpisOperacji>Zwykła operacja</OpisOperacji>",
           "<OpisOperacji>Zwykła <![CDATA[<operacja>]]> ø № ✓</OpisOperacji>");
    change("<KwotaMa>3456.74</KwotaMa>", "<KwotaMa>\r\n3456.74 </KwotaMa>");
    const QString in = file(xml, "others.xml");
    ASSERT_EQ(loadJpk(ws, prompter, in, &counts), LoadStatus::Loaded);
    EXPECT_EQ(counts.zois, 4);
    EXPECT_EQ(counts.dziennik, 2);
    EXPECT_EQ(counts.zapisy, 4);
    // Compared whole: the blanks and line breaks around numbers and dates were taken off without
    // being reported as a problem.
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:4, Dziennik:2, Zapisy:4\r\n"
                                              "Znaki spoza Windows-1250 zastąpione przez \"?\": 3"));
    auto& d = ws.dziennik();
    EXPECT_EQ(d.date(0, d.fieldIndex(u"DataKsiegowania")), dateValueFromQDate(QDate(2020, 1, 27)));
    EXPECT_EQ(d.date(0, d.fieldIndex(u"DataDowodu")), dateValueFromQDate(QDate(2020, 1, 26)));
    EXPECT_EQ(s(d, 0, "OpisOperacji"), QStringLiteral("Zwykła <operacja> ? ? ?"));
    auto& k = ws.kontoZapis();
    EXPECT_EQ(f(k, 0, "KwotaWinien"), "52354.63");
    EXPECT_EQ(f(k, 0, "KwotaMa"), "3456.74");

    const QString out = dir.filePath("others_back.xml");
    generateTo(ws, out, QDateTime::currentDateTime());
    const Validation v = validate(out);
    if (!v.ran)
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    EXPECT_TRUE(v.valid) << v.output.toStdString();
}

// The sample with every element of the JPK namespace under a prefix, as some systems write it.
TEST_F(Reader, PrefixedElementsReadAsUnprefixed)
{
    QString xml = QString::fromUtf8(readAll(sharedDir() + QStringLiteral("/samples/jpk_kr1_valid.JpkEdytor.xml")));
    ASSERT_FALSE(xml.isEmpty());
    // Puts "tns:" in front of each opening, closing or empty tag without a prefix: "<ZOiS typ"
    // becomes "<tns:ZOiS typ". Tags with etd: or kck: are left alone, and so are the declaration
    // and comments, because "?" and "!" are no letters.
    xml.replace(QRegularExpression(QStringLiteral("<(/?)(?!etd:|kck:)([A-Za-z][A-Za-z0-9]*)([\\s>/])")),
                QStringLiteral("<\\1tns:\\2\\3"));
    // The default namespace has to become the tns one, or the new prefix would be undeclared and
    // the file no longer proper XML with namespaces.
    xml.replace(QStringLiteral("xmlns=\"http://jpk.mf.gov.pl"), QStringLiteral("xmlns:tns=\"http://jpk.mf.gov.pl"));
    // Guards the test itself: had the pattern matched nothing, the plain sample would load and
    // prove nothing about prefixes.
    ASSERT_TRUE(xml.contains(QStringLiteral("<tns:KontoZapis"))) << xml.left(400).toStdString();
    ASSERT_EQ(loadJpk(ws, prompter, file(xml.toUtf8(), "prefixed.xml"), &counts), LoadStatus::Loaded)
        << prompter.last().toStdString();
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:4, Dziennik:2, Zapisy:4"));
    EXPECT_EQ(ws.header(u"NIP"), QStringLiteral("8117960116"));
    EXPECT_EQ(f(ws.zois(), 0, "BilansOtwarciaWinien"), "12345.72");
}

TEST_F(Reader, RefusalsChangeNothing)
{
    // Something must be there to lose: three ZOiS rows and a marked NIP, both looked at again
    // after each refusal.
    fillSmallBooks(ws);
    ws.setHeader(u"NIP", QStringLiteral("keep"));
    struct Case
    {
        QByteArray body;
        LoadStatus status;
        QString message; // the start of the only message
    } cases[] = {
        {"<JPK><Naglowek>", LoadStatus::OpenFailed, QStringLiteral("Błąd wczytania pliku XML\r")},
        {"", LoadStatus::OpenFailed, QStringLiteral("Błąd wczytania pliku XML\r")},
        {"<Faktura/>", LoadStatus::NotJpk, QStringLiteral("Plik XML nie zawiera bloku <JPK>")},
        {"<JPK><Naglowek><KodFormularza>JPK_KR</KodFormularza></Naglowek><ZOiS/></JPK>", LoadStatus::WrongSystem,
         QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"JPK_KR (1)\"")},
        {"<JPK><Naglowek><KodFormularza kodSystemowy=\"JPK_KR(1)\"/></Naglowek><ZOiS/></JPK>",
         LoadStatus::WrongSystem,
         QStringLiteral("Plik XML nie zawiera odpowiedniego atrybutu KodSystemowy=\"JPK_KR (1)\"")},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the size of 1 below means one message per refusal.
        prompter.entries.clear();
        EXPECT_EQ(load(c.body), c.status) << c.body.toStdString();
        ASSERT_EQ(prompter.entries.size(), 1u) << c.body.toStdString();
        EXPECT_TRUE(prompter.last().startsWith(c.message)) << prompter.last().toStdString();
        EXPECT_EQ(ws.zois().rowCount(), 3);
        EXPECT_EQ(ws.header(u"NIP"), QStringLiteral("keep"));
    }
    prompter.entries.clear();
    EXPECT_EQ(loadJpk(ws, prompter, dir.filePath("missing.xml")), LoadStatus::OpenFailed);
    EXPECT_TRUE(prompter.last().startsWith(u"Błąd wczytania pliku XML\r"));
    // "Błąd wczytania pliku XML" and the \r take 25 characters, so a longer message proves that a
    // reason follows them.
    EXPECT_GT(prompter.last().size(), 26);
}

// What the parser would let through: bytes that are no UTF-8, and references to entities it
// does not expand (kept as "&x;" they would be written back as "&amp;x;").
TEST_F(Reader, TextThatIsNotUtf8OrNamesAnUnknownEntityIsRefused)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<JPK>\n<Naglowek>";
    const struct
    {
        QByteArray body;
        QString message; // empty: the text passes this check
    } cases[] = {
        {head + "<KodFormularza>\xC5\x81\xC3\xB3\x64\xC5\xBA</KodFormularza>", {}},
        {head + "\n<KodFormularza>\xA3\xF3\x64\x9F</KodFormularza>", "Niepoprawny znak UTF-8 (bajt 71, wiersz 4)"},
        {head + "<KodFormularza>\xED\xA0\x80</KodFormularza>", "Niepoprawny znak UTF-8"}, // a surrogate
        {head + "<KodFormularza>\xC0\xAF</KodFormularza>", "Niepoprawny znak UTF-8"},     // overlong
        {head + "\n<KodFormularza>A &x; B</KodFormularza>", "Odwołanie do nieznanej encji \"&x;\" (wiersz 4)"},
        {head + "<KodFormularza a=\"&nbsp;\"/>", "Odwołanie do nieznanej encji \"&nbsp;\" (wiersz 3)"},
        {head + "<KodFormularza>R&D</KodFormularza>", "Odwołanie do nieznanej encji \"&D<\" (wiersz 3)"},
        {head + "<KodFormularza>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;<!-- &x; --><![CDATA[&y;]]><?pi &z;?>"
                "</KodFormularza>",
         {}},
    };
    // The last case holds what must pass: the five predefined entities and character references in
    // decimal and hexadecimal. References inside a comment, CDATA or a processing instruction are
    // plain text there. For "R&D<" the message quotes up to the character that broke the name off,
    // since no semicolon ends it.
    for (const auto& c : cases) {
        prompter.entries.clear();
        // Closes what the head opened, so that the markup itself is sound and only the tested text
        // can stop the load.
        const LoadStatus status = load(c.body + "</Naglowek></JPK>");
        if (c.message.isEmpty()) {
            // Past this check the file fails for its missing attribute only.
            EXPECT_EQ(status, LoadStatus::WrongSystem) << c.body.toStdString();
            continue;
        }
        EXPECT_EQ(status, LoadStatus::OpenFailed) << c.body.toStdString();
        EXPECT_TRUE(prompter.last().startsWith("Błąd wczytania pliku XML\r" + c.message)) << prompter.last().toStdString();
    }
}

TEST_F(Reader, IntegerThatIsNotAnIntegerStopsTheLoadKeepingEarlierRows)
{
    // Unlike a bad amount or date, which leaves its field empty, an integer that cannot be read
    // ends the load. Rows before it stay, the row with "2x" is dropped as a whole, and the rows
    // after it, those of KontoZapis included, are never reached.
    EXPECT_EQ(loadRows(R"(
  <ZOiS typ="G"><KodKonta>100</KodKonta></ZOiS>
  <Dziennik typ="G"><LpZapisuDziennika>1</LpZapisuDziennika><OpisDziennika>a</OpisDziennika></Dziennik>
  <Dziennik typ="G"><LpZapisuDziennika>2x</LpZapisuDziennika><OpisDziennika>b</OpisDziennika></Dziennik>
  <Dziennik typ="G"><LpZapisuDziennika>3</LpZapisuDziennika></Dziennik>
  <KontoZapis typ="G"><KwotaWinien>1</KwotaWinien></KontoZapis>)"),
              LoadStatus::Stopped);
    EXPECT_EQ(ws.zois().rowCount(), 1);
    EXPECT_EQ(ws.dziennik().rowCount(), 1);
    EXPECT_EQ(s(ws.dziennik(), 0, "OpisDziennika"), QStringLiteral("a"));
    EXPECT_EQ(ws.kontoZapis().rowCount(), 0);
    EXPECT_EQ(prompter.entries.back().kind, RecordingPrompter::Kind::Error);
    EXPECT_TRUE(prompter.last().contains(u"LpZapisuDziennika")) << prompter.last().toStdString();
    EXPECT_TRUE(prompter.last().contains(u"'2x'"));
    // No summary follows the error, so a stopped load cannot be mistaken for a finished one.
    EXPECT_FALSE(prompter.last().startsWith(u"Wczytano"));
    // 99999999999 is beyond 32 bits and is refused instead of being cut to fit. The empty text is
    // the exception: it is no error, and the load goes through, which *bad tells apart from the
    // others.
    for (const char* bad : {"99999999999", "1.0", "1 2", ""}) {
        Workspace w;
        RecordingPrompter p;
        const QString path = file(QByteArray(kHead) + "<Dziennik><LpZapisuDziennika>" + bad +
                                      "</LpZapisuDziennika></Dziennik></JPK>",
                                  "int.xml");
        EXPECT_EQ(loadJpk(w, p, path), *bad ? LoadStatus::Stopped : LoadStatus::Loaded) << bad;
    }
}

TEST_F(Reader, ValuesTrimmingDatesRunsAndMessages)
{
    // Only the journal is set to append. It and KontoZapis get a row each beforehand, so that the
    // same load shows both behaviours: the journal ends with two rows, old and new, while
    // KontoZapis loses its old row to the two from the file.
    ws.setBlockChecked(MappingTable::DZ, BlockSetting::Append, true);
    {
        const qsizetype r = ws.dziennik().append();
        ws.dziennik().post();
        (void)r;
    }
    ws.kontoZapis().append();
    ws.kontoZapis().post();
    // A section is one run of equal-named siblings. DziennikCtrl ends the journal's run, so the
    // second Dziennik after it is not read and the count is 1; the comment between the KontoZapis
    // rows ends nothing. The unknown element Nieznany is passed over in silence. The three values
    // noted are "1,50", the empty SaldoMa and the date with month 13.
    EXPECT_EQ(loadRows(R"(
  <ZOiS typ="G"><KodKonta>  100 </KodKonta><BilansOtwarciaWinien>  100.00 </BilansOtwarciaWinien><Nieznany>1</Nieznany>
    <kodkonta>dup</kodkonta><OpisKonta>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</OpisKonta></ZOiS>
  <ZOiS typ="G"><ObrotyMa>1,50</ObrotyMa><SaldoMa></SaldoMa></ZOiS>
  <Dziennik typ="G"><OpisDziennika>  z odstępem </OpisDziennika><DziennikKwotaOperacji>  100.00 </DziennikKwotaOperacji><DataOperacji>2016-13-01</DataOperacji><DataDowodu>2016-03-09</DataDowodu></Dziennik>
  <DziennikCtrl><LiczbaWierszyDziennika>1</LiczbaWierszyDziennika></DziennikCtrl>
  <Dziennik typ="G"><OpisDziennika>second run</OpisDziennika></Dziennik>
  <KontoZapis typ="G"><KwotaWinien>1</KwotaWinien></KontoZapis>
  <!-- a comment between rows belongs to no row -->
  <KontoZapis typ="G"><KwotaWinien>2</KwotaWinien></KontoZapis>)"),
              LoadStatus::Loaded);
    // The text cut to its field is said once more at the end.
    // So are the values the tables could not take (amounts and a date), which stay empty.
    EXPECT_TRUE(prompter.last().startsWith(QStringLiteral("Wczytano pozycji ZOiS:2, Dziennik:1, Zapisy:2\r\n"
                                                          "Teksty skrócone do rozmiaru pola: 1\r\n"
                                                          "Kwoty zaokrąglone lub nieczytelne: 3\r\n")))
        << prompter.last().toStdString();
    auto& z = ws.zois();
    // Both KodKonta and kodkonta name the same field, and the later one in the row wins.
    EXPECT_EQ(s(z, 0, "KodKonta"), QStringLiteral("dup")); // letter case of names is not significant
    EXPECT_EQ(f(z, 0, "BilansOtwarciaWinien"), "100.00");
    // The text is cut to the field's 120 characters, while maxLen keeps the length it had in the
    // file, 135.
    EXPECT_EQ(s(z, 0, "OpisKonta").size(), 120);
    EXPECT_EQ(z.maxLen(z.fieldIndex(u"OpisKonta")), 135);
    EXPECT_TRUE(prompter.texts().end() != std::find(prompter.texts().begin(), prompter.texts().end(),
                                                    QStringLiteral("Do pola OpisKonta[120] wczytywana wartość ma długość 135 !")));
    EXPECT_TRUE(null(z, 1, "ObrotyMa"));
    EXPECT_TRUE(null(z, 1, "SaldoMa"));
    auto& d = ws.dziennik();
    ASSERT_EQ(d.rowCount(), 2); // appended to the row that was there
    EXPECT_EQ(s(d, 1, "OpisDziennika"), QStringLiteral("  z odstępem ")); // texts keep their blanks
    EXPECT_EQ(f(d, 1, "DziennikKwotaOperacji"), "100.00");               // numbers do not
    EXPECT_TRUE(null(d, 1, "DataOperacji"));
    EXPECT_EQ(d.date(1, d.fieldIndex(u"DataDowodu")), dateValueFromQDate(QDate(2016, 3, 9)));
    EXPECT_TRUE(null(d, 1, "DataKsiegowania"));
    EXPECT_EQ(ws.kontoZapis().rowCount(), 2); // replaced: no append box ticked
    EXPECT_EQ(ws.header(u"NIP"), QStringLiteral(" 123 ")); // header texts as they stand
    EXPECT_EQ(ws.header(u"Miejscowosc"), QStringLiteral("Łódź"));
    // The head's DataDo has month 13: the header then holds no date at all, not day 0.
    EXPECT_FALSE(ws.headerDate(u"DataDo").has_value());
    EXPECT_EQ(ws.headerDate(u"DataOd"), QDate(2016, 1, 1));

    // A zero amount stays empty when asked; a section that is absent empties its table.
    ws.setChecked(Setting::ZeroAmountIsEmpty, true);
    // With appending switched off again, the two journal rows from before give way to the one in
    // this load.
    ws.setBlockChecked(MappingTable::DZ, BlockSetting::Append, false);
    EXPECT_EQ(loadRows(R"(<Dziennik><DziennikKwotaOperacji> 0.00 </DziennikKwotaOperacji></Dziennik>)"),
              LoadStatus::Loaded);
    EXPECT_TRUE(null(ws.dziennik(), 0, "DziennikKwotaOperacji"));
    EXPECT_EQ(ws.kontoZapis().rowCount(), 0);
    EXPECT_EQ(ws.zois().rowCount(), 0);
    // Nothing but the counts: a zero left empty on request is no unreadable value and is not
    // reported as one.
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:0, Dziennik:1, Zapisy:0"));
}

TEST_F(Reader, MissingHeaderElementsAreReportedAndTheLoadGoesOn)
{
    // Two old values with different fates. Naglowek is in the file without a KodUrzedu, so that
    // value is emptied; AdresPodmiotu is absent as a whole, so its Poczta stays as it was.
    ws.setHeader(u"KodUrzedu", QStringLiteral("old"));
    ws.setHeader(u"Poczta", QStringLiteral("kept: no address element"));
    EXPECT_EQ(load(R"(<tns:JPK xmlns:tns="u"><tns:Naglowek><tns:DataOd>2016-02-01</tns:DataOd></tns:Naglowek>
        <tns:Podmiot1><tns:IdentyfikatorPodmiotu><tns:REGON>1</tns:REGON></tns:IdentyfikatorPodmiotu></tns:Podmiot1>
        <tns:ZOiS><tns:KodKonta>1</tns:KodKonta></tns:ZOiS><tns:ZOiS><tns:KodKonta>2</tns:KodKonta></tns:ZOiS></tns:JPK>)"),
              LoadStatus::Loaded);
    // The full list in order. The absent address gives one message for itself and none for the
    // boxes inside it, and DataDo is absent without a message. An absent KodFormularza is only
    // reported here, whereas one that is present without the right attribute refuses the file.
    const std::vector<QString> expected{
        "Nie odnaleziono <KodFormularza>",  "Nie odnaleziono <DataWytworzeniaJPK>", "Nie odnaleziono <DomyslnyKodWaluty>",
        "Nie odnaleziono <KodUrzedu>",      "Nie odnaleziono <NIP>",                "Nie odnaleziono <PelnaNazwa>",
        "Nie odnaleziono <AdresPodmiotu>",  "Wczytano pozycji ZOiS:2, Dziennik:0, Zapisy:0"};
    EXPECT_EQ(prompter.texts(), expected);
    EXPECT_EQ(ws.header(u"KodUrzedu"), QString());
    EXPECT_EQ(ws.header(u"REGON"), QStringLiteral("1"));
    EXPECT_EQ(ws.header(u"Poczta"), QStringLiteral("kept: no address element"));
    EXPECT_EQ(ws.headerDate(u"DataOd"), QDate(2016, 2, 1));
    EXPECT_EQ(s(ws.zois(), 1, "KodKonta"), QStringLiteral("2"));
}

TEST_F(Reader, FileInWindows1250IsDecodedByItsDeclaration)
{
    // The declaration is changed before the bytes are encoded, so both say Windows-1250; nothing
    // else in the file tells the reader which code page it is.
    QByteArray body = QByteArray(kHead).replace("UTF-8", "windows-1250") +
                      "<ZOiS><OpisKonta>Kasa złotówkowa</OpisKonta></ZOiS></JPK>";
    body = cp1250::encode(QString::fromUtf8(body));
    ASSERT_EQ(load(body), LoadStatus::Loaded);
    EXPECT_EQ(s(ws.zois(), 0, "OpisKonta"), QStringLiteral("Kasa złotówkowa"));
    EXPECT_EQ(ws.header(u"PelnaNazwa"), QStringLiteral("Zakład Łódź"));

    // UTF-16, with its byte-order mark or without one.
    const QString text = QString::fromUtf8(QByteArray(kHead).replace("UTF-8", "UTF-16") +
                                           "<ZOiS><OpisKonta>Środki w drodze</OpisKonta></ZOiS></JPK>");
    // The declaration says only "UTF-16", which leaves the byte order open. Without a byte-order
    // mark the reader has to take the order from the bytes themselves.
    for (const TextEncoding e : {TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        for (const bool bom : {true, false}) {
            Workspace w;
            RecordingPrompter p;
            const QString path = file((bom ? bomFor(e) : QByteArray()) + encodeText(text, e), "utf16.xml");
            ASSERT_EQ(loadJpk(w, p, path), LoadStatus::Loaded) << p.last().toStdString();
            EXPECT_EQ(s(w.zois(), 0, "OpisKonta"), QStringLiteral("Środki w drodze"));
            EXPECT_EQ(w.header(u"Miejscowosc"), QStringLiteral("Łódź"));
        }
    }
}

// A file larger than the reader's window (16 MiB), with one row larger than the window itself:
// rows are read across the pieces and slides of the window, and what is wrong anywhere in the
// file is found before the workspace changes.
TEST_F(Reader, LargeFileIsReadInPiecesAndRefusedWholeWhenBroken)
{
    constexpr int kRows = 70'000;
    QByteArray body = kHead;
    body += "  <ZOiS typ=\"G\"><KodKonta>100</KodKonta></ZOiS>\n";
    body += "  <Dziennik typ=\"G\"><LpZapisuDziennika>1</LpZapisuDziennika><OpisDziennika>";
    // 20 MiB of text in a single field, 4 MiB more than the window, so this row can never lie in
    // it whole.
    body += QByteArray(20 << 20, 'x');
    body += "</OpisDziennika></Dziennik>\n";
    for (int i = 1; i <= kRows; ++i) {
        // Each value is derived from i, so a row that was lost, doubled or joined wrongly at a
        // seam shows at its index: row 1000 has Z1000, account 201-30 (1000 % 97) and 1000.25. The
        // &amp; puts an entity in each row as well.
        body += "  <KontoZapis typ=\"G\"><LpZapisu>" + QByteArray::number(i) + "</LpZapisu><NrZapisu>Z" +
                QByteArray::number(i) + "</NrZapisu><KodKontaWinien>201-" + QByteArray::number(i % 97) +
                "</KodKontaWinien><KwotaWinien>" + QByteArray::number(i) +
                ".25</KwotaWinien><OpisZapisuWinien>Zapłata za fakturę nr " + QByteArray::number(i) +
                " z dnia 2016-03-09 &amp; inne</OpisZapisuWinien><KodKontaMa>130</KodKontaMa></KontoZapis>\n";
        // A comment after each thousandth row: if one ended the run, the load would stop at 1000
        // rows instead of 70000.
        if (i % 1000 == 0)
            body += "  <!-- strona " + QByteArray::number(i / 1000) + " -->\n";
    }
    body += "  <KontoZapisCtrl><LiczbaWierszyKontoZapisj>70000</LiczbaWierszyKontoZapisj></KontoZapisCtrl>\n</JPK>\n";
    // Guards the premise: if the rows became shorter, the file might no longer make the window
    // move as the test needs.
    ASSERT_GT(body.size(), 36 << 20);

    ASSERT_EQ(load(body), LoadStatus::Loaded) << prompter.last().toStdString();
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:1, Dziennik:1, Zapisy:70000\r\n"
                                              "Teksty skrócone do rozmiaru pola: 1"));
    auto& d = ws.dziennik();
    EXPECT_EQ(s(d, 0, "OpisDziennika"), QString(120, u'x'));
    // The length noted is that of the whole text, 20971520, although only 120 characters were
    // kept.
    EXPECT_EQ(d.maxLen(d.fieldIndex(u"OpisDziennika")), 20 << 20);
    auto& k = ws.kontoZapis();
    ASSERT_EQ(k.rowCount(), kRows);
    // The first and last row, the rows on both sides of the first comment, and one from the
    // middle.
    for (const int i : {1, 999, 1000, 1001, 35'000, kRows}) {
        const qsizetype r = i - 1;
        EXPECT_EQ(s(k, r, "NrZapisu"), QStringLiteral("Z%1").arg(i));
        EXPECT_EQ(s(k, r, "KodKontaWinien"), QStringLiteral("201-%1").arg(i % 97));
        EXPECT_EQ(f(k, r, "KwotaWinien"), std::to_string(i) + ".25");
        EXPECT_EQ(s(k, r, "OpisZapisuWinien"), QStringLiteral("Zapłata za fakturę nr %1 z dnia 2016-03-09 & inne").arg(i));
        EXPECT_TRUE(null(k, r, "KwotaMa"));
    }

    // Broken near the end, or cut off: nothing changes. The check of the text goes before the
    // parser's verdict, wherever in the file each finding is.
    const qsizetype lastRow = body.lastIndexOf("<KontoZapis ");
    const qsizetype firstRow = body.indexOf("<KontoZapis ");
    // One letter too many in the last closing tag: the fault comes only after nearly the whole
    // file has been read.
    QByteArray mismatched = body;
    mismatched.replace(body.lastIndexOf("</KontoZapis>"), 13, "</KontoZapiss>");
    QByteArray badByteLate = body;
    // Two faults in one file: broken markup in the first row and a byte that is no UTF-8 in the
    // last. The expected message is that of the byte, although the parser's fault lies megabytes
    // earlier.
    badByteLate.replace(firstRow, 12, "<KontoZapis <");
    // Looked up after the replacement above, which made the file one byte longer. The row's
    // opening tag and <LpZapisu> take 30 bytes, so the byte hit is the first digit of the row
    // number, and 0xFF occurs nowhere in UTF-8.
    const qsizetype badByte = badByteLate.lastIndexOf("<KontoZapis ") + 30;
    badByteLate[badByte] = '\xFF';
    const struct
    {
        QByteArray body;
        QString message;
    } cases[] = {
        {mismatched, QStringLiteral("Błąd wczytania pliku XML\r")},
        {body.left(lastRow + 40), QStringLiteral("Błąd wczytania pliku XML\r")},
        {badByteLate, QStringLiteral("Błąd wczytania pliku XML\rNiepoprawny znak UTF-8 (bajt %1").arg(badByte)},
    };
    for (const auto& c : cases) {
        prompter.entries.clear();
        EXPECT_EQ(load(c.body), LoadStatus::OpenFailed);
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_TRUE(prompter.last().startsWith(c.message)) << prompter.last().left(200).toStdString();
        // The rows of the good load are all still there: a fault at the end of the file is found
        // before the tables are touched.
        EXPECT_EQ(ws.kontoZapis().rowCount(), kRows);
        EXPECT_EQ(ws.dziennik().rowCount(), 1);
    }
}

// Rows that are not children of the document element are found where a search of the whole
// document finds them: the first deeper down, with its same-named siblings.
TEST_F(Reader, RowsDeeperDownAreFoundAsInTheWholeDocument)
{
    // The run lies inside Zapisy and before ZOiS, so neither its depth nor its place is the usual
    // one. The comment does not end it but Inny does, which leaves two rows of three.
    ASSERT_EQ(loadRows(R"(
  <Zapisy>
    <KontoZapis><NrZapisu>1</NrZapisu></KontoZapis>
    <!-- between -->
    <KontoZapis><NrZapisu>2</NrZapisu></KontoZapis>
    <Inny/>
    <KontoZapis><NrZapisu>not in the run</NrZapisu></KontoZapis>
  </Zapisy>
  <ZOiS><KodKonta>100</KodKonta></ZOiS>)"),
              LoadStatus::Loaded);
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:1, Dziennik:0, Zapisy:2"));
    EXPECT_EQ(s(ws.kontoZapis(), 1, "NrZapisu"), QStringLiteral("2"));
    EXPECT_EQ(s(ws.zois(), 0, "KodKonta"), QStringLiteral("100"));
}

// What is no XML at all is refused at its first bytes, however large the file: text that does
// not start with markup, and NUL bytes (UTF-16 is recognised before). The parser's findings name
// the file and the line.
TEST_F(Reader, WhatIsNoMarkupIsRefusedAtOnceAndFaultsGiveFileAndLine)
{
    const QString path = dir.filePath("in.xml");
    const struct
    {
        QByteArray body;
        QString message; // after "Błąd wczytania pliku XML\r"; %1 is the file
    } cases[] = {
        {QByteArray(5000, '\0'), "No document element found (plik %1, wiersz 1)"},
        {"\n\nhello <JPK/>", "No document element found (plik %1, wiersz 3)"},
        {"", "No document element found (plik %1, wiersz 1)"},
        {QByteArray("\xEF\xBB\xBF \r\n\t<JPK>\0</JPK>", 16), "Niepoprawny znak UTF-8 (bajt 12, wiersz 2)"},
        {QByteArray("<JPK><Naglowek>\n\n") + QByteArray(100, '\0'), "Niepoprawny znak UTF-8 (bajt 17, wiersz 3)"},
        {"<?xml version=\"1.0\"?>\n<JPK>\n<a>\n</b></JPK>", "Start-end tags mismatch (plik %1, wiersz 4)"},
        {"<JPK>\n<Naglowek>\n", "Start-end tags mismatch (plik %1, wiersz 2)"},
        {"<JPK>\n<Naglowek/>\n<ZOiS>", "Start-end tags mismatch (plik %1, wiersz 3)"},
        {"<JPK>\n<ZOiS/>\n</JPK>\n<X", "Error parsing start element tag (plik %1, wiersz 4)"},
    };
    for (const auto& c : cases) {
        prompter.entries.clear();
        EXPECT_EQ(load(c.body), LoadStatus::OpenFailed) << c.body.left(40).toStdString();
        ASSERT_EQ(prompter.entries.size(), 1u);
        // The path is put in only where the text has a %1, because QString::arg warns when there
        // is no place for its argument. It is shown with the separators of the platform.
        EXPECT_EQ(prompter.last().toStdString(), ("Błąd wczytania pliku XML\r" + (c.message.contains(u"%1") ? c.message.arg(QDir::toNativeSeparators(path)) : c.message)).toStdString());
    }

    // A file of zeros far larger than the reader's window is refused before its second window.
    const QString zeros = dir.filePath("zeros.xml");
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(256) << 20)); // sparse: costs the test no disk
    }
    // Records how far the reading came. Positions of at most 16 MiB, out of 256, show that the
    // file was given up within its first window.
    RecordingProgress progress;
    prompter.entries.clear();
    EXPECT_EQ(loadJpk(ws, prompter, zeros, &counts, &progress), LoadStatus::OpenFailed);
    EXPECT_EQ(prompter.last(), QStringLiteral("Błąd wczytania pliku XML\rNo document element found (plik %1, wiersz 1)").arg(QDir::toNativeSeparators(zeros)));
    for (const qint64 at : progress.positions)
        EXPECT_LE(at, qint64(16) << 20);

    // UTF-16 without a byte-order mark is known by its first markup, after blanks too.
    const QString text = QString::fromUtf8(QByteArray(" \r\n") + kHead + "<ZOiS><KodKonta>100</KodKonta></ZOiS></JPK>");
    // The head still declares UTF-8 here, so the bytes have to win over the declaration. The blank
    // and line break in front mean that the first markup is not at the very start.
    for (const TextEncoding e : {TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        prompter.entries.clear();
        ASSERT_EQ(load(encodeText(text, e)), LoadStatus::Loaded) << prompter.last().toStdString();
        EXPECT_EQ(s(ws.zois(), 0, "KodKonta"), QStringLiteral("100"));
    }
}

// The counts tell whether the load set anything: the header and entity values it found, and rows.
TEST_F(Reader, CountsSayWhetherAnythingWasSet)
{
    // Elements that are present but empty set no header value and count as none, whereas an empty
    // <ZOiS/> counts as a row. A file with nothing to load is still Loaded; only the counts tell
    // the caller so.
    const struct
    {
        QByteArray body;
        int values;
        int rows;
    } cases[] = {
        {"<JPK/>", 0, 0},
        {"<JPK><Naglowek/><Podmiot1><AdresPodmiotu/></Podmiot1></JPK>", 0, 0},
        {"<JPK><Podmiot1><IdentyfikatorPodmiotu><NIP>1</NIP></IdentyfikatorPodmiotu></Podmiot1></JPK>", 1, 0},
        {"<JPK><ZOiS/></JPK>", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.body), LoadStatus::Loaded) << c.body.toStdString();
        EXPECT_EQ(counts.naglowek, c.values) << c.body.toStdString();
        EXPECT_EQ(counts.zois + counts.dziennik + counts.zapisy, c.rows) << c.body.toStdString();
    }
    EXPECT_EQ(loadRows(""), LoadStatus::Loaded);
    // The entity's four are NIP, PelnaNazwa, KodKraju and Miejscowosc.
    EXPECT_EQ(counts.naglowek, 8); // four of the header (DataDo is no date) and four of the entity
}

namespace {

// JPK_KR(1) with one more amount in the journal's rows, summed in its control element, and one
// more box in the entity's address: made in the description alone.
struct ExtendedDocument
{
    // Works on its own copies of the lists, so the shared description that jpkKr1() returns stays
    // as it is for the other tests.
    std::vector<HeaderFieldSpec> header;
    std::vector<FieldSpec> journal;
    std::vector<ControlSpec> controls;
    std::vector<SectionSpec> sections;
    DocumentSpec document;

    ExtendedDocument() : document(jpkKr1())
    {
        const DocumentSpec& base = jpkKr1();
        header.assign(base.header.begin(), base.header.end());
        // The path and the prefix decide where the box goes: it is written as etd:Email inside
        // AdresPodmiotu, after the boxes already described there.
        header.push_back({"Email", "Podmiot1/AdresPodmiotu", "etd", HeaderRole::Value, true,
                          ControlKind::Text, 40, "E-mail", 18, true, false, false, "", "", ""});
        sections.assign(base.sections.begin(), base.sections.end());
        // Index 1 is the journal. The reference points into the vector, so what is changed through
        // it is in the list handed to the document at the end; adding a section while it is in use
        // could leave it dangling.
        SectionSpec& dz = sections[1];
        journal.assign(dz.fields.begin(), dz.fields.end());
        journal.push_back(
            {"KwotaDodatkowa", FieldType::Float, 0, "Kwota dodatkowa", true, "KwotaDodatkowa", 0});
        controls.assign(dz.controls.begin(), dz.controls.end());
        // Refers to the new field by name and sums it into an element of its own.
        controls.push_back({"SumaDodatkowa", ControlSum::Sum, "KwotaDodatkowa"});
        dz.fields = journal;
        dz.controls = controls;
        document.header = header;
        document.sections = sections;
    }
};

} // namespace

TEST_F(Reader, FieldsAddedToTheDescriptionAreWrittenAndReadBack)
{
    const ExtendedDocument extended;
    Workspace ext(extended.document);
    fillSmallBooks(ext);
    ext.setHeader(u"Email", QStringLiteral("biuro@łódź.pl"));
    auto& d = ext.dziennik();
    const int extra = d.fieldIndex(u"KwotaDodatkowa");
    // The field was added at the end of the journal's list, so its index is the last one. The same
    // index is used for the second workspace, which has the same description.
    ASSERT_EQ(extra, d.fieldCount() - 1);
    d.setAmount(0, extra, Amount::fromCents(1050));
    d.setAmount(1, extra, Amount::fromCents(25));
    const QByteArray first =
        generateTo(ext, dir.filePath("ext.xml"), QDateTime(QDate(2017, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(first.contains("<etd:Poczta>Łódź</etd:Poczta>\n      <etd:Email>biuro@łódź.pl</etd:Email>\n"
                               "    </AdresPodmiotu>"));
    EXPECT_TRUE(first.contains("<DziennikKwotaOperacji>1230.45</DziennikKwotaOperacji>\n"
                               "    <KwotaDodatkowa>10.50</KwotaDodatkowa>\n  </Dziennik>"));
    // 10.50 and 0.25 give the 10.75 of the new control element, written after the sum that was
    // there before.
    EXPECT_TRUE(first.contains("<SumaKwotOperacji>2461.90</SumaKwotOperacji>\n"
                               "    <SumaDodatkowa>10.75</SumaDodatkowa>\n  </DziennikCtrl>"));

    Workspace back(extended.document);
    ASSERT_EQ(loadJpk(back, prompter, dir.filePath("ext.xml"), &counts), LoadStatus::Loaded);
    EXPECT_EQ(back.header(u"Email"), QStringLiteral("biuro@łódź.pl"));
    EXPECT_EQ(back.dziennik().amount(1, extra).cents(), 25);
    // One count for each section in the order of the description: ZOiS, journal, KontoZapis.
    EXPECT_EQ(counts.sections, (std::vector<int>{3, 2, 4}));
    const QByteArray second =
        generateTo(back, dir.filePath("again.xml"), QDateTime(QDate(2018, 5, 6), QTime(7, 8, 9)));
    EXPECT_EQ(withoutStamp(second), withoutStamp(first));
}

TEST_F(Reader, Utf8TablesKeepEveryCharacterThroughTheFile)
{
    // A copy with one switch changed, so the tables keep their texts in UTF-8 while the fields
    // stay those of JPK_KR(1). That is why the index opis also holds for kr1 further down.
    DocumentSpec utf8 = jpkKr1();
    utf8.textUtf8 = true;
    Workspace books(utf8);
    fillSmallBooks(books);
    auto& k = books.kontoZapis();
    const int opis = k.fieldIndex(u"OpisZapisuWinien");
    const QString kept = QStringLiteral("Zakup łódź € Ж 中 😀 <a&b>");
    // XML 1.0 has no way to hold U+0001. The writer drops it, so what comes back equals kept
    // without it.
    k.setString(0, opis, kept + QChar(0x01)); // a control character the file leaves out
    const QByteArray first = generateTo(books, dir.filePath("utf8.xml"), QDateTime(QDate(2017, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(first.contains("<OpisZapisuWinien>Zakup łódź € Ж 中 😀 &lt;a&amp;b&gt;</OpisZapisuWinien>"));
    EXPECT_TRUE(first.contains("<OpisKonta>Rozrachunki &lt;krajowe&gt; &amp; zagraniczne</OpisKonta>"));

    Workspace back(utf8);
    ASSERT_EQ(loadJpk(back, prompter, dir.filePath("utf8.xml"), &counts), LoadStatus::Loaded);
    // No line about replaced characters follows, unlike in the load into kr1 below.
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji ZOiS:3, Dziennik:2, Zapisy:4"));
    EXPECT_EQ(back.kontoZapis().string(0, opis), kept);
    EXPECT_EQ(s(back.zois(), 0, "OpisKonta"), QStringLiteral("Kasa złotówkowa"));
    EXPECT_EQ(withoutStamp(generateTo(back, dir.filePath("again.xml"), QDateTime(QDate(2018, 5, 6), QTime(7, 8, 9)))),
              withoutStamp(first));

    // JPK_KR(1)'s tables replace what Windows-1250 lacks, and say so.
    Workspace kr1;
    ASSERT_EQ(loadJpk(kr1, prompter, dir.filePath("utf8.xml")), LoadStatus::Loaded);
    EXPECT_TRUE(prompter.last().endsWith(QStringLiteral("Znaki spoza Windows-1250 zastąpione przez \"?\": 3")));
    EXPECT_EQ(kr1.kontoZapis().string(0, opis), QStringLiteral("Zakup łódź € ? ? ?? <a&b>"));

    // A text longer than its field is cut to the size in characters, and its length in characters said.
    QByteArray longer = first;
    // The replacement is 300 characters but 900 bytes long, so a limit applied to bytes would keep
    // far fewer than the 256 characters expected below.
    longer.replace("Zakup łódź € Ж 中 😀 &lt;a&amp;b&gt;", QString(300, QChar(u'中')).toUtf8());
    prompter.entries.clear();
    Workspace cut(utf8);
    ASSERT_EQ(loadJpk(cut, prompter, file(longer, "long.xml")), LoadStatus::Loaded);
    EXPECT_EQ(cut.kontoZapis().string(0, opis), QString(256, QChar(u'中')));
    EXPECT_EQ(prompter.texts().front(), QStringLiteral("Do pola OpisZapisuWinien[256] wczytywana wartość ma długość 300 !"));
    EXPECT_TRUE(prompter.last().endsWith(QStringLiteral("Teksty skrócone do rozmiaru pola: 1")));
}
