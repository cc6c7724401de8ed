/*
 * Pins down how amounts are read from text, written back and summed. Every value is checked as
 * text or as whole cents, so a lost cent shows up. Single amounts are held to the limit of 18
 * digits, while sums may pass it and stay exact; fitsAmount tells whether a sum can still be one
 * amount. The last test carries the same rules over to a ledger table's column total.
 */
#include "amounts.h"
#include "core/amount.h"
#include "core/ledgertable.h"

#include <gtest/gtest.h>
#include <string>

using namespace tabulo;

namespace {

// Gives the result as a word, so that a failed comparison prints "Rounded" rather than a bare
// number.
const char* name(AmountRead r)
{
    switch (r) {
    case AmountRead::Exact:
        return "Exact";
    case AmountRead::Rounded:
        return "Rounded";
    case AmountRead::NoNumber:
        return "NoNumber";
    case AmountRead::TooLarge:
        return "TooLarge";
    }
    return "?";
}

} // namespace

TEST(Amount, ReadsDecimalTextExactlyOrSaysWhyNot)
{
    // The rounding rows include values whose nearest double lies just below the half: 2.675 and
    // 1.005 must give 2.68 and 1.01, which holds only when the decimal digits themselves are
    // rounded.
    const struct
    {
        const char* text;
        char point;
        AmountRead read;
        const char* value; // as written back; "" when none
    } cases[] = {
        // Both decimal signs, signs, the short forms.
        {"1234.5", '.', AmountRead::Exact, "1234.50"},
        {"1234,5", ',', AmountRead::Exact, "1234.50"},
        {"1,5", '.', AmountRead::NoNumber, ""},
        {"-0.50", '.', AmountRead::Exact, "-0.50"},
        {"+7", '.', AmountRead::Exact, "7.00"},
        {"-0", '.', AmountRead::Exact, "0.00"},
        {"5.", '.', AmountRead::Exact, "5.00"},
        {".5", '.', AmountRead::Exact, "0.50"},
        {"1.500", '.', AmountRead::Exact, "1.50"}, // zeros past the cents change nothing
        {"0000000000000000001.00", '.', AmountRead::Exact, "1.00"},
        // The limits of the files' 18 digits.
        {"9999999999999999.99", '.', AmountRead::Exact, "9999999999999999.99"},
        {"-9999999999999999.99", '.', AmountRead::Exact, "-9999999999999999.99"},
        {"999999999999999.99", '.', AmountRead::Exact, "999999999999999.99"},
        {"1234567890123456.78", '.', AmountRead::Exact, "1234567890123456.78"},
        {"10000000000000000", '.', AmountRead::TooLarge, ""},
        {"99999999999999999999999", '.', AmountRead::TooLarge, ""},
        {"9999999999999999.995", '.', AmountRead::TooLarge, ""}, // rounding carries past the limit
        // More decimal places: rounded half away from zero, on the decimal digits themselves.
        {"14749,555", ',', AmountRead::Rounded, "14749.56"},
        {"0.125", '.', AmountRead::Rounded, "0.13"},
        {"-0.125", '.', AmountRead::Rounded, "-0.13"},
        {"2.675", '.', AmountRead::Rounded, "2.68"},
        {"1.005", '.', AmountRead::Rounded, "1.01"},
        {"1.2349", '.', AmountRead::Rounded, "1.23"},
        {"-0.004", '.', AmountRead::Rounded, "0.00"},
        // No amount at all.
        {"", '.', AmountRead::NoNumber, ""},
        {"-", '.', AmountRead::NoNumber, ""},
        {".", '.', AmountRead::NoNumber, ""},
        {"--1", '.', AmountRead::NoNumber, ""},
        {"1-", '.', AmountRead::NoNumber, ""},
        {"1.2.3", '.', AmountRead::NoNumber, ""},
        {"1e5", '.', AmountRead::NoNumber, ""},
        {"1,4E4", ',', AmountRead::NoNumber, ""},
        {"NaN", '.', AmountRead::NoNumber, ""},
        {"1 000", '.', AmountRead::NoNumber, ""},
        {" 7", '.', AmountRead::NoNumber, ""},
    };
    for (const auto& c : cases) {
        // No row expects -0.01, so this start value shows whether the reader touched its target. A
        // refused text must leave it alone.
        Amount a = Amount::fromCents(-1);
        const AmountRead r = readDecimal(std::string_view(c.text), c.point, a);
        EXPECT_STREQ(name(r), name(c.read)) << c.text;
        if (*c.value)
            EXPECT_EQ(amountText(a), c.value) << c.text;
        else
            EXPECT_EQ(a.cents(), -1) << c.text << ": left as it was";
        // The same text as UTF-16 reads the same.
        const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        // Starts from the same -1 as the narrow read, so the comparison with it holds for refused
        // texts too.
        Amount w = Amount::fromCents(-1);
        EXPECT_EQ(readDecimal(wide, char16_t(c.point), w), r) << c.text;
        EXPECT_EQ(w, a) << c.text;
    }
    Amount a;
    // The fourth argument set to false refuses the leading plus that the table above reads as 7.00
    // by default.
    EXPECT_EQ(readDecimal(std::string_view("+7"), '.', a, false), AmountRead::NoNumber);
    // A no-break space between digits is refused just as the plain space in "1 000" is.
    EXPECT_EQ(readDecimal(std::u16string_view(u"7\u00A0000"), u'.', a), AmountRead::NoNumber);
}

