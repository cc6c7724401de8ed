// The load of JPK_KR_PD files: the round trip of what the program writes, every character kept,
// the shared samples, the header's forms and markers, the variant of the rows, the control sums
// and the faults that leave the workspace as it was.
#include "jpktestutil.h"
#include "pdschemalint.h"

#include "jpk/reader.h"
#include "jpk/writer.h"

#include "core/documentstructure.h"
#include "testfiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::jpk;
using namespace tabulo::jpktest;

namespace {

const QString kSamples = QStringLiteral(TABULO_SHARED_DIR "/samples/jpk_kr_pd");

// Runs the command-line tool as a process of its own and gives its exit code, or -1 when there is
// none to trust. On -1 the text in err is left as the caller had it, so a message printed then may
// come from an earlier run.
int runCli(const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(TABULO_BIN_DIR "/tabulo-cli"), args);
    // waitForFinished is also false when the program never started, so a missing binary gives -1
    // just as a run over 120 seconds does. The exit status is asked before the code because a
    // crashed process has no meaningful exit code.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

// Cuts the whole time stamp element, tags included, so that two writings made at different moments
// can be compared byte for byte. The pattern stops at the next "<", so a match stays within one
// element.
QByteArray withoutPdStamp(QByteArray b)
{
    static const QRegularExpression re(QStringLiteral("<DataWytworzeniaJPK>[^<]*</DataWytworzeniaJPK>"));
    return QString::fromUtf8(b).replace(re, QString()).toUtf8();
}

// A document of the given header, address, rows and controls; the rest as a filer writes it.
QByteArray pdDocument(const char* address, const char* entity, const char* rows, const char* ctrl = "")
{
    // The pieces are joined as they stand, with no escaping: each must be well-formed XML, and the
    // etd prefix they use is bound by the root element here. The address goes inside Adres, the
    // entity's markers after it, the rows and then the controls before RPD. The purpose 2, K_8 of
    // 7.00 and the office code are fixed values, and tests below compare against the first two.
    return QByteArray(R"~(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="http://jpk.mf.gov.pl/wzor/2024/09/04/09041/" xmlns:etd="http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/">
  <Naglowek>
    <KodFormularza kodSystemowy="JPK_KR_PD (1)" wersjaSchemy="1-1">JPK_KR_PD</KodFormularza>
    <WariantFormularza>1</WariantFormularza>
    <CelZlozenia>2</CelZlozenia>
    <DataWytworzeniaJPK>2026-03-15T10:00:00</DataWytworzeniaJPK>
    <DataOd>2025-01-01</DataOd>
    <DataDo>2025-12-31</DataDo>
    <RokDataOd>2025-01-01</RokDataOd>
    <RokDataDo>2025-12-31</RokDataDo>
    <DomyslnyKodWaluty>PLN</DomyslnyKodWaluty>
    <KodUrzedu>1471</KodUrzedu>
  </Naglowek>
  <Podmiot1>
    <IdentyfikatorPodmiotu><etd:NIP>1234563218</etd:NIP><etd:PelnaNazwa>Firma</etd:PelnaNazwa></IdentyfikatorPodmiotu>
    <Adres>)~") + address + "</Adres>" + entity + "</Podmiot1>\n" + rows + ctrl +
           "<RPD><K_1>12.50</K_1><K_2>0.00</K_2><K_3>0.00</K_3><K_4>0.00</K_4><K_5>0.00</K_5><K_6>0.00</K_6>"
           "<K_7>0.00</K_7><K_8>7.00</K_8></RPD>\n</JPK>\n";
}

// The Polish form of the address, to be put inside Adres by pdDocument. The foreign form is
// spelled out in the one test that needs it.
const char* kAdresPol = "<AdresPol><etd:KodKraju>PL</etd:KodKraju><etd:Wojewodztwo>łódzkie</etd:Wojewodztwo>"
                        "<etd:Powiat>Łódź</etd:Powiat><etd:Gmina>Łódź</etd:Gmina><etd:NrDomu>1</etd:NrDomu>"
                        "<etd:Miejscowosc>Łódź</etd:Miejscowosc><etd:KodPocztowy>90-001</etd:KodPocztowy></AdresPol>";

// Two entries whose lines nest in them, one account of each kind of row in variant 3.
const char* kRows = R"~(<Kontrahent><T_1>K1</T_1></Kontrahent>
<ZOiS>
  <ZOiS3><S_1>100</S_1><S_2>Kasa</S_2><S_3>1</S_3><S_4>0.00</S_4><S_5>0.00</S_5><S_6>5.00</S_6><S_7>0.00</S_7><S_8>5.00</S_8><S_9>0.00</S_9><S_10>5.00</S_10><S_11>0.00</S_11><S_12_1>X</S_12_1></ZOiS3>
  <ZOiS3><S_1>700</S_1><S_2>Sprzedaż</S_2><S_3>7</S_3><S_4>0.00</S_4><S_5>0.00</S_5><S_6>0.00</S_6><S_7>5.00</S_7><S_8>0.00</S_8><S_9>5.00</S_9><S_10>0.00</S_10><S_11>5.00</S_11><S_12_1>X</S_12_1></ZOiS3>
</ZOiS>
<Dziennik><D_1>A/1</D_1><D_2>Kasa</D_2><D_3>K1</D_3><D_4>KP 1</D_4><D_5>KP</D_5><D_6>2025-02-01</D_6><D_7>2025-02-01</D_7><D_8>2025-02-02</D_8><D_9>Ewa</D_9><D_10>Wpłata</D_10><D_11>3.00</D_11>
  <KontoZapis><Z_1>1</Z_1><Z_2>Wpłata</Z_2><Z_3>100</Z_3><Z_4>3.00</Z_4></KontoZapis>
  <KontoZapis><Z_1>2</Z_1><Z_2>Wpłata</Z_2><Z_3>700</Z_3><Z_7>3.00</Z_7><Z_8>0.70</Z_8><Z_9>EUR</Z_9></KontoZapis>
</Dziennik>
<Dziennik><D_1>A/2</D_1><D_2>Kasa</D_2><D_4>KP 2</D_4><D_5>KP</D_5><D_6>2025-02-03</D_6><D_7>2025-02-03</D_7><D_8>2025-02-03</D_8><D_9>Ewa</D_9><D_10>Wpłata</D_10><D_11>2.00</D_11>
  <KontoZapis><Z_1>3</Z_1><Z_2>Wpłata</Z_2><Z_3>100</Z_3><Z_4>2.00</Z_4></KontoZapis>
  <KontoZapis><Z_1>4</Z_1><Z_2>Wpłata</Z_2><Z_3>700</Z_3><Z_7>2.00</Z_7></KontoZapis>
</Dziennik>
)~";

