/*
 * Turns decimal text into whole hundredths and back using integer arithmetic only. Both
 * readDecimal overloads share one template, which scans sign, whole digits and fraction in a
 * single pass; writeAmount builds its text from the last digit backwards, and amountText wraps the
 * result in a string.
 */
#include "amount.h"

namespace tabulo {

namespace {

template <class Ch>
AmountRead readDecimalOf(std::basic_string_view<Ch> t, Ch point, Amount& out, bool allowPlus)
{
    const auto digit = [](Ch c) { return c >= Ch('0') && c <= Ch('9'); };
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == Ch('-') || (allowPlus && t[i] == Ch('+')))) {
        negative = t[i] == Ch('-');
        ++i;
    }
    bool any = false, tooLarge = false, extra = false;
    std::int64_t whole = 0;
    int significant = 0;
    for (; i < t.size() && digit(t[i]); ++i) {
        any = true;
        const int d = static_cast<int>(t[i] - Ch('0'));
        if (significant == 0 && d == 0)
            continue; // leading zeros count for nothing
        // Digits past the sixteenth are dropped but still scanned, so whole cannot overflow and
        // trailing junk still yields NoNumber rather than TooLarge.
        if (++significant > 16)
            tooLarge = true;
        else
            whole = whole * 10 + d;
    }
    std::int64_t fraction = 0;
    int roundDigit = 0;
    if (i < t.size() && t[i] == point) {
        ++i;
        for (int k = 0; i < t.size() && digit(t[i]); ++i, ++k) {
            any = true;
            const int d = static_cast<int>(t[i] - Ch('0'));
            if (k < 2)
                fraction += d * (k == 0 ? 10 : 1);
            else if (k == 2)
                roundDigit = d;
            extra = extra || (k >= 2 && d != 0);
        }
    }
    if (!any || i != t.size())
        return AmountRead::NoNumber;
    if (tooLarge)
        return AmountRead::TooLarge;
    // The third decimal alone decides the rounding: 14749.555 gives 1474900 + 55 + 1 = 1474956.
    // The carry can pass the limit, as for 9999999999999999.995, hence the check after it.
    std::int64_t cents = whole * 100 + fraction + (roundDigit >= 5 ? 1 : 0);
    if (cents > kMaxAmountCents)
        return AmountRead::TooLarge;
    out = Amount::fromCents(negative ? -cents : cents);
    return extra ? AmountRead::Rounded : AmountRead::Exact;
}

} // namespace

AmountRead readDecimal(std::string_view text, char point, Amount& out, bool allowPlus)
{
    return readDecimalOf(text, point, out, allowPlus);
}

AmountRead readDecimal(std::u16string_view text, char16_t point, Amount& out, bool allowPlus)
{
    return readDecimalOf(text, point, out, allowPlus);
}

std::size_t writeAmount(AmountSum cents, char* out)
{
    __extension__ typedef unsigned __int128 Magnitude;
    char digits[44];
    char* end = digits + sizeof digits;
    char* p = end;
    const bool negative = cents < 0;
    // Negating in the unsigned type stays defined even for the smallest 128-bit value.
    Magnitude m = negative ? Magnitude(0) - static_cast<Magnitude>(cents) : static_cast<Magnitude>(cents);
    // At least three digits are written, so 5 becomes "0.05"; no terminating null follows.
    for (int k = 0; m > 0 || k < 3; ++k) {
        if (k == 2)
            *--p = '.';
        *--p = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    if (negative)
        *--p = '-';
    const auto n = static_cast<std::size_t>(end - p);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = p[k];
    return n;
}

std::string amountText(AmountSum cents)
{
    char buf[44];
    return std::string(buf, writeAmount(cents, buf));
}

} // namespace tabulo
