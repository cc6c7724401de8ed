/*
 * Tests the path from a Workspace to a saved JPK_KR file, including the messages, progress and
 * status on the way. A test typically fills tables and header fields, generates into a temporary
 * folder through the fixture, and then reads the result back as bytes or as a parsed document.
 * Streamed output is also compared byte for byte with domProcedure, a slower second implementation
 * built on a document tree. Both use the same fixed clock, without which their time stamps would
 * differ. The failure tests check the returned status, the wording of the message and that no file
 * was made or changed.
 */
#include "jpktestutil.h"

#include "jpk/jpktemplate.h"
#include "xml/qzxml.h"
#include "jpk/writer.h"

#include "core/codepage.h"
#include "core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tabulo;
using namespace tabulo::jpk;
using namespace tabulo::xml;
using namespace tabulo::jpktest;

namespace {

// Shared by the fixture's options and domProcedure. The single-digit month, minutes and seconds
// also show the zero padding: the stamp reads 2017-03-12T14:05:09.
const QDateTime kClock(QDate(2017, 3, 12), QTime(14, 5, 9));

// Collects what pugixml saves. The library may hand over its output in several pieces, so each
// call appends.
struct StringWriter : pugi::xml_writer
{
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

std::string u8(const QString& s) { return s.toUtf8().toStdString(); }

// The document procedure done literally on a DOM: every row a deep copy of the template row,
// filled, empty children removed, inserted where the template row stood.
QByteArray domProcedure(Workspace& ws)
{
    pugi::xml_document doc;
    const QByteArray t = templateText().toUtf8();
    // By default pugixml drops the declaration and comments; both are kept because the output is
    // compared byte for byte. The encoding is given explicitly because the buffer is UTF-8 while
    // the template's declaration says Windows-1250.
    EXPECT_TRUE(doc.load_buffer(t.constData(), static_cast<size_t>(t.size()),
                                pugi::parse_default | pugi::parse_declaration | pugi::parse_comments,
                                pugi::encoding_utf8));
    // The declaration is the first child of the document. It is changed to match the UTF-8 bytes
    // saved at the end.
    doc.first_child().attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.document_element();
    const auto nag = findNode(root, "Naglowek");
    setTextAt(nag, "DataWytworzeniaJPK", u8(timeStamp(kClock)));
    for (const char* d : {"DataOd", "DataDo"}) {
        const auto v = ws.headerDate(QString::fromLatin1(d));
        // A header date that is not set is passed as 0, and its element is then expected to be
        // missing from the file. A zero date in a table row is different: it is written as
        // 1899-12-30.
        setDateAt(nag, d, v ? dateValueFromQDate(*v) : 0);
    }
    for (const char* f : {"DomyslnyKodWaluty", "KodUrzedu", "NIP", "PelnaNazwa", "REGON", "KodKraju", "Wojewodztwo",
                          "Powiat", "Gmina", "Ulica", "NrDomu", "NrLokalu", "Miejscowosc", "KodPocztowy", "Poczta"})
        setTextAt(root, f, u8(ws.header(QString::fromLatin1(f))));
    // One entry per repeated section. A null ctrl marks a section with neither a running number in
    // its rows nor a control block after them, which is the case for ZOiS alone.
    struct Sec
    {
        const char* row;
        const char* ctrl;
        LedgerTable& t;
    } secs[] = {{"ZOiS", nullptr, ws.zois()},
                {"Dziennik", "DziennikCtrl", ws.dziennik()},
                {"KontoZapis", "KontoZapisCtrl", ws.kontoZapis()}};
    for (auto& s : secs) {
        // A section without rows loses its template row and its control block too, so no control
        // block with a count of 0 appears.
        if (s.t.rowCount() == 0) {
            root.remove_child(s.row);
            if (s.ctrl)
                root.remove_child(s.ctrl);
            continue;
        }
        // The template row is copied into a document of its own because the original is removed
        // before the rows go in. The sibling after it is remembered first: inserting every row
        // before that fixed node keeps the rows in table order.
        pugi::xml_node tmpl = root.child(s.row);
        pugi::xml_document pattern;
        pattern.append_copy(tmpl);
        pugi::xml_node before = tmpl.next_sibling();
        root.remove_child(tmpl);
        AmountSum sum1 = 0, sum2 = 0;
        for (qsizetype r = 0; r < s.t.rowCount(); ++r) {
            pugi::xml_node row = root.insert_copy_before(pattern.first_child(), before);
            // Null amounts count as 0 in the sums, although their elements are left out of the
            // rows.
            const auto val = [&](const char* f) {
                const int c = s.t.fieldIndex(QString::fromLatin1(f));
                return s.t.isNull(r, c) ? 0 : s.t.amount(r, c).cents();
            };
            if (s.ctrl && std::string(s.ctrl) == "DziennikCtrl")
                sum1 += val("DziennikKwotaOperacji");
            if (s.ctrl && std::string(s.ctrl) == "KontoZapisCtrl") {
                sum1 += val("KwotaWinien");
                sum2 += val("KwotaMa");
            }
            pugi::xml_node c = row.first_child();
            // In sections with a control block the first child is the running number. It is set
            // from the row's position, starting at 1, whatever number the table holds, and is then
            // skipped by the loop over the fields.
            if (s.ctrl) {
                c.text().set(std::to_string(r + 1).c_str());
                c = c.next_sibling();
            }
            while (c) {
                // The next sibling is fetched before the current element may be removed, since a
                // removed node can no longer be asked for it.
                const pugi::xml_node next = c.next_sibling();
                const std::string v = cellXmlText(s.t, r, fieldForElement(s.t, c.name()));
                if (v.empty())
                    row.remove_child(c);
                else
                    setNodeText(c, v);
                c = next;
            }
        }
        // The control block is filled after the last row, when the sums are complete. The journal
        // has one sum, the postings have separate ones for the two sides.
        if (s.ctrl && std::string(s.ctrl) == "DziennikCtrl") {
            setTextAt(root, "DziennikCtrl|LiczbaWierszyDziennika", std::to_string(s.t.rowCount()), false);
            setAmountAt(root, "DziennikCtrl|SumaKwotOperacji", sum1);
        } else if (s.ctrl) {
            setTextAt(root, "KontoZapisCtrl|LiczbaWierszyKontoZapisj", std::to_string(s.t.rowCount()), false);
            setAmountAt(root, "KontoZapisCtrl|SumaWinien", sum1);
            setAmountAt(root, "KontoZapisCtrl|SumaMa", sum2);
        }
    }
    StringWriter w;
    doc.save(w, kIndent, outputFormat(), pugi::encoding_utf8);
    return QByteArray::fromStdString(w.out);
}

// Unlike the fixture that fills its books in SetUp, this one starts with an empty workspace, so a
// test that needs rows or header values sets them itself.
struct Fixture : ::testing::Test
{
    QTemporaryDir dir;
    Workspace ws;
    RecordingPrompter prompter;
    RecordingProgress progress;
    GenerateOptions options;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        options.now = [] { return kClock; };
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    GenerateStatus generate(const QString& name)
    {
        return generateAs(ws, name, prompter, progress, options);
    }
    // Nodes taken from the result point into the document, so callers keep it in a variable for as
    // long as they use them. Default parsing drops text made only of blanks; checks on such text
    // have to look at the bytes.
    pugi::xml_document parsed(const QString& name)
    {
        pugi::xml_document d;
        const QByteArray b = readAll(name);
        EXPECT_TRUE(d.load_buffer(b.constData(), static_cast<size_t>(b.size()))) << name.toStdString();
        return d;
    }
};

using Writer = Fixture;

} // namespace

// The template text itself still declares Windows-1250. UTF-8 appears in the declaration of the
// generated file, which the tests further down check.
TEST(WriterTemplate, RootDeclaresTheSchemaAndNamespaces)
{
    const QString t = templateText();
    EXPECT_TRUE(t.contains(u"xmlns=\"http://jpk.mf.gov.pl/wzor/2016/03/09/03091/\""));
    EXPECT_TRUE(t.contains(u"xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2016/01/25/eD/DefinicjeTypy/\""));
    EXPECT_TRUE(t.contains(u"xmlns:kck=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2013/05/23/eD/KodyCECHKRAJOW/\""));
    EXPECT_EQ(templateSchemaLocation(),
              QStringLiteral("http://www.mf.gov.pl/documents/764034/5134536/Schemat_JPK_KR%281%29_v1-0.xsd"));
    EXPECT_TRUE(t.startsWith(u"<?xml version=\"1.0\" encoding=\"Windows-1250\"?>"));
}

TEST_F(Writer, StreamedRowsAreTheBytesOfTheDocumentProcedure)
{
    fillSmallBooks(ws);
    // Awkward values: markup, control characters, Polish letters, nulls, empty texts, zero dates.
    auto& k = ws.kontoZapis();
    const qsizetype r = k.append();
    k.setString(r, k.fieldIndex(u"NrZapisu"), QStringLiteral("a&b<c>d\"e'f\tg\x01h ąęłńóśźżĄĘŁŃÓŚŹŻ €"));
    k.setString(r, k.fieldIndex(u"OpisZapisuWinien"), QString());
    // An Amount of zero is a value and not a null, so it has to be written as 0.00 and not left
    // out.
    k.setAmount(r, k.fieldIndex(u"KwotaWinienWaluta"), Amount());
    k.setAmount(r, k.fieldIndex(u"KwotaMa"), Amount::fromCents(-13));
    // The bytes are given directly with their length instead of going through a QString, so the
    // row holds exactly these seven.
    k.setStringBytes(r, k.fieldIndex(u"OpisZapisuMa"), std::string_view("\x81\x83\x88\x90\x98\xA0\xFF", 7));
    k.post();
    auto& d = ws.dziennik();
    const qsizetype rd = d.append();
    d.setDate(rd, d.fieldIndex(u"DataOperacji"), 0);
    d.post();
    auto& z = ws.zois();
    z.append(); // a row with every field null
    z.post();
    ws.setHeader(u"Ulica", QStringLiteral("<Długa> & \"Krótka\""));

    ASSERT_EQ(generate(path("a.xml")), GenerateStatus::Written);
    const QByteArray streamed = readAll(path("a.xml"));
    // Covers everything at once: order, escaping, indentation, left-out elements, running numbers
    // and control sums. The checks after it pin single results that both implementations could get
    // wrong in the same way.
    EXPECT_EQ(streamed, domProcedure(ws));
    // The row with only null fields keeps its element and the attribute from the template, though
    // all its children are gone.
    EXPECT_TRUE(streamed.contains("  <ZOiS typ=\"G\" />\n"));
    EXPECT_TRUE(streamed.contains("<DataOperacji>1899-12-30</DataOperacji>"));
    EXPECT_EQ(prompter.last(), QStringLiteral("Utworzono plik JPK_KR\r") + path("a.xml"));
    // The small books hold 3, 2 and 4 rows in the three tables, and this test added one to each:
    // 12 steps announced, and the last reported position is 12 as well.
    EXPECT_EQ(progress.started, 3 + 2 + 4 + 1 + 1 + 1);
    EXPECT_TRUE(progress.finished);
    EXPECT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 12);
}

