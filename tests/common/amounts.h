#pragma once

// Amounts in tests written as the files write them: "1234.50"_zl.

#include "core/amount.h"

#include <cstddef>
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

/// GoogleTest prints amounts as text.
inline void PrintTo(const Amount& a, std::ostream* os) { *os << amountText(a); }

} // namespace tabulo