TEST(Amount, TextAmountTextGivesTheSameDigits)
{
    // These texts are already in the written form: two decimals, no plus, no spare zeros. Only
    // such texts can come back unchanged; "+7" would return as "7.00".
    for (const char* text : {"0.00", "0.01", "-0.01", "12.30", "-987654321.25", "9999999999999999.99",
                             "-9999999999999999.99", "1234567890123456.78", "999999999999999.99"}) {
        Amount a;
        ASSERT_EQ(readDecimal(std::string_view(text), '.', a), AmountRead::Exact) << text;
        EXPECT_EQ(amountText(a), text);
    }
}

TEST(Amount, SumsAreExactAndTheirLimitIsTheFiles)
{
    // 50 postings of 987 654 321 098,77: a double gave ...938.54.
    AmountSum sum = 0;
    for (int i = 0; i < 50; ++i)
        sum += "987654321098.77"_zl.cents();
    // 98765432109877 cents times 50 is 4938271605493850 cents.
    EXPECT_EQ(amountText(sum), "49382716054938.50");
    EXPECT_TRUE(fitsAmount(sum));

    // Ten thousand of the largest amount: far past 64 bits, still exact, and no file amount.
    AmountSum big = 0;
    // The largest amount is 999999999999999999 cents, so the tenth addition already passes what a
    // signed 64-bit integer holds.
    for (int i = 0; i < 10000; ++i)
        big += kMaxAmountCents;
    EXPECT_EQ(amountText(big), "99999999999999999900.00");
    EXPECT_EQ(amountText(-big), "-99999999999999999900.00");
    EXPECT_FALSE(fitsAmount(big));
    EXPECT_FALSE(fitsAmount(-big));
    EXPECT_TRUE(fitsAmount(-kMaxAmountCents));
    // The limit itself fits and one cent more does not.
    EXPECT_FALSE(fitsAmount(AmountSum{kMaxAmountCents} + 1));
}

TEST(Amount, ColumnTotalAddsEveryRowAndEmptyCellsCountNothing)
{
    LedgerTable t(QStringLiteral("t"), {FieldDef{QStringLiteral("K"), FieldType::Float, 0, {}, true}});
    // Twice the largest amount less one cent is 1999999999999999997 cents, more than a single
    // amount may hold, so the total has to come back as a sum.
    for (const std::int64_t c : {kMaxAmountCents, kMaxAmountCents, std::int64_t{-1}}) {
        const auto r = t.append();
        t.setAmount(r, 0, Amount::fromCents(c));
        t.post();
    }
    // A cell that held an amount and was emptied adds nothing.
    const auto r = t.append();
    t.setAmount(r, 0, "5.00"_zl);
    // Were the old 5.00 still counted after the cell is emptied, the total would end at
    // 20000000000000004.97.
    t.setNull(r, 0);
    t.post();
    EXPECT_EQ(amountText(t.amountTotal(0)), "19999999999999999.97");
}