TEST_F(Writer, SmallBooksAreValidUtf8WithRunningNumbersAndControlSums)
{
    fillSmallBooks(ws);
    // Whatever is in this field is replaced by the clock's time on generation, both in the file
    // and in the workspace, as checked below.
    ws.setHeader(u"DataWytworzeniaJPK", QStringLiteral("typed by the user"));
    ASSERT_EQ(generate(path("books.xml")), GenerateStatus::Written);
    const QByteArray bytes = readAll(path("books.xml"));
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- xml:30.12.2016 -->\n"));
    // A quotation mark in element text may be written escaped or plain; both are valid XML, so
    // either is accepted.
    EXPECT_TRUE(bytes.contains("Przędzalnia &quot;Łódź&quot;") || bytes.contains("Przędzalnia \"Łódź\""));
    EXPECT_TRUE(bytes.contains("\xC5\x81\xC3\xB3\x64\xC5\xBA")); // "Łódź" in UTF-8
    EXPECT_EQ(ws.header(u"DataWytworzeniaJPK"), QStringLiteral("2017-03-12T14:05:09"));
    const auto doc = parsed(path("books.xml"));
    const auto root = doc.document_element();
    EXPECT_STREQ(root.child("Naglowek").child_value("DataWytworzeniaJPK"), "2017-03-12T14:05:09");
    EXPECT_STREQ(root.child("Naglowek").child_value("DataOd"), "2016-01-01");
    int lp = 0;
    for (auto row = root.child("Dziennik"); row; row = row.next_sibling("Dziennik"))
        EXPECT_EQ(row.child("LpZapisuDziennika").text().as_int(), ++lp); // not the table's 77, 78
    EXPECT_STREQ(root.child("DziennikCtrl").child_value("LiczbaWierszyDziennika"), "2");
    EXPECT_STREQ(root.child("DziennikCtrl").child_value("SumaKwotOperacji"), "2461.90");
    EXPECT_STREQ(root.child("KontoZapisCtrl").child_value("LiczbaWierszyKontoZapisj"), "4");
    EXPECT_STREQ(root.child("KontoZapisCtrl").child_value("SumaWinien"), "1002.50");
    EXPECT_STREQ(root.child("KontoZapis").last_child().name(), "OpisZapisuMa");
    EXPECT_FALSE(root.child("KontoZapis").child("KwotaWinienWaluta")); // null: left out

    // The schema check comes last because it may skip the test; by then the checks above have
    // already run.
    const Validation v = validate(path("books.xml"));
    if (!v.ran)
        GTEST_SKIP() << "xmllint is not installed: the schema check cannot run";
    EXPECT_TRUE(v.valid) << v.output.toStdString();
}

