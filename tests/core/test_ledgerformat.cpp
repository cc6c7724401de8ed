#include "core/ledgerformat.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <cmath>

using namespace tabulo;

namespace {
// Runs each test under the given default locale and restores the previous one.
struct LocaleGuard
{
    explicit LocaleGuard(QLocale locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_previous); }
    QLocale m_previous;
};

struct PolishLocale : ::testing::Test
{
    LocaleGuard guard{QLocale(QLocale::Polish, QLocale::Poland)};
    // Expected texts are written with ' ' where the locale's group separator goes.
    static QString grouped(const char* text)
    {
        return QString::fromUtf8(text).replace(u' ', QLocale().groupSeparator());
    }
};
} // namespace

TEST_F(PolishLocale, FormatAmountGroupsEveryThreeDigitsWithTwoDecimals)
{
    ASSERT_EQ(QLocale().groupSeparator(), QString(QChar(0x00A0)));
    const struct
    {
        double value;
        const char* expected;
    } cases[] = {
        {1234567.5, "1 234 567,50"},
        {1234, "1 234,00"}, // the locale alone leaves four digits ungrouped
        {2, "2,00"},
        {999, "999,00"},
        {123456, "123 456,00"},
        {-1000000, "-1 000 000,00"},
        {1e15, "1 000 000 000 000 000,00"},
        {-0.5, "-0,50"},
        {0, "0,00"},
        {-0.0, "0,00"},
        {-0.004, "0,00"}, // rounds to zero: no minus sign
        {0.125, "0,13"},  // exact tie: away from zero
        {-0.125, "-0,13"},
        {1.875, "1,88"},
        {2.675, "2,67"},  // binary value lies below the tie
        {999.995, "1 000,00"}, // binary value lies above the tie and carries into a new group
        {8.345, "8,35"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAmount(c.value), grouped(c.expected)) << c.value;
}

TEST_F(PolishLocale, UngroupedAmountIsTheEditableText)
{
    EXPECT_EQ(formatAmountUngrouped(1234567.5), "1234567,50");
    EXPECT_EQ(formatAmountUngrouped(-0.001), "0,00");
}

TEST(AmountFormat, FollowsTheDefaultLocale)
{
    LocaleGuard guard{QLocale(QLocale::English, QLocale::UnitedStates)};
    EXPECT_EQ(formatAmount(1234567.5), "1,234,567.50");
    EXPECT_EQ(parseAmount(QStringLiteral("1,234.5")), 1234.5);
}

TEST_F(PolishLocale, ParseAmountAcceptsWhatAUserTypes)
{
    const struct
    {
        const char* text;
        double expected;
    } accepted[] = {
        {"1 234,50", 1234.5},        {"1\u00A0234\u00A0567,5", 1234567.5}, {"1234.5", 1234.5},
        {"-0,5", -0.5},              {"+12", 12},                          {"  7 ", 7},
        {",25", 0.25},               {"1\u202F000", 1000},                 {"0", 0},
    };
    for (const auto& c : accepted) {
        const auto v = parseAmount(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
    for (const char* text : {"", " ", "abc", "12a", "1,2,3", "1..2", "--1", "1-", "-", ",", "1e5", "1 ,5", "12,5 0"})
        EXPECT_FALSE(parseAmount(QString::fromUtf8(text)).has_value()) << text;
}

TEST_F(PolishLocale, FormattedAmountsParseBack)
{
    for (const double v : {0.0, 2.0, -0.5, 1234.0, 1234567.5, -987654321.25})
        EXPECT_EQ(parseAmount(formatAmount(v)), v) << v;
}

TEST(DateFormat, ParsesBothFormsAndRefusesImpossibleDates)
{
    const struct
    {
        const char* text;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"2024-02-29", "2024-02-29"}, {"29.02.2024", "2024-02-29"}, {"01.12.2023", "2023-12-01"},
        {" 2024-01-05 ", "2024-01-05"}, {"2023-02-29", nullptr},     {"31.02.2024", nullptr},
        {"2024-13-01", nullptr},       {"2024/01/05", nullptr},      {"", nullptr},
        {"05-01-2024", nullptr},       {"2024-01-05T10:00", nullptr},
    };
    for (const auto& c : cases) {
        const auto d = parseDate(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(formatDate(*d), c.expected) << c.text;
    }
    EXPECT_EQ(formatDate(0), "1899-12-30");
}
