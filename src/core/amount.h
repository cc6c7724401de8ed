#pragma once

// Money kept exact: an amount is a whole number of hundredths, a sum of amounts a wider integer.
// Every amount of the books goes through these, so no cent is lost to binary fractions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabulo {

/// A sum of amounts in hundredths: wide enough for any number of rows of the largest amount.
__extension__ typedef __int128 AmountSum;

/// The largest amount the files hold: the schemas' amount type has 18 digits, 2 of them after
/// the point (9 999 999 999 999 999,99), here in hundredths.
inline constexpr std::int64_t kMaxAmountCents = 999'999'999'999'999'999;

/// An amount of money with two decimal places, held as hundredths.
class Amount
{
public:
    constexpr Amount() = default;
    [[nodiscard]] static constexpr Amount fromCents(std::int64_t cents)
    {
        Amount a;
        a.m_cents = cents;
        return a;
    }
    [[nodiscard]] constexpr std::int64_t cents() const { return m_cents; }
    [[nodiscard]] constexpr bool isZero() const { return m_cents == 0; }
    constexpr bool operator==(const Amount&) const = default;
    constexpr bool operator<(const Amount& other) const { return m_cents < other.m_cents; }

private:
    std::int64_t m_cents = 0;
};

/// How a text read as an amount.
enum class AmountRead {
    Exact,    ///< the text's value, to the cent ("1.50", "1.500", "7")
    Rounded,  ///< more than two decimal places: rounded half away from zero ("14749.555" gives 14749.56)
    NoNumber, ///< no amount at all ("", "-", "1.2.3", "1e5", "NaN")
    TooLarge, ///< more than the files' 18 digits (16 before the point)
};

/// Reads an amount in plain decimal notation: an optional sign ('-', or '+' when allowPlus), digits
/// with an optional decimal point and further digits ("5." and ".5" are amounts), nothing else.
/// out is set for Exact and Rounded.
[[nodiscard]] AmountRead readDecimal(std::string_view text, char point, Amount& out, bool allowPlus = true);
/// The same for text in UTF-16 (any character beyond ASCII makes it no number).
[[nodiscard]] AmountRead readDecimal(std::u16string_view text, char16_t point, Amount& out, bool allowPlus = true);

/// Whether a sum fits the files' amount type.
[[nodiscard]] constexpr bool fitsAmount(AmountSum sum) { return sum <= kMaxAmountCents && sum >= -kMaxAmountCents; }

/// Writes an amount as the files hold it: "-1234.50", "0.00", "." before exactly two decimals, no
/// grouping. out needs room for 44 characters; returns the length.
std::size_t writeAmount(AmountSum cents, char* out);
/// The same as a string.
[[nodiscard]] std::string amountText(AmountSum cents);
[[nodiscard]] inline std::string amountText(Amount a) { return amountText(AmountSum{a.cents()}); }

} // namespace tabulo