TEST_F(Writer, AmountsAndControlSumsAreExact)
{
    auto& d = ws.dziennik();
    // In cents the sum is 13 + 13 + 101 = 127, expected below as 1.27.
    for (const std::int64_t cents : {13, 13, 101}) {
        const qsizetype r = d.append();
        d.setAmount(r, d.fieldIndex(u"DziennikKwotaOperacji"), Amount::fromCents(cents));
        d.post();
    }
    // 50 postings of 987 654 321 098,77: in floating point the sum came out as ...938.54.
    auto& k = ws.kontoZapis();
    for (int i = 0; i < 50; ++i) {
        const qsizetype r = k.append();
        // Only the second row gets this zero. The first leaves the field null, so the two rows
        // show the difference between an element left out and one reading 0.00.
        if (i == 1)
            k.setAmount(r, k.fieldIndex(u"KwotaWinienWaluta"), Amount());
        k.setAmount(r, k.fieldIndex(u"KwotaMa"), Amount::fromCents(98765432109877));
        k.post();
    }
    ASSERT_EQ(generate(path("sums.xml")), GenerateStatus::Written);
    const auto doc = parsed(path("sums.xml"));
    const auto root = doc.document_element();
    std::vector<std::string> amounts;
    for (auto row = root.child("Dziennik"); row; row = row.next_sibling("Dziennik"))
        amounts.emplace_back(row.child_value("DziennikKwotaOperacji"));
    EXPECT_EQ(amounts, (std::vector<std::string>{"0.13", "0.13", "1.01"}));
    EXPECT_STREQ(root.child("DziennikCtrl").child_value("SumaKwotOperacji"), "1.27");
    EXPECT_STREQ(root.child("DziennikCtrl").child_value("LiczbaWierszyDziennika"), "3");
    const auto kz1 = root.child("KontoZapis");
    EXPECT_FALSE(kz1.child("KwotaWinienWaluta"));
    EXPECT_FALSE(kz1.child("KwotaWinien"));
    EXPECT_STREQ(kz1.next_sibling("KontoZapis").child_value("KwotaWinienWaluta"), "0.00");
    EXPECT_STREQ(kz1.child_value("KwotaMa"), "987654321098.77");
    // 50 times 98765432109877 cents is 4938271605493850 cents, so the last two digits must be
    // exactly 50.
    EXPECT_STREQ(root.child("KontoZapisCtrl").child_value("SumaMa"), "49382716054938.50");
    EXPECT_STREQ(root.child("KontoZapisCtrl").child_value("SumaWinien"), "0.00"); // null counts as 0
    EXPECT_FALSE(root.child("ZOiS")); // empty trial balance: no section at all
    // With ZOiS gone the journal follows Podmiot1 directly, and the order of the sections is kept.
    EXPECT_STREQ(root.child("Podmiot1").next_sibling().name(), "Dziennik");
}

