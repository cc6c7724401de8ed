#include "jpktemplate.h"

#include "core/documentstructure.h"

#include <QRegularExpression>

namespace tabulo::jpk {

QString templateText()
{
    static const QString text = jpkKr1().templateXml();
    return text;
}

QString templateText(const DocumentSpec& document)
{
    return &document == &jpkKr1() ? templateText() : document.templateXml();
}

QString templateSchemaLocation() { return QString::fromUtf8(jpkKr1().schemaLocation); }

} // namespace tabulo::jpk
