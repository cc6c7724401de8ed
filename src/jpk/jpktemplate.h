#pragma once

#include <QString>

namespace tabulo {
struct DocumentSpec;
}

namespace tabulo::jpk {

/// The built-in JPK_KR document template (the read-only memo Memo_JPK), made from the document
/// description.
[[nodiscard]] QString templateText();
/// The template of a document type: the built-in one for JPK_KR(1).
[[nodiscard]] QString templateText(const DocumentSpec& document);

/// The schema address the template's root declares in xsi:noNamespaceSchemaLocation.
[[nodiscard]] QString templateSchemaLocation();

} // namespace tabulo::jpk
