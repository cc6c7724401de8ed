#pragma once

#include <QString>

namespace tabulo::jpk {

/// The built-in JPK_KR document template (the read-only memo Memo_JPK), made from the document
/// description.
[[nodiscard]] QString templateText();

/// The schema address the template's root declares in xsi:noNamespaceSchemaLocation.
[[nodiscard]] QString templateSchemaLocation();

} // namespace tabulo::jpk
