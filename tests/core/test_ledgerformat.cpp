/*
 * Checks how amounts and dates become text and are read back. Amounts are counted in cents, and
 * their separators follow the process-wide default QLocale, so the tests set it through a guard
 * that puts the old one back. Dates are day numbers and are written as year-month-day.
 */
#include "amounts.h"
#include "core/ledgerformat.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tabulo;

namespace {
// Runs each test under the given default locale and restores the previous one.
struct LocaleGuard
{
    explicit LocaleGuard(QLocale locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_previous); }
    // Filled before the constructor's body runs: a default-constructed QLocale copies the current
    // default, which at that moment is still the old one.
    QLocale m_previous;
};

struct PolishLocale : ::testing::Test
{
    // GoogleTest builds a new fixture object for each test, so the locale is set and restored
    // around every one of them.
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
    // grouped() takes the separator from the locale and so would follow any change of it; this
    // pins it to the no-break space.
    ASSERT_EQ(QLocale().groupSeparator(), QString(QChar(0x00A0)));
    const struct
    {
        // Wider than 64 bits: the last case is about 10^21 cents, so its multiplication must be
        // done in AmountSum.
        AmountSum cents;
        const char* expected;
    } cases[] = {
        {123456750, "1 234 567,50"},
        {123400, "1 234,00"}, // the locale alone leaves four digits ungrouped
        {200, "2,00"},
        {99900, "999,00"},
        {12345600, "123 456,00"},
        {-100000000, "-1 000 000,00"},
        {-50, "-0,50"},
        {-5, "-0,05"},
        {0, "0,00"},
        {kMaxAmountCents, "9 999 999 999 999 999,99"},
        {AmountSum{kMaxAmountCents} * 1000, "9 999 999 999 999 999 990,00"}, // a sum beyond any amount
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAmount(c.cents), grouped(c.expected)) << c.expected;
}

TEST_F(PolishLocale, UngroupedAmountIsTheEditableText)
{
    // Leaves out the group separators but keeps the locale's decimal comma.
    EXPECT_EQ(formatAmountUngrouped("1234567.50"_zl), "1234567,50");
    EXPECT_EQ(formatAmountUngrouped("-0.01"_zl), "-0,01");
}

TEST(AmountFormat, FollowsTheDefaultLocale)
{
    LocaleGuard guard{QLocale(QLocale::English, QLocale::UnitedStates)};
    EXPECT_EQ(formatAmount("1234567.50"_zl), "1,234,567.50");
    // The comma groups digits here, while under the Polish locale "1,500" is read as 1.50.
    EXPECT_EQ(parseAmount(QStringLiteral("1,234.5")), "1234.50"_zl);
}

TEST_F(PolishLocale, ParseAmountAcceptsWhatAUserTypes)
{
    // In the Polish locale a point also works as the decimal mark, and ordinary, no-break and
    // narrow no-break spaces may all separate groups.
    const struct
    {
        const char* text;
        const char* expected;
    } accepted[] = {
        {"1 234,50", "1234.50"},  {"1\u00A0234\u00A0567,5", "1234567.50"}, {"1234.5", "1234.50"},
        {"-0,5", "-0.50"},        {"+12", "12.00"},                       {"  7 ", "7.00"},
        {",25", "0.25"},          {"1\u202F000", "1000.00"},              {"0", "0.00"},
        {"1,500", "1.50"},        {"9999999999999999,99", "9999999999999999.99"},
    };
    for (const auto& c : accepted) {
        const auto v = parseAmount(QString::fromUtf8(c.text));
        // ASSERT leaves the test on failure, so the empty optional is not dereferenced below.
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(amountText(*v), c.expected) << c.text;
    }
    // More decimal places than the books keep, or more digits than the file holds, are no amount.
    for (const char* text : {"", " ", "abc", "12a", "1,2,3", "1..2", "--1", "1-", "-", ",", "1e5", "1 ,5", "12,5 0",
                             "14 749,555", "10000000000000000", "NaN"})
        EXPECT_FALSE(parseAmount(QString::fromUtf8(text)).has_value()) << text;
}

TEST_F(PolishLocale, FormattedAmountsParseBack)
{
    // Both ends of the range are included, as is -0.50, whose sign must survive a whole part of
    // zero.
    for (const Amount v : {"0"_zl, "2"_zl, "-0.50"_zl, "1234"_zl, "1234567.50"_zl, "-987654321.25"_zl,
                           Amount::fromCents(kMaxAmountCents), Amount::fromCents(-kMaxAmountCents)})
        EXPECT_EQ(parseAmount(formatAmount(v)), v) << amountText(v);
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
        // A refused date has no expected text, so the case ends here, before the null pointer
        // could be compared.
        if (!c.expected) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(formatDate(*d), c.expected) << c.text;
    }
    // Day 0 is 30 December 1899, the zero from which the stored day numbers count.
    EXPECT_EQ(formatDate(0), "1899-12-30");
}
