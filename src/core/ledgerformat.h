#pragma once

#include "ledgertable.h"

#include <QString>
#include <optional>

namespace tabulo {

/// An amount with two decimals and the default locale's separators, every group of three
/// digits separated ("1 234 567,50" under Polish); never "-0,00".
[[nodiscard]] QString formatAmount(AmountSum cents);
[[nodiscard]] inline QString formatAmount(Amount a) { return formatAmount(AmountSum{a.cents()}); }
/// The same without group separators ("1234567,50"): the text a user edits.
[[nodiscard]] QString formatAmountUngrouped(Amount a);
/// An amount as a user types it: blanks, U+00A0 or the locale's group separator between digits,
/// "," or "." as the decimal point, an optional sign, at most two decimal places. Nothing for any
/// other text (also for "").
[[nodiscard]] std::optional<Amount> parseAmount(const QString& text);
/// A date as "yyyy-MM-dd".
[[nodiscard]] QString formatDate(DateValue value);
/// A date typed as "yyyy-MM-dd" or "dd.MM.yyyy"; nothing for other texts and impossible dates.
[[nodiscard]] std::optional<DateValue> parseDate(const QString& text);

} // namespace tabulo