TEST_F(Writer, EmptyTablesAndEmptyHeaderFieldsLeaveElementsOut)
{
    ws.setHeader(u"DomyslnyKodWaluty", QString());
    ASSERT_EQ(generate(path("empty.xml")), GenerateStatus::Written);
    // Progress counts table rows, so without any there is nothing to announce and no position to
    // report.
    EXPECT_EQ(progress.started, 0);
    EXPECT_TRUE(progress.positions.empty());
    const auto doc = parsed(path("empty.xml"));
    const auto root = doc.document_element();
    std::vector<std::string> children;
    for (auto c : root.children())
        children.emplace_back(c.name());
    EXPECT_EQ(children, (std::vector<std::string>{"Naglowek", "Podmiot1"}));
    const auto nag = root.child("Naglowek");
    EXPECT_FALSE(nag.child("DataOd"));
    EXPECT_FALSE(nag.child("DomyslnyKodWaluty"));
    // This value comes from the template and is not among the fields filled from the workspace, so
    // an empty workspace does not remove it.
    EXPECT_STREQ(nag.child_value("CelZlozenia"), "1");
    EXPECT_FALSE(findNode(root, "KodKraju")); // the template's "PL" is replaced by the empty box
    EXPECT_FALSE(findNode(root, "NIP"));
    // Only elements that carry a value are dropped when empty; the container around them stays.
    EXPECT_TRUE(root.child("Podmiot1").child("AdresPodmiotu"));
}