// Holds one workspace for a whole test, so a second load in the same test meets what the first one
// left; several tests rely on that to show that old values go. Googletest builds a new fixture for
// every test, so nothing passes from one test to another.
struct PdReader : ::testing::Test
{
    QTemporaryDir dir;
    Workspace ws{jpkKrPd()};
    RecordingPrompter prompter;
    LoadCounts counts;

    // Two calls with the same name share one path, so a test that needs both files at once must
    // name them apart.
    QString file(const QByteArray& body, const char* name = "in.xml")
    {
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeAll(p, body));
        return p;
    }
    // Goes through the fixture's workspace, prompter and counts, which is where said(), s(), num()
    // and sectionCounts() then look for the outcome.
    LoadStatus load(const QString& path) { return loadJpk(ws, prompter, path, &counts); }
    LoadStatus loadText(const QByteArray& body) { return load(file(body)); }

    // Writes the workspace with a fixed clock; the bytes, empty when nothing was written.
    QByteArray generateTo(const QString& path)
    {
        // A prompter of its own keeps the writer's messages out of the fixture's list, so last()
        // and said() go on speaking of loads.
        RecordingPrompter p;
        p.defaultAnswer = true;
        NullProgress progress;
        GenerateOptions o;
        o.now = [] { return QDateTime(QDate(2026, 4, 1), QTime(9, 0)); };
        // The path is handed over as a workspace setting, so it has to be in place before the
        // request is made from the workspace.
        ws.setText(Setting::OutputFile, path);
        OutputRequest request = outputRequest(ws);
        // A function that returns a value cannot use the ASSERT macros. The failure is recorded
        // without ending the test, and callers check for empty bytes before they go on.
        if (writeDocument(ws, request, p, progress, o) != GenerateStatus::Written) {
            ADD_FAILURE() << p.last().toStdString();
            return {};
        }
        return readAll(path);
    }

    LedgerTable& t(MappingTable m) { return ws.ledger(m); }
    // Reads a cell by its field name; rows count from 0, while the program's messages count them
    // from 1.
    QString s(MappingTable m, qsizetype r, const char* f) { return t(m).string(r, t(m).fieldIndex(QString::fromLatin1(f))); }
    // Amounts are compared as text with their two decimals, so 5 zloty is expected as "5.00".
    std::string num(MappingTable m, qsizetype r, const char* f) { return amountText(t(m).amount(r, t(m).fieldIndex(QString::fromLatin1(f)))); }
    // Tells a cell that holds nothing from one that holds 0.00 or an empty text, which matters for
    // the side of a posting the file leaves out.
    bool null(MappingTable m, qsizetype r, const char* f) { return t(m).isNull(r, t(m).fieldIndex(QString::fromLatin1(f))); }
    std::vector<int> sectionCounts() const { return counts.sections; }
    // Looks through every message kept since the test began, not just the last one. A check that
    // something was not said therefore covers the earlier loads of the same test too.
    bool said(const QString& part) const
    {
        for (const auto& e : prompter.entries)
            if (e.text.contains(part))
                return true;
        return false;
    }
};

} // namespace

