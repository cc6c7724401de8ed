#include "jpk/rowreader.h"

#include "core/error.h"

#include <gtest/gtest.h>
#include <string>

using namespace tabulo;
using namespace tabulo::jpk;

namespace {

LedgerTable table()
{
    const auto field = [](const char* name, FieldType type, int size) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.size = size;
        return f;
    };
    return LedgerTable(QStringLiteral("mt_T_"), {field("Kod", FieldType::String, 5), field("Lp", FieldType::Integer, 0),
                                                 field("Kwota", FieldType::Float, 0), field("Data", FieldType::Date, 0)});
}

pugi::xml_document parseXml(const char* xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml, pugi::parse_default | pugi::parse_comments | pugi::parse_embed_pcdata |
                                         pugi::parse_fragment));
    return doc;
}

} // namespace

// Each child goes into the field of its local name, by the field's type; the field is found
// again when the children come in another order.
TEST(RowReader, ChildrenToFieldsByTheirTypes)
{
    LedgerTable t = table();
    RowReader reader(t, false, false);
    const pugi::xml_document doc = parseXml(R"(
        <r><x:kod>AB</x:kod><Lp> 7 </Lp><Kwota> 1.5 </Kwota><Data>2016-03-09</Data><Inny>z</Inny></r>
        <r><Data>2016-13-01</Data><Kwota>1,5</Kwota><Kod> Łó<!-- c -->dź </Kod><Lp>+3</Lp></r>
        <r><Kod></Kod><Kwota>0</Kwota></r>)");
    for (pugi::xml_node r = doc.first_child(); r; r = r.next_sibling())
        reader.read(r);
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.string(0, 0), QStringLiteral("AB"));
    EXPECT_EQ(t.integer(0, 1), 7);
    EXPECT_EQ(t.amount(0, 2).cents(), 150);
    EXPECT_EQ(t.date(0, 3), dateValueFromQDate(QDate(2016, 3, 9)));
    EXPECT_EQ(t.string(1, 0), QStringLiteral(" Łódź")); // untrimmed, cut to its size
    EXPECT_EQ(t.integer(1, 1), 3);
    EXPECT_TRUE(t.isNull(1, 2)); // a comma spoils the number: said, not 0
    EXPECT_TRUE(t.isNull(1, 3)); // no date: said, not day 0
    ASSERT_EQ(t.valueProblemCount(), 2);
    EXPECT_EQ(t.valueProblems()[0].text, QStringLiteral("2016-13-01"));
    EXPECT_EQ(t.valueProblems()[1].text, QStringLiteral("1,5"));
    EXPECT_EQ(t.valueProblems()[1].row, 1);
    EXPECT_TRUE(t.isNull(2, 0));            // empty text: nothing stored
    EXPECT_FALSE(t.isNull(2, 2));
    ASSERT_EQ(reader.cuts().size(), 1u);
    EXPECT_EQ(reader.cutMessage(reader.cuts()[0]), QStringLiteral("Do pola Kod[5] wczytywana wartość ma długość 6 !"));
    EXPECT_EQ(reader.replaced(), 0u);
}

TEST(RowReader, TrimmingZeroAsNullAndCharactersWithoutPlace)
{
    LedgerTable t = table();
    RowReader reader(t, true, true);
    const pugi::xml_document doc = parseXml("<r><Kod>\t ø№ \n</Kod><Kwota> 0.00 </Kwota></r>");
    reader.read(doc.first_child());
    EXPECT_EQ(t.string(0, 0), QStringLiteral("??"));
    EXPECT_TRUE(t.isNull(0, 2));
    EXPECT_EQ(reader.replaced(), 2u);
    EXPECT_TRUE(reader.cuts().empty());
}

// An integer that is none stops the row; the row is dropped and the table stays as it was.
TEST(RowReader, IntegerThatIsNoneThrowsAndTheRowIsDropped)
{
    LedgerTable t = table();
    RowReader reader(t, false, false);
    const pugi::xml_document doc = parseXml("<r><Lp>1</Lp></r><r><Kod>a</Kod><Lp>2x</Lp></r>");
    reader.read(doc.first_child());
    try {
        reader.read(doc.last_child());
        FAIL() << "no error";
    } catch (const TabuloError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Element <Lp>: '2x' nie jest poprawną liczbą całkowitą"));
    }
    reader.cancel();
    EXPECT_EQ(t.rowCount(), 1);
}

// A section reads rows into a table of its own until a value stops it, and makes room for the
// rows still to come from the bytes per row so far.
TEST(SectionReader, StagesRowsStopsAtABadValueAndMakesRoom)
{
    LedgerTable target = table();
    int count = 0;
    SectionReader s("r", target, "chb_append", false, count);
    s.begin(false);
    std::string xml;
    for (int i = 1; i <= 10; ++i)
        xml += "<r><Lp>" + std::to_string(i) + "</Lp></r>";
    const pugi::xml_document doc = parseXml(xml.c_str());
    for (pugi::xml_node r = doc.first_child(); r; r = r.next_sibling())
        s.read(r);
    EXPECT_EQ(s.rows, 10);
    EXPECT_EQ(target.rowCount(), 0); // staged aside
    // 10 rows in 1,000 bytes: 100,000 bytes still to come hold about 1,000 more.
    s.makeRoom(1000, 101000);
    EXPECT_GE(s.staged->capacity(), 10 + 1000);
    const qsizetype room = s.staged->capacity();
    s.makeRoom(1000, 101000); // enough room: nothing changes
    EXPECT_EQ(s.staged->capacity(), room);

    const pugi::xml_document bad = parseXml("<r><Lp>x</Lp></r><r><Lp>12</Lp></r>");
    s.read(bad.first_child());
    s.read(bad.last_child()); // after a bad value nothing more is read
    EXPECT_EQ(s.rows, 10);
    EXPECT_EQ(s.staged->rowCount(), 10);
    EXPECT_EQ(s.error, QStringLiteral("Element <Lp>: 'x' nie jest poprawną liczbą całkowitą"));
}
