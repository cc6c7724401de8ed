/*
 * Pins down how nodes of a pugixml tree are found by name or path, and how their text, dates and
 * amounts are read and changed. The tests work on short XML literals turned into trees by parse(),
 * take a start node and compare what a search or reading gives with the exact node or value. The
 * setter test changes one tree step by step, so its lines depend on those before them. A
 * RecordingPrompter is passed both where a message is expected and where silence is.
 */
#include "xml/qzxml.h"

#include "core/error.h"
#include "core/prompter.h"

#include <QDate>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace tabulo;
using namespace tabulo::xml;

namespace {

// Keeps comments and processing instructions, which parse_default alone drops; the searches for
// "#comment" and "pi" need them. Blank text between elements is still dropped, so first_child()
// reaches an element in an indented literal too. A failed parse is recorded with EXPECT_TRUE
// because ASSERT_TRUE cannot stand in a function that returns a value.
pugi::xml_document parse(const char* xml)
{
    pugi::xml_document d;
    EXPECT_TRUE(d.load_string(xml, pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
    return d;
}

std::string attr(pugi::xml_node n) { return n ? n.attribute("id").value() : std::string("<none>"); }

const char* kPodmiot = R"(<JPK xmlns:etd="e"><Podmiot1>
  <IdentyfikatorPodmiotu><etd:NIP>123</etd:NIP><etd:PelnaNazwa>Firma</etd:PelnaNazwa></IdentyfikatorPodmiotu>
  <AdresPodmiotu><etd:KodKraju>PL</etd:KodKraju><etd:Poczta>Łódź</etd:Poczta></AdresPodmiotu>
</Podmiot1></JPK>)";

} // namespace

// A pattern without a prefix matches a name with one, but not the other way round. A name with two
// colons matches neither "b" nor "a:b". A leading "^" does not count in the comparison, and what
// follows "*" is ignored, so "Kod*xyz" takes KodKonta. Case counts, and an empty pattern matches
// nothing.
TEST(nameMatches, PatternRules)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"etd:NIP", "NIP", true},   {"etd:NIP", "etd:NIP", true}, {"NIP", "etd:NIP", false},
        {"x:a:b", "b", false},      {"x:a:b", "a:b", false},      {"zois", "ZOiS", false},
        {"ZOiS", "^ZOiS", true},    {"KodKonta", "Kod*", true},   {"Ko", "Kod*", false},
        {"Kod", "Kod*", true},      {"anything", "*", true},      {"etd:KodKraju", "Kod*", true},
        {"#text", "*", true},       {"NIP", "", false},           {"NIPX", "NIP", false},
        {"Łódź", "Łó*", true},      {"Łódź", "Łódź", true},       {"KodKonta", "Kod*xyz", true},
    };
    for (const auto& c : cases) {
        // The UTF-8 and the QString overload must agree on each case, the Polish letters included.
        EXPECT_EQ(nameMatches(std::string_view(c.name), std::string_view(c.pattern)), c.match)
            << c.name << " vs " << c.pattern;
        EXPECT_EQ(nameMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match);
    }
}

TEST(findNode, SiblingsByNameOnlyAndSubtree)
{
    auto d = parse(kPodmiot);
    // JPK, then Podmiot1, then its first child: the start node has one following sibling,
    // AdresPodmiotu, which the next checks rely on.
    const auto ident = d.document_element().first_child().first_child();
    ASSERT_STREQ(ident.name(), "IdentyfikatorPodmiotu");
    EXPECT_STREQ(findNode(ident, "NIP").name(), "etd:NIP");
    // The following sibling AdresPodmiotu is tested by name only: its subtree is not entered.
    EXPECT_FALSE(findNode(ident, "Poczta"));
    EXPECT_STREQ(nodeText(findNode(ident.parent(), "Poczta")).data(), "Łódź");
    // A sibling is found in both directions unless the search stays in the subtree.
    EXPECT_STREQ(findNode(ident, "AdresPodmiotu").name(), "AdresPodmiotu");
    // Started from AdresPodmiotu, the search goes back to the sibling before it.
    EXPECT_STREQ(findNode(ident.next_sibling(), "IdentyfikatorPodmiotu").name(), "IdentyfikatorPodmiotu");
    EXPECT_FALSE(findNode(ident, "AdresPodmiotu", true));
    // Paths: "^" looks among direct children only; a bare segment searches the subtree.
    const auto root = d.document_element();
    EXPECT_STREQ(findNode(root, "Podmiot1|^AdresPodmiotu|KodKraju").name(), "etd:KodKraju");
    // AdresPodmiotu is a grandchild of the root, so "^" does not reach it; below, KodKraju fails
    // under Podmiot1 for the same reason.
    EXPECT_FALSE(findNode(root, "^AdresPodmiotu"));
    // A segment with nothing after "^" finds nothing, as an empty pattern matches no name.
    EXPECT_FALSE(findNode(root, "Podmiot1|^"));
    EXPECT_FALSE(findNode(root, "Podmiot1|^KodKraju"));
    EXPECT_FALSE(findNode(pugi::xml_node(), "NIP"));
    EXPECT_STREQ(findNode(root, "Podmiot1|etd:PelnaNazwa").name(), "etd:PelnaNazwa");
}