// What the program writes from the PD text books loads back to the tables the import filled,
// and writing them again gives the same bytes but for the time stamp.
TEST_F(PdReader, AFileTheProgramWroteLoadsBackToTheSameTablesAndBytes)
{
    const QString written = dir.filePath(QStringLiteral("JPK_KR_PD.xml"));
    QString err;
    // The tool makes the file from the text books; the same books are then imported and dumped,
    // and the file is loaded and dumped. The two dumps reach the tables by different ways, one
    // straight from the books and one through the XML.
    ASSERT_EQ(runCli({"generate", "--settings", kPdTestSettings, kPdTestBooks, "-o", written, "--yes"}, &err), 0)
        << err.toStdString();
    const QString imported = dir.filePath(QStringLiteral("import")), loaded = dir.filePath(QStringLiteral("load"));
    ASSERT_EQ(runCli({"import", "--settings", kPdTestSettings, kPdTestBooks, "--dump", imported}, &err), 0) << err.toStdString();
    ASSERT_EQ(runCli({"load", written, "--dump", loaded}, &err), 0) << err.toStdString();
    for (const SectionSpec& sec : jpkKrPd().sections) {
        const QString name = QString::fromLatin1(sec.dumpFile);
        const QByteArray a = readAll(imported + u'/' + name);
        // Without this check two dumps that are both empty would pass as equal.
        EXPECT_FALSE(a.isEmpty()) << sec.dumpFile;
        EXPECT_EQ(a, readAll(loaded + u'/' + name)) << sec.dumpFile;
    }

    // The same file is now loaded in this process, since the messages and the second writing need
    // a workspace at hand.
    ASSERT_EQ(load(written), LoadStatus::Loaded) << prompter.last().toStdString();
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji Kontrahent:3, ZOiS:3, Dziennik:2, Zapisy:5"));
    EXPECT_FALSE(said(QStringLiteral("Suma kontrolna"))); // the program's own controls agree
    const QByteArray first = readAll(written);
    const QByteArray again = generateTo(dir.filePath(QStringLiteral("again.xml")));
    ASSERT_FALSE(again.isEmpty());
    // Shows that the stamps really differ, so the equality below rests on cutting them out and not
    // on two runs of one moment.
    EXPECT_NE(again, first); // a new stamp
    EXPECT_EQ(withoutPdStamp(again), withoutPdStamp(first));
}