// The file leaves control characters out; a value made only of them is left out like an empty
// one, never written as an empty element the schema refuses.
TEST_F(Writer, ValuesOfControlCharactersOnlyLeaveElementsOut)
{
    fillSmallBooks(ws);
    ws.setHeader(u"REGON", QStringLiteral("\x01\x02"));
    // Control characters around real text are removed and the rest is kept, so this value becomes
    // plain Łódź.
    ws.setHeader(u"Miejscowosc", QStringLiteral("\x07Łódź\x1f"));
    LedgerTable& kz = ws.kontoZapis();
    kz.setString(0, kz.fieldIndex(QStringLiteral("KodKontaMa")), QStringLiteral("\x0b\x0c"));
    // Blanks are a value of JPK_KR(1)'s rows and are written as they are.
    kz.setString(1, kz.fieldIndex(QStringLiteral("KodKontaMa")), QStringLiteral("  "));
    ASSERT_EQ(generate(path("ctl.xml")), GenerateStatus::Written);
    const QByteArray bytes = readAll(path("ctl.xml"));
    EXPECT_FALSE(bytes.contains("<KodKontaMa/>") || bytes.contains("<KodKontaMa></KodKontaMa>"));
    // Checked on the bytes because the parser used below discards text that consists of blanks.
    EXPECT_TRUE(bytes.contains("<KodKontaMa>  </KodKontaMa>"));
    const auto doc = parsed(path("ctl.xml"));
    const auto root = doc.document_element();
    EXPECT_FALSE(findNode(root, "REGON"));
    EXPECT_STREQ(findNode(root, "Miejscowosc").child_value(), "Łódź");
    // findNode gives the first KontoZapis, which is row 0 with the control characters. The element
    // next to it must still be there, so just the one value is dropped.
    EXPECT_FALSE(findNode(root, "KontoZapis").child("KodKontaMa"));
    EXPECT_TRUE(findNode(root, "KontoZapis").child("KodKontaWinien"));
}