TEST(findNode, OrderSiblingsThenLevelsThenEarlierSubtrees)
{
    auto d = parse(R"(<r>
        <s id="start"><a><x id="deepA"/></a><b><x id="deepB"/></b><x id="child"/></s>
        <x id="sibling"/>
        <t><a><b><x id="1"/></b></a><c><x id="2"/></c></t>
        <u><!--note--><?pi data?><v>text</v></u></r>)");
    const auto root = d.document_element();
    const auto s = root.child("s");
    EXPECT_EQ(attr(findNode(s, "x")), "sibling");        // siblings before the subtree
    EXPECT_EQ(attr(findNode(s, "x", true)), "child");    // a level is tested before descending
    // x "2" lies one level higher than x "1", yet "1" wins: subtree a is searched to its bottom
    // before c is entered.
    EXPECT_EQ(attr(findNode(root.child("t"), "x", true)), "1"); // earlier subtree searched completely
    // The first segment may name the start node itself, the only t in this tree.
    EXPECT_EQ(attr(findNode(root.child("t"), "t|c|x")), "2");
    // Every node type takes part under its DOM name.
    const auto u = root.child("u");
    // pugixml gives comment and text nodes an empty name, so the search has to supply "#comment"
    // and "#text"; a processing instruction goes by its target.
    EXPECT_EQ(findNode(u, "#comment", true).type(), pugi::node_comment);
    EXPECT_EQ(findNode(u, "pi", true).type(), pugi::node_pi);
    EXPECT_EQ(findNode(u, "#text", true).type(), pugi::node_pcdata);
    EXPECT_STREQ(findChildNode(root, "u").name(), "u");
    EXPECT_FALSE(findChildNode(root, "v"));
}

TEST(findNode, MessagesOnlyWhereAsked)
{
    auto d = parse(kPodmiot);
    RecordingPrompter p;
    // The message quotes the path as it was asked for, not the segment at which the search failed.
    EXPECT_FALSE(findNodeOrSay(d.document_element(), "Naglowek|^X", false, p));
    EXPECT_EQ(p.last(), QStringLiteral("Nie odnaleziono <Naglowek|^X>"));
    EXPECT_EQ(textAtPath(d.document_element(), "REGON", QStringLiteral("dom"), false, &p), QStringLiteral("dom"));
    EXPECT_EQ(p.last(), QStringLiteral("Nie odnaleziono <REGON>"));
    EXPECT_EQ(textAtPath(d.document_element(), "REGON", QStringLiteral("dom"), true, &p), QStringLiteral("dom"));
    EXPECT_EQ(textAtPath(d.document_element(), "REGON"), QString());
    // Still two: the silent call and the one without a prompter added nothing.
    EXPECT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(textAtPath(d.document_element(), "Poczta"), QStringLiteral("Łódź"));
}

TEST(nodeText, OnlySingleTextContent)
{
    auto d = parse(R"(<r><e/><t>abc</t><c><![CDATA[<x>]]></c><m>a<b/></m><k><b>1</b></k><n><!--c--></n></r>)");
    const auto r = d.document_element();
    EXPECT_EQ(nodeText(r.child("e")), "");
    EXPECT_EQ(nodeText(r.child("t")), "abc");
    EXPECT_EQ(nodeText(r.child("t").first_child()), "abc");
    EXPECT_EQ(nodeText(r.child("c")), "<x>");
    // Text beside a child element gives "" and not "a": mixed content is never returned in part.
    EXPECT_EQ(nodeText(r.child("m")), "");
    EXPECT_EQ(nodeText(r.child("k")), "");
    EXPECT_EQ(nodeText(r.child("n")), "");
    EXPECT_EQ(nodeText(pugi::xml_node()), "");
    EXPECT_EQ(localNodeName(pugi::xml_node()), "");
    // The compact form (text embedded in the element) reads the same.
    pugi::xml_document e;
    // With parse_embed_pcdata the text is stored in the element itself and has no node of its own,
    // so a reading that looks only at children would miss it.
    ASSERT_TRUE(e.load_string("<r><t>abc</t><m>a<b/></m></r>", pugi::parse_default | pugi::parse_embed_pcdata));
    EXPECT_EQ(nodeText(e.document_element().child("t")), "abc");
    EXPECT_EQ(nodeText(e.document_element().child("m")), "");
    auto d2 = parse(R"(<r xmlns:x="u" x:a="1" b=""><x:Nazwa/></r>)");
    EXPECT_EQ(attributeValue(d2.document_element(), "x:a"), "1");
    // Attributes go by their full name, unlike elements: "a" does not find x:a. An absent
    // attribute and an empty one both read as "".
    EXPECT_EQ(attributeValue(d2.document_element(), "a"), "");
    EXPECT_EQ(attributeValue(d2.document_element(), "b"), "");
    EXPECT_EQ(localNodeName(d2.document_element().first_child()), "Nazwa");
}