// Texts outside Windows-1250 stay as they were, in the header and in every table, through a load
// and a second writing.
TEST_F(PdReader, TextsKeepEveryCharacterThroughTheRoundTrip)
{
    // The last sign lies outside the Basic Multilingual Plane: two UTF-16 units in a QString and
    // four bytes in UTF-8, so handling text unit by unit would damage it.
    const QString exotic = QStringLiteral("Łódź – Ørsted ČSOB 北京 𝄞");
    QByteArray body = readAll(kSamples + QStringLiteral("/synthetic_extended_ZOiS7.xml"));
    ASSERT_FALSE(body.isEmpty());
    const QByteArray e = exotic.toUtf8();
    // Five places take the text: the name in the header and one field in each of the four tables.
    // The counterparty's code is changed both in T_1 and in D_3, so the entry still points at an
    // existing counterparty. A replacement that finds nothing changes nothing, and the checks
    // below would then fail on that field.
    body.replace("Przykładowa Spółka z o.o.", e);
    body.replace("<T_1>K001</T_1>", "<T_1>" + e + "</T_1>");
    body.replace("<D_3>K001</D_3>", "<D_3>" + e + "</D_3>");
    body.replace("Rachunek bieżący", e);
    body.replace("<Z_2>Wpływ</Z_2>", "<Z_2>" + e + "</Z_2>");
    ASSERT_EQ(load(file(body)), LoadStatus::Loaded) << prompter.last().toStdString();
    // Neither a replaced character nor a shortened text may be reported.
    EXPECT_FALSE(said(QStringLiteral("zastąpione")));
    EXPECT_FALSE(said(QStringLiteral("skrócone")));

    // Checked after both loads; the label tells in the output which of them failed.
    const auto expectExotic = [&](const char* where) {
        EXPECT_EQ(ws.header(u"PelnaNazwa"), exotic) << where;
        EXPECT_EQ(s(MappingTable::KON, 0, "T_1"), exotic) << where;
        EXPECT_EQ(s(MappingTable::DZ, 0, "D_3"), exotic) << where;
        EXPECT_EQ(s(MappingTable::ZOiS, 0, "S_2"), exotic) << where;
        EXPECT_EQ(s(MappingTable::KZ, 0, "Z_2"), exotic) << where;
    };
    expectExotic("first load");
    const QString again = dir.filePath(QStringLiteral("again.xml"));
    const QByteArray written = generateTo(again);
    ASSERT_FALSE(written.isEmpty());
    // One for each of the five places changed above, counted in the raw UTF-8 bytes.
    EXPECT_EQ(written.count(e), 5);
    // The schema check is an extra where xmllint is installed; the rest of the round trip is
    // tested without it.
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        EXPECT_PD_SCHEMA_VALID(again);
    }
    // Empties the postings and the name, so that the second load alone can bring them back and the
    // checks on them cannot pass on leftovers.
    ws.ledger(MappingTable::KZ).clear();
    ws.setHeader(u"PelnaNazwa", QString());
    ASSERT_EQ(load(again), LoadStatus::Loaded) << prompter.last().toStdString();
    expectExotic("second load");
}

