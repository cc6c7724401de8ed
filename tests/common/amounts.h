#pragma once

// Amounts in tests written as the files write them: "1234.50"_zl.

#include "core/amount.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace tabulo {

/// An exact amount from its text; a text that is not one fails the test program at once.
inline Amount operator""_zl(const char* text, std::size_t size)
{
    Amount a;
    if (readDecimal(std::string_view(text, size), '.', a) != AmountRead::Exact)
        throw std::invalid_argument("not an amount");
    return a;
}

/// An amount written as a number literal in a test's books (1230.00): at most two decimal places,
/// which it checks, so that the tables of books stay readable.
inline Amount literalAmount(double zl)
{
    const double cents = zl * 100.0;
    const auto whole = static_cast<std::int64_t>(cents < 0 ? cents - 0.5 : cents + 0.5);
    if (cents - static_cast<double>(whole) > 1e-6 || static_cast<double>(whole) - cents > 1e-6)
        throw std::invalid_argument("more than two decimal places");
    return Amount::fromCents(whole);
}

/// GoogleTest prints amounts as text.
inline void PrintTo(const Amount& a, std::ostream* os) { *os << amountText(a); }

} // namespace tabulo