TEST(Dates, TextToDateAndBack)
{
    struct Case
    {
        const char* text;
        QDate date; // invalid: 0
    } cases[] = {
        {"2016-03-09", QDate(2016, 3, 9)}, {"2016/03/09", QDate(2016, 3, 9)}, {"2016-3-9", QDate()},
        {"2016-02-30", QDate()},           {"2016-02-29", QDate(2016, 2, 29)}, {"1900-02-29", QDate()},
        {"2000-02-29", QDate(2000, 2, 29)}, {"0000-01-01", QDate()},        {"9999-12-31", QDate(9999, 12, 31)},
        {"2016-13-01", QDate()},           {"20a6-01-01", QDate()},         {"2016-03-091", QDate()},
        {"1899-12-30", QDate()}, // the date value 0 itself reads as no date
        {"1899-12-31", QDate(1899, 12, 31)}, {"", QDate()},
        // Ten characters, whatever bytes the separators take.
        {"2016\u201303\u201309", QDate(2016, 3, 9)}, {"2016x03x09", QDate(2016, 3, 9)},
        {"2016\u2013\u201303\u201309", QDate()}, {"2016-03-0\u0119", QDate()}, {"2016\U0001F600-03-9", QDate()},
    };
    // 0 stands for "no date", which is why 1899-12-30, whose value is 0, cannot be told from an
    // unreadable text.
    for (const auto& c : cases) {
        const DateValue expected = c.date.isValid() ? dateValueFromQDate(c.date) : 0;
        EXPECT_EQ(textToDate(c.text), expected) << c.text;
    }
    // Formatting has no such exception: 0 prints as 1899-12-30, and dates before it print as well.
    for (QDate d : {QDate(1899, 12, 30), QDate(1, 1, 1), QDate(2016, 3, 9), QDate(2030, 12, 31), QDate(9999, 12, 31)})
        EXPECT_EQ(formatDate(dateValueFromQDate(d)), d.toString(QStringLiteral("yyyy-MM-dd")).toStdString());

    auto doc = parse("<r><a>2016-03-09</a><b>x</b></r>");
    EXPECT_EQ(dateAtPath(doc.document_element(), "a"), dateValueFromQDate(QDate(2016, 3, 9)));
    EXPECT_EQ(dateAtPath(doc.document_element(), "b"), 0);
    EXPECT_EQ(dateAtPath(doc.document_element(), "c"), 0);
}

TEST(Setters, TextDateAmountAndRemoval)
{
    auto d = parse("<r><a>old</a><b/><c>x</c><e>y</e><f><g/></f><h>1</h><k>2</k></r>");
    const auto r = d.document_element();
    RecordingPrompter p;
    setTextAt(r, "a", "nowy ł");
    EXPECT_STREQ(r.child("a").text().get(), "nowy ł");
    setTextAt(r, "b", "set");
    EXPECT_STREQ(r.child("b").text().get(), "set");
    // The false keeps the emptied element; by default an empty text removes it, as e shows.
    setTextAt(r, "c", "", false);
    ASSERT_TRUE(r.child("c"));
    EXPECT_STREQ(r.child("c").text().get(), "");
    setTextAt(r, "e", "");
    EXPECT_FALSE(r.child("e"));
    // Setting an absent element neither creates it nor says anything, even with a prompter at
    // hand.
    setTextAt(r, "nothing", "z", true, &p);
    setTextAt(r, "nothing", "", true, &p);
    EXPECT_TRUE(p.entries.empty());
    // f holds a child element, so setting text throws instead of overwriting it.
    EXPECT_THROW(setTextAt(r, "f", "z"), TabuloError);
    setDateAt(r, "h", 0);
    EXPECT_FALSE(r.child("h"));
    setDateAt(r, "k", dateValueFromQDate(QDate(2016, 3, 9)));
    EXPECT_STREQ(r.child("k").text().get(), "2016-03-09");
    // A zero amount is written out as 0.00, whereas the zero date above removed its element.
    setAmountAt(r, "k", 0);
    EXPECT_STREQ(r.child("k").text().get(), "0.00");
    removeNodeAt(r, "k", &p);
    EXPECT_FALSE(r.child("k"));
    EXPECT_TRUE(p.entries.empty());
}