// The two shared samples: counts, the variant, values of each table, the nested lines' entry and
// the one-sided lines' other side left empty.
TEST_F(PdReader, LoadsTheSharedSamples)
{
    {
        ASSERT_EQ(load(kSamples + QStringLiteral("/synthetic_extended_ZOiS7.xml")), LoadStatus::Loaded)
            << prompter.last().toStdString();
        EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji Kontrahent:1, ZOiS:2, Dziennik:1, Zapisy:2"));
        // The counts stand in the order of the message above: counterparties, accounts, entries,
        // posting lines.
        EXPECT_EQ(sectionCounts(), (std::vector<int>{1, 2, 1, 2}));
        EXPECT_EQ(counts.zois, 2);
        EXPECT_EQ(counts.zapisy, 2);
        EXPECT_EQ(ws.header(u"WariantZOiS"), QStringLiteral("7"));
        EXPECT_EQ(ws.headerDate(u"RokPdDataDo"), QDate(2026, 12, 31));
        EXPECT_EQ(ws.header(u"KodUrzedu"), QStringLiteral("1471"));
        EXPECT_EQ(ws.header(u"Wojewodztwo"), QStringLiteral("mazowieckie"));
        // A QString without content equals an empty one, so this holds whether the header was
        // never set or was set to nothing.
        EXPECT_EQ(ws.header(u"NrLokalu"), QString());
        EXPECT_EQ(s(MappingTable::KON, 0, "T_3"), QStringLiteral("DE123456789"));
        EXPECT_EQ(s(MappingTable::ZOiS, 1, "S_12_3"), QStringLiteral("PD1_2"));
        EXPECT_TRUE(null(MappingTable::ZOiS, 0, "S_12_3"));
        EXPECT_EQ(num(MappingTable::ZOiS, 0, "S_10"), "2230.00");
        EXPECT_EQ(s(MappingTable::DZ, 0, "D_12"), QStringLiteral("1234563218-20260110-0100C0898986-90"));
        // A nested line carries no entry number of its own in the file. Loading writes the number
        // of the enclosing entry into the line's D_1, which is what ties the two tables together.
        for (qsizetype r = 0; r < 2; ++r)
            EXPECT_EQ(s(MappingTable::KZ, r, "D_1"), QStringLiteral("1")) << r;
        EXPECT_EQ(num(MappingTable::KZ, 0, "Z_5"), "285.00");
        EXPECT_EQ(s(MappingTable::KZ, 0, "Z_6"), QStringLiteral("EUR"));
        EXPECT_TRUE(null(MappingTable::KZ, 0, "Z_7"));
        EXPECT_TRUE(null(MappingTable::KZ, 1, "Z_4"));
        EXPECT_EQ(num(MappingTable::KZ, 1, "Z_7"), "1230.00");
    }
    {
        // Loaded into the same workspace on purpose: what the first sample brought and this one
        // lacks must be gone afterwards.
        ASSERT_EQ(load(kSamples + QStringLiteral("/schema_probe.xml")), LoadStatus::Loaded)
            << prompter.last().toStdString();
        EXPECT_EQ(sectionCounts(), (std::vector<int>{0, 2, 1, 2}));
        EXPECT_EQ(t(MappingTable::KON).rowCount(), 0); // the sample before had one
        EXPECT_EQ(ws.header(u"KodUrzedu"), QStringLiteral("0202"));
        EXPECT_FALSE(ws.headerDate(u"RokPdDataOd").has_value());
        EXPECT_TRUE(null(MappingTable::DZ, 0, "D_3"));
        EXPECT_EQ(s(MappingTable::KZ, 1, "Z_3"), QStringLiteral("200"));
    }
}

