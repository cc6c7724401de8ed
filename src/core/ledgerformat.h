#pragma once

#include "ledgertable.h"

#include <QString>
#include <optional>

namespace tabulo {

/// An amount with two decimals and the default locale's separators, every group of three
/// digits separated ("1 234 567,50" under Polish); never "-0,00".
[[nodiscard]] QString formatAmount(double v);
/// The same without group separators ("1234567,50"): the text a user edits.
[[nodiscard]] QString formatAmountUngrouped(double v);
/// An amount as a user types it: blanks, U+00A0 or the locale's group separator between digits,
/// "," or "." as the decimal point, an optional sign. Nothing for any other text (also for "").
[[nodiscard]] std::optional<double> parseAmount(const QString& text);
/// A date as "yyyy-MM-dd".
[[nodiscard]] QString formatDate(DateValue value);
/// A date typed as "yyyy-MM-dd" or "dd.MM.yyyy"; nothing for other texts and impossible dates.
[[nodiscard]] std::optional<DateValue> parseDate(const QString& text);

} // namespace tabulo
