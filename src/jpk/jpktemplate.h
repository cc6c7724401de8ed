#pragma once

#include <QString>

namespace tabulo::jpk {

/// The built-in JPK_KR document template (the read-only memo Memo_JPK), as text.
[[nodiscard]] QString templateText();

/// The schema address the template's root declares in xsi:noNamespaceSchemaLocation.
[[nodiscard]] QString templateSchemaLocation();

} // namespace tabulo::jpk