// The address is read from the form the file holds; the markers are check boxes; the rows'
// element gives the variant; the lines take their entry's number; control sums that disagree with
// the rows are said, the rows kept.
TEST_F(PdReader, HeaderFormsMarkersVariantNestingAndControls)
{
    // Both values are set beforehand and are absent from the file, so the load has to clear them;
    // on an empty workspace the checks below would prove nothing.
    ws.setHeader(u"Wojewodztwo", QStringLiteral("łódzkie"));
    ws.setHeaderChecked(u"Znacznik_MSSF", true);
    const char* zagr = "<AdresZagr><etd:KodKraju>DE</etd:KodKraju><etd:KodPocztowy>10115</etd:KodPocztowy>"
                       "<etd:Miejscowosc>Berlin</etd:Miejscowosc><etd:Ulica>Unter den Linden</etd:Ulica></AdresZagr>";
    // By the rows, C_1 is 2 entries, C_2 is 3.00 + 2.00 = 5.00 from D_11, and C_4 is 3.00 + 2.00 =
    // 5.00 from Z_4. Those three agree; C_3 and C_5 are set wrong.
    const char* ctrl = "<Ctrl><C_1>2</C_1><C_2>5.00</C_2><C_3>3</C_3><C_4>5.00</C_4><C_5>4.99</C_5></Ctrl>\n";
    ASSERT_EQ(loadText(pdDocument(zagr, "<Znacznik_EST>1</Znacznik_EST>", kRows, ctrl)), LoadStatus::Loaded)
        << prompter.last().toStdString();

    EXPECT_EQ(ws.header(u"KodKraju"), QStringLiteral("DE"));
    EXPECT_EQ(ws.header(u"Miejscowosc"), QStringLiteral("Berlin"));
    EXPECT_EQ(ws.header(u"Ulica"), QStringLiteral("Unter den Linden"));
    EXPECT_EQ(ws.header(u"Wojewodztwo"), QString()); // no part of a foreign address
    EXPECT_TRUE(ws.headerChecked(u"Znacznik_EST"));
    EXPECT_FALSE(ws.headerChecked(u"Znacznik_MSSF"));
    EXPECT_EQ(ws.header(u"CelZlozenia"), QStringLiteral("2"));
    EXPECT_EQ(ws.header(u"K_8"), QStringLiteral("7.00"));
    EXPECT_EQ(ws.header(u"WariantZOiS"), QStringLiteral("3"));

    // Two lines nest in each entry, so the numbers come in pairs in the order of the file.
    const char* entries[] = {"A/1", "A/1", "A/2", "A/2"};
    ASSERT_EQ(t(MappingTable::KZ).rowCount(), 4);
    for (qsizetype r = 0; r < 4; ++r)
        EXPECT_EQ(s(MappingTable::KZ, r, "D_1"), QString::fromLatin1(entries[r])) << r;
    EXPECT_EQ(s(MappingTable::KZ, 1, "Z_9"), QStringLiteral("EUR"));
    EXPECT_EQ(num(MappingTable::KZ, 1, "Z_8"), "0.70");

    // C_3 counts 4 lines and C_5 sums 5.00: both are said; the ones that agree are not.
    EXPECT_TRUE(said(QStringLiteral("<C_3> w pliku (3) nie zgadza się z wczytanymi wierszami (4)")));
    EXPECT_TRUE(said(QStringLiteral("<C_5> w pliku (4.99) nie zgadza się z wczytanymi wierszami (5.00)")));
    for (const char* agreeing : {"<C_1>", "<C_2>", "<C_4>"})
        EXPECT_FALSE(said(QString::fromLatin1(agreeing))) << agreeing;
    // The closing message still counts all four lines: a control that disagrees is a remark and
    // does not stop the load.
    EXPECT_EQ(prompter.last(), QStringLiteral("Wczytano pozycji Kontrahent:1, ZOiS:2, Dziennik:2, Zapisy:4"));
}

