#pragma once

// Which document type a file holds, told by the namespace of its document element.

#include "documentstructure.h"

#include <QByteArrayView>
#include <QString>

namespace tabulo {

/// The namespace of the document element of an XML text's start: the default namespace's for an
/// element without prefix, else its prefix's; empty when the start holds no start tag or no such
/// declaration. A text that begins with a UTF-16 byte-order mark is read as UTF-16.
[[nodiscard]] QString rootNamespace(QByteArrayView start);

/// The document type whose namespace this is, or nullptr.
[[nodiscard]] const DocumentSpec* documentOfNamespace(const QString& uri);

/// The document type of an XML file by its document element's namespace, from the first bytes of
/// the file only; nullptr when it cannot be read or names no known document.
[[nodiscard]] const DocumentSpec* documentOfFile(const QString& path);

} // namespace tabulo