TEST(FileNameRule, CorrectsToTheSchemaPattern)
{
    // The flag tells whether the user is told of the change. Replacing or adding the extension
    // alone is silent, as in JPK.txt to JPK.xml; a changed character, a shortened name or an empty
    // stem is reported. At most 51 characters stay before .xml, 55 in all. Folders are left as
    // they are, with either kind of separator.
    struct Case
    {
        QString in;
        QString out;
        bool message;
    } cases[] = {
        {"C:\\jpk\\dane JPK.XML", "C:\\jpk\\dane_JPK.xml", true},
        {"/tmp/jpk/dane JPK.XML", "/tmp/jpk/dane_JPK.xml", true},
        {"JPK.txt", "JPK.xml", false},
        {"a", "a.xml", false},
        {".txt", "x.xml", true},
        {"", "x.xml", true},
        {"/dir with space/Księgi.xml", "/dir with space/Ksi_gi.xml", true},
        {QString(56, u'a') + ".xml", QString(51, u'a') + ".xml", true},
        {QString(51, u'b') + ".xml", QString(51, u'b') + ".xml", false},
        {"raport.2016.XML", "raport.2016.xml", false},
    };
    for (const auto& c : cases) {
        const FileNameFix fix = fileNameRule(c.in);
        EXPECT_EQ(fix.path, c.out) << c.in.toStdString();
        EXPECT_EQ(fix.changed, c.message) << c.in.toStdString();
    }
    EXPECT_EQ(fileNameRule(QStringLiteral("C:\\jpk\\dane JPK.XML")).message,
              QStringLiteral("Skorygowano nazwę pliku na zgodną z XSD:\r\n<xs:pattern value=\"[a-zA-Z0-9_\\.\\-]{5,55}\"/>"
                             "\r\nbyło:dane JPK.XML\r\njest:dane_JPK.xml"));
    // Checks the step around the rule: the corrected name goes back into the setting, and one
    // message is shown for it.
    Workspace ws;
    RecordingPrompter p;
    ws.setText(Setting::OutputFile, QString());
    applyFileNameRule(ws, p);
    EXPECT_EQ(ws.text(Setting::OutputFile), QStringLiteral("x.xml"));
    EXPECT_EQ(p.entries.size(), 1u);
}

TEST_F(Writer, NameIsCorrectedBeforeSavingAndEmptyNameStops)
{
    // An empty name ends the generation before the name rule, which would have turned it into
    // x.xml. No message appears and progress is not touched.
    EXPECT_EQ(generate(QString()), GenerateStatus::NoFileName);
    EXPECT_TRUE(prompter.entries.empty());
    EXPECT_FALSE(progress.finished);

    ASSERT_EQ(generate(path("moje dane.XML")), GenerateStatus::Written);
    EXPECT_TRUE(QFileInfo::exists(path("moje_dane.xml")));
    EXPECT_FALSE(QFileInfo::exists(path("moje dane.XML")));
    // The setting holds the corrected path afterwards, so a later run starts from the name of the
    // file that was really written.
    EXPECT_EQ(ws.text(Setting::OutputFile), path("moje_dane.xml"));
    ASSERT_EQ(prompter.entries.size(), 2u);
    EXPECT_TRUE(prompter.entries[0].text.startsWith(u"Skorygowano nazwę pliku"));
    EXPECT_EQ(prompter.entries[1].text, QStringLiteral("Utworzono plik JPK_KR\r") + path("moje_dane.xml"));
}

