#include "core/codepage.h"

#include <gtest/gtest.h>

using namespace tabulo;

TEST(Cp1250, PolishLettersAndTableSeparatorsMapToTheirBytes)
{
    const QString text = QStringLiteral("ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ \u0171\u02D9");
    const QByteArray bytes = cp1250::encode(text);
    EXPECT_EQ(bytes, QByteArray("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF \xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF \xFB\xFF"));
    EXPECT_EQ(cp1250::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))), text);

    std::string utf8;
    cp1250::appendUtf8("\xB3\xF3" "d\xBC", utf8);
    EXPECT_EQ(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), u"łódĽ");
}

// UTF-8 text back to the ledger's bytes: the inverse of appendUtf8, with what has no place counted.
TEST(Cp1250, Utf8TextToItsBytesCountsWhatHasNoPlace)
{
    const struct
    {
        std::string_view utf8;
        std::string_view bytes;
        size_t replaced;
    } cases[] = {
        {"", "", 0},
        {"\xC5\x82\xC3\xB3" "d\xC4\xBD \xE2\x80\x9E" "a\xE2\x80\x9D", "\xB3\xF3" "d\xBC \x84" "a\x94", 0},
        {"\xC3\xB8 \xE2\x84\x96", "? ?", 2},            // ø and № are not in the code page
        {"a\xF0\x9F\x98\x80" "b", "a??b", 1},             // beyond U+FFFF: two UTF-16 units
        {"\xFF" "x\xC5", "?x?", 2},                         // a stray byte and a sequence cut short
        {"\xE2\x82" "x", "?x", 1},
    };
    std::string out = "left over";
    for (const auto& c : cases) {
        EXPECT_EQ(cp1250::fromUtf8(c.utf8, out), c.replaced) << c.utf8;
        EXPECT_EQ(out, c.bytes) << c.utf8;
    }
    // Every byte of the code page comes back from its UTF-8 form.
    std::string all, utf8;
    for (int b = 1; b < 256; ++b)
        if (cp1250::decodeChar(static_cast<unsigned char>(b)) != u'\uFFFD')
            all.push_back(static_cast<char>(b));
    cp1250::appendUtf8(all, utf8);
    EXPECT_EQ(cp1250::fromUtf8(utf8, out), 0u);
    EXPECT_EQ(out, all);
}

// Text a UTF-8 table would store: ill-formed bytes are found and each becomes U+FFFD.
TEST(Utf8, IllFormedBytesAreFoundAndReplaced)
{
    struct Case
    {
        std::string_view bytes;
        bool valid;
        std::string_view repaired;
    } cases[] = {
        {"a\xC5\x82\xE2\x82\xAC\xF0\x9F\x98\x80", true, "a\xC5\x82\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xB3" "b", false, "a\xEF\xBF\xBD" "b"},                       // a Windows-1250 byte
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},               // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xF4\x90\x80\x80", false,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
        {"x\xE2\x82", false, "x\xEF\xBF\xBD\xEF\xBF\xBD"},              // cut short
    };
    std::string out;
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::valid(c.bytes), c.valid) << c.bytes;
        utf8::repair(c.bytes, out);
        EXPECT_EQ(out, c.repaired) << c.bytes;
        EXPECT_TRUE(utf8::valid(out));
    }
}

TEST(Cp1250, Ibm852AndBomDetection)
{
    const QByteArray cp852("\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"); // ąćęłńóśźż
    EXPECT_EQ(decodeText(cp852, TextEncoding::Ibm852), u"ąćęłńóśźż");
    EXPECT_EQ(detectBom(QByteArray("\xEF\xBB\xBFx")).encoding, TextEncoding::Utf8);
    EXPECT_EQ(detectBom(QByteArray("\xFF\xFEx")).encoding, TextEncoding::Utf16LE);
    EXPECT_FALSE(detectBom(QByteArray("[x]")).found);
}
