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

TEST(Cp1250, Ibm852AndBomDetection)
{
    const QByteArray cp852("\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE"); // ąćęłńóśźż
    EXPECT_EQ(decodeText(cp852, TextEncoding::Ibm852), u"ąćęłńóśźż");
    EXPECT_EQ(detectBom(QByteArray("\xEF\xBB\xBFx")).encoding, TextEncoding::Utf8);
    EXPECT_EQ(detectBom(QByteArray("\xFF\xFEx")).encoding, TextEncoding::Utf16LE);
    EXPECT_FALSE(detectBom(QByteArray("[x]")).found);
}