// What cannot be read leaves the workspace as it was, or, for rows of two variants, keeps the
// rows before and says both.
TEST_F(PdReader, FaultsAreSaidAndLoseNothing)
{
    const QByteArray whole = pdDocument(kAdresPol, "", kRows);
    // Turns the second account into a ZOiS5 row. The closing tag is matched together with the line
    // break and the end of ZOiS, so the first account's tag is left alone and the XML stays well
    // formed. The match depends on the exact layout of kRows.
    const QByteArray mixed = QByteArray(kRows).replace("<ZOiS3><S_1>700", "<ZOiS5><S_1>700").replace("</ZOiS3>\n</ZOiS>", "</ZOiS5>\n</ZOiS>");
    const QByteArray kr1 = QByteArray(R"~(<?xml version="1.0" encoding="UTF-8"?>
<JPK xmlns="http://jpk.mf.gov.pl/wzor/2016/03/09/03091/"><Naglowek><KodFormularza kodSystemowy="JPK_KR (1)" wersjaSchemy="1-0">JPK_KR</KodFormularza></Naglowek></JPK>)~");
    const struct
    {
        const char* name;
        QByteArray body;
        LoadStatus status;
        const char* message;
        // True where the load must give up before it touches the tables, false where it stops
        // midway through them.
        bool keepsTables;
    } cases[] = {
        {"JPK_KR(1) file", kr1, LoadStatus::WrongSystem, "KodSystemowy=\"JPK_KR_PD (1)\"", true},
        {"no JPK", "<?xml version=\"1.0\"?><Faktura><Dziennik><D_1>1</D_1></Dziennik></Faktura>", LoadStatus::NotJpk,
         "nie zawiera bloku <JPK>", true},
        {"cut short", whole.left(whole.size() * 2 / 3), LoadStatus::OpenFailed, "Błąd wczytania pliku XML",
         true},
        {"two variants", pdDocument(kAdresPol, "", mixed.constData()), LoadStatus::Stopped,
         "Wiersze <ZOiS3> i <ZOiS5> w jednym pliku", false},
    };
    // Every case has its own workspace and prompter. The local prompter named said hides the
    // fixture's method of that name inside the loop.
    for (const auto& c : cases) {
        Workspace fresh(jpkKrPd());
        RecordingPrompter said;
        LedgerTable& dz = fresh.ledger(MappingTable::DZ);
        // A row put in before the load serves as the witness: it must survive where the file is
        // refused.
        dz.append();
        dz.setString(0, dz.fieldIndex(u"D_1"), QStringLiteral("było"));
        dz.post();
        const QString path = file(c.body, "fault.xml");
        EXPECT_EQ(loadJpk(fresh, said, path), c.status) << c.name;
        EXPECT_TRUE(said.last().contains(QString::fromUtf8(c.message))) << c.name << ": " << said.last().toStdString();
        if (c.keepsTables) {
            // An ASSERT here, because the next line reads row 0 and needs it to exist.
            ASSERT_EQ(dz.rowCount(), 1) << c.name;
            EXPECT_EQ(dz.string(0, dz.fieldIndex(u"D_1")), QStringLiteral("było")) << c.name;
        } else {
            // The sections before the stopped one are taken; the first variant's row stays.
            EXPECT_EQ(fresh.ledger(MappingTable::KON).rowCount(), 1) << c.name;
            EXPECT_EQ(fresh.ledger(MappingTable::ZOiS).rowCount(), 1) << c.name;
            // The file holds two entries, so a single row means the journal, which follows the
            // accounts, was not taken and the witness is still there.
            EXPECT_EQ(dz.rowCount(), 1) << c.name;
        }
    }
}

// A posting outside any entry is read, without its entry's number, and said; it is not left
// out, and the entries' own postings keep theirs.
TEST_F(PdReader, APostingOutsideAnyEntryIsReadAndSaid)
{
    // Added after the last closing Dziennik, directly under the root, so no entry encloses it.
    const QByteArray rows = QByteArray(kRows) +
                            "<KontoZapis><Z_1>9</Z_1><Z_2>Zagubiona</Z_2><Z_3>100</Z_3><Z_4>1.25</Z_4></KontoZapis>\n";
    ASSERT_EQ(loadText(pdDocument(kAdresPol, "", rows.constData())), LoadStatus::Loaded);
    ASSERT_EQ(t(MappingTable::KZ).rowCount(), 5);
    EXPECT_EQ(s(MappingTable::KZ, 4, "Z_2"), QStringLiteral("Zagubiona"));
    EXPECT_EQ(num(MappingTable::KZ, 4, "Z_4"), "1.25");
    // The field stays null and does not take over A/2, the number of the entry read just before.
    EXPECT_TRUE(null(MappingTable::KZ, 4, "D_1"));
    EXPECT_EQ(s(MappingTable::KZ, 3, "D_1"), QStringLiteral("A/2"));
    // The message counts from 1: table row 4 is its row 5.
    const QString outside = QStringLiteral("Zapisy na koncie, wiersz 5: stoi w pliku poza wierszem <Dziennik>, do "
                                           "którego należy - wczytany bez pola D_1");
    EXPECT_TRUE(said(outside)) << prompter.last().toStdString();
    EXPECT_EQ(valueProblems(ws, 10).total, 1);
}
