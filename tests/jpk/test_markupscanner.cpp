#include "xml/markupscanner.h"

#include <gtest/gtest.h>
#include <string_view>

using namespace tabulo::xml;
using namespace std::string_view_literals;

namespace {

struct Seen
{
    std::uint64_t headEnd = 0, cut = 0, tailStart = 0, cutLine = 0, line = 0;
    bool rootEnded = false;
    QString failure;
    std::uint64_t failureLine = 0;
    bool operator==(const Seen&) const = default;
};

Seen seen(const MarkupScanner& s)
{
    return {s.headEnd(), s.cut(), s.tailStart(), s.cutLine(), s.line(), s.rootEnded(), s.failure(), s.failureLine()};
}

// The text scanned at once.
Seen scanWhole(std::string_view text)
{
    MarkupScanner s;
    s.scan(text.data(), text.size(), 0, 0, true);
    return seen(s);
}

// The same text arriving a byte at a time, as a stream's windows bring it.
Seen scanGrowing(std::string_view text)
{
    MarkupScanner s;
    size_t at = 0;
    for (size_t n = 1; n <= text.size() && s.failure().isEmpty(); ++n)
        at = s.scan(text.data(), n, at, 0, false);
    if (s.failure().isEmpty())
        s.scan(text.data(), text.size(), at, 0, true);
    return seen(s);
}

} // namespace

TEST(Utf8Length, ValidSequencesAndWhatIsNot)
{
    const struct
    {
        std::string_view bytes;
        size_t length;
    } cases[] = {
        {"\xC3\xB3", 2},         {"\xE2\x82\xAC", 3},     {"\xF0\x9F\x98\x80", 4}, {"\xC0\xAF", 0}, // overlong
        {"\xE0\x80\xAF", 0},     {"\xED\xA0\x80", 0},     {"\xF4\x90\x80\x80", 0},                  // surrogate, > U+10FFFF
        {"\xE2\x82", 0},         {"\x80", 0},             {"\xC3\x28", 0},         {"\xFF", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8Length(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.length)
            << c.bytes;
}

// Where the document element's start tag ends, where its children end and where its end tag
// starts: quotes, comments, CDATA, processing instructions and the document type hide markup.
TEST(MarkupScanner, PieceBoundaries)
{
    const struct
    {
        std::string_view text;
        std::uint64_t headEnd, cut, tailStart;
        bool rootEnded;
        std::uint64_t cutLine;
    } cases[] = {
        {"<JPK a='>' b=\"/>\">\n<a/><b>x</b>\n</JPK>\n", 18, 32, 32, true, 3},
        {"<?xml version=\"1.0\"?><!-- <x> --><JPK/>", 39, 39, 39, true, 1},
        {"<!DOCTYPE JPK [<!ENTITY x 'y'>]>\n<JPK>", 38, 38, 0, false, 2},
        {"<JPK><a><b/></a>", 5, 16, 0, false, 1},
        {"<JPK><a>\n<![CDATA[</a>]]></a><!-- </JPK> --><?p </JPK> ?>", 5, 57, 0, false, 2},
        {"<JPK><a/>\n</JPK><!-- after --><b/>", 5, 10, 10, true, 2},
        {"\xEF\xBB\xBF \r\n\t<JPK>", 12, 12, 0, false, 2},
    };
    for (const auto& c : cases) {
        const Seen s = scanWhole(c.text);
        EXPECT_TRUE(s.failure.isEmpty()) << c.text << ": " << s.failure.toStdString();
        EXPECT_EQ(s.headEnd, c.headEnd) << c.text;
        EXPECT_EQ(s.cut, c.cut) << c.text;
        EXPECT_EQ(s.tailStart, c.tailStart) << c.text;
        EXPECT_EQ(s.rootEnded, c.rootEnded) << c.text;
        EXPECT_EQ(s.cutLine, c.cutLine) << c.text;
        // Bytes arriving one by one find the same.
        EXPECT_EQ(scanGrowing(c.text), s) << c.text;
    }
}

// What is refused, where, and in whose words: the parser's for a file that is no markup at all
// (its place is added by the reader), the scanner's own with byte and line for the rest.
TEST(MarkupScanner, RefusalsSayWhere)
{
    const struct
    {
        std::string_view text;
        const char* failure;
        std::uint64_t failureLine;
    } cases[] = {
        {"x<JPK/>"sv, "No document element found", 1},
        {"\n\n\0<JPK/>"sv, "No document element found", 3}, // a NUL is no blank
        {"\xEF\xBB\xBF\xEF\xBB\xBF<JPK/>"sv, "No document element found", 1}, // one mark only
        {"<JPK>\n\0</JPK>"sv, "Niepoprawny znak UTF-8 (bajt 6, wiersz 2)", 0},
        {"<JPK><!--\0--></JPK>"sv, "Niepoprawny znak UTF-8 (bajt 9, wiersz 1)", 0},
        {"<JPK a=\"\xB3\"/>"sv, "Niepoprawny znak UTF-8 (bajt 8, wiersz 1)", 0},
        {"<JPK>\n\n&nbsp;</JPK>"sv, "Odwołanie do nieznanej encji \"&nbsp;\" (wiersz 3)", 0},
        {"<JPK>&amp;&#10;&#x41;<![CDATA[&x;]]></JPK>"sv, "", 0},
        {""sv, "", 0},
        {" \t\r\n"sv, "", 0},
    };
    for (const auto& c : cases) {
        const std::string_view text(c.text.data(), c.text.size());
        const Seen s = scanWhole(text);
        EXPECT_EQ(s.failure.toStdString(), c.failure) << text;
        EXPECT_EQ(s.failureLine, c.failureLine) << text;
        EXPECT_EQ(scanGrowing(text), s) << text;
    }
}

// Unless at the end, the scan stops short of the last bytes, which a reference's name may need.
TEST(MarkupScanner, StopsShortOfTheEndUntilToldItIsTheEnd)
{
    const std::string text = "<JPK>" + std::string(200, 'x') + "&amp;</JPK>";
    MarkupScanner s;
    const size_t at = s.scan(text.data(), 150, 0, 0, false);
    EXPECT_EQ(at, 150 - MarkupScanner::kLookahead);
    EXPECT_EQ(s.scan(text.data(), text.size(), at, 0, true), text.size());
    EXPECT_TRUE(s.rootEnded());

    // Offsets count from the file's start when the window has moved on.
    MarkupScanner moved;
    const size_t first = moved.scan(text.data(), 150, 0, 0, false);
    moved.scan(text.data() + 50, text.size() - 50, first - 50, 50, true);
    EXPECT_EQ(moved.tailStart(), text.find("</JPK>"));
    EXPECT_EQ(moved.headEnd(), 5u);
}