TEST_F(Writer, TemplateErrorsAndMissingElementsWriteNothing)
{
    options.templateOverride = QStringLiteral("<JPK><Naglowek>");
    EXPECT_EQ(generate(path("t.xml")), GenerateStatus::TemplateError);
    EXPECT_TRUE(prompter.last().startsWith(u"Błąd załadowania wzorca XML\r"));

    QString noCtrl = templateText();
    // The block spans several lines, so the dot has to match line breaks too.
    noCtrl.replace(QRegularExpression(QStringLiteral("<DziennikCtrl>.*</DziennikCtrl>"),
                                      QRegularExpression::DotMatchesEverythingOption),
                   QString());
    options.templateOverride = noCtrl;
    // The workspace has no rows here, so the missing control block is reported even though an
    // empty journal would have had it removed anyway.
    EXPECT_EQ(generate(path("t.xml")), GenerateStatus::MissingElement);
    EXPECT_EQ(prompter.last(), QStringLiteral("Nie odnaleziono <DziennikCtrl>"));

    QString mixed = templateText();
    // The field now holds a child element instead of being an empty text element, and putting the
    // header value into it fails. This gives a fill error, distinct from a template that cannot be
    // parsed or lacks an element.
    mixed.replace(QStringLiteral("<KodUrzedu></KodUrzedu>"), QStringLiteral("<KodUrzedu><x/></KodUrzedu>"));
    options.templateOverride = mixed;
    ws.setHeader(u"KodUrzedu", QStringLiteral("1471"));
    EXPECT_EQ(generate(path("t.xml")), GenerateStatus::FillError);
    EXPECT_TRUE(prompter.last().startsWith(u"Błąd ustawienia danych w JPK\r"));
    EXPECT_FALSE(QFileInfo::exists(path("t.xml")));
}

TEST_F(Writer, VerifyHookRunsOnlyWhenTicked)
{
    QStringList verified;
    // The hook records the path it gets and reports failure, so both whether it ran and how its
    // answer is used can be seen.
    options.verify = [&](const QString& f) {
        verified << f;
        return false;
    };
    // The box is not ticked yet, so the result is Written although the hook would have refused.
    // This run also creates v.xml, which is why the next one asks about overwriting.
    EXPECT_EQ(generate(path("v.xml")), GenerateStatus::Written);
    EXPECT_TRUE(verified.isEmpty());
    ws.setChecked(Setting::Verify, true);
    prompter.entries.clear();
    prompter.defaultAnswer = true;
    EXPECT_EQ(generate(path("v.xml")), GenerateStatus::Invalid);
    EXPECT_EQ(verified, QStringList{path("v.xml")});
    EXPECT_EQ(prompter.entries.size(), 1u); // the overwrite question only: the validation reports itself
    // An exception from the hook is a different outcome from a false: it becomes a save error,
    // with the exception's text after the path.
    options.verify = [](const QString&) -> bool { throw TabuloError(QStringLiteral("brak schematu")); };
    EXPECT_EQ(generate(path("v.xml")), GenerateStatus::SaveError);
    EXPECT_EQ(prompter.last(), QStringLiteral("Błąd zapisu JPK do:") + path("v.xml") + QStringLiteral("\rbrak schematu"));
}

TEST_F(Writer, AmountsTheSchemaCannotHoldStopTheGenerationBeforeWriting)
{
    // Each case names the table through a pointer to a Workspace member function, so a single loop
    // can reach different tables of a fresh workspace.
    struct Case
    {
        LedgerTable& (Workspace::*table)();
        std::vector<const char*> fields; // set in the first two rows
        std::int64_t cents;
        std::vector<QString> named;      // what the message must name
    } cases[] = {
        {&Workspace::zois, {"SaldoMa"}, kMaxAmountCents + 1, {"<SaldoMa>", "wierszu 1", "ZOiS", "10000000000000000.00"}},
        {&Workspace::kontoZapis, {"KwotaMa"}, -kMaxAmountCents - 1, {"<KwotaMa>", "wierszu 1", "KontoZapis", "-10000000000000000.00"}},
        {&Workspace::kontoZapis, {"KwotaWinienWaluta"}, INT64_MAX, {"<KwotaWinienWaluta>", "wierszu 1", "92233720368547758.07"}},
        // Each row fits; their sum does not.
        {&Workspace::kontoZapis, {"KwotaWinien"}, 600'000'000'000'000'000, {"<SumaWinien>", "Suma kontrolna", "12000000000000701.75"}},
        {&Workspace::dziennik, {"DziennikKwotaOperacji"}, -600'000'000'000'000'000, {"<SumaKwotOperacji>", "Suma kontrolna"}},
    };
    ASSERT_TRUE(writeAll(path("JPK_prev.xml"), "PREVIOUS"));
    prompter.defaultAnswer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.front().toStdString());
        // A new workspace per case keeps the oversized amounts of one case out of the next.
        Workspace w;
        fillSmallBooks(w);
        LedgerTable& t = (w.*c.table)();
        ASSERT_GE(t.rowCount(), 2);
        // Two rows are set so that two amounts of 6000000000000000.00 that fit singly add up to
        // 12000000000000000.00, which does not. The 701.75 in the expected sum comes from the
        // remaining rows.
        for (qsizetype r = 0; r < 2; ++r)
            for (const char* f : c.fields)
                t.setAmount(r, t.fieldIndex(QString::fromLatin1(f)), Amount::fromCents(c.cents));
        // The steps are called directly instead of through the fixture's generate(), which always
        // works on the fixture's own workspace.
        w.setText(Setting::OutputFile, path("JPK_prev.xml"));
        prompter.entries.clear();
        OutputRequest request = outputRequest(w);
        EXPECT_EQ(writeDocument(w, request, prompter, progress, options), GenerateStatus::FillError);
        EXPECT_TRUE(prompter.last().startsWith(QStringLiteral("Błąd ustawienia danych w JPK\r")));
        for (const QString& n : c.named)
            EXPECT_TRUE(prompter.last().contains(n)) << prompter.last().toStdString();
        EXPECT_EQ(readAll(path("JPK_prev.xml")), QByteArray("PREVIOUS"));
        // The folder must hold just the earlier file, so a refused generation leaves no visible
        // partial output next to it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"JPK_prev.xml"});
    }

    // The largest amounts the type holds are written as they are.
    Workspace w;
    fillSmallBooks(w);
    auto& k = w.kontoZapis();
    // The limit is the same on both sides of zero: 16 digits before the point and two after it,
    // here with a minus sign.
    k.setAmount(0, k.fieldIndex(u"KwotaMa"), Amount::fromCents(-kMaxAmountCents));
    w.setText(Setting::OutputFile, path("JPK_max.xml"));
    OutputRequest request = outputRequest(w);
    ASSERT_EQ(writeDocument(w, request, prompter, progress, options), GenerateStatus::Written) << prompter.last().toStdString();
    EXPECT_TRUE(readAll(path("JPK_max.xml")).contains("<KwotaMa>-9999999999999999.99</KwotaMa>"));
}

// The header's parents are found step by step from the document element: the one missing is
// named, alone, and nothing is written.
TEST_F(Writer, AMissingHeaderParentIsNamed)
{
    // Removing Podmiot1 takes the AdresPodmiotu inside it away too. The search stops at the first
    // missing step, so the outer element is the one named.
    for (const char* element : {"Naglowek", "Podmiot1", "IdentyfikatorPodmiotu", "AdresPodmiotu"}) {
        QString broken = templateText();
        broken.replace(QRegularExpression(QStringLiteral("<%1>.*</%1>").arg(QLatin1String(element)),
                                          QRegularExpression::DotMatchesEverythingOption),
                       QString());
        options.templateOverride = broken;
        prompter.entries.clear();
        EXPECT_EQ(generate(path("h.xml")), GenerateStatus::MissingElement) << element;
        const QString said = QStringLiteral("Nie odnaleziono <%1>").arg(QLatin1String(element));
        // Comparing the whole list shows that this is the only message, with no second one for an
        // element further in.
        EXPECT_EQ(prompter.texts(), std::vector<QString>{said});
        EXPECT_FALSE(QFileInfo::exists(path("h.xml")));
    }
}
