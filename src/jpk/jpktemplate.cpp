#include "jpktemplate.h"

#include <QFile>
#include <QRegularExpression>

// The resource lives in a static library: make sure its initializer is linked and run.
static void initJpkResource() { Q_INIT_RESOURCE(jpk); }

namespace tabulo::jpk {

QString templateText()
{
    static const QString text = [] {
        initJpkResource();
        QFile f(QStringLiteral(":/jpk/Memo_JPK.xml"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }();
    return text;
}

QString templateSchemaLocation()
{
    static const QRegularExpression re(QStringLiteral("xsi:noNamespaceSchemaLocation=\"([^\"]*)\""));
    const auto m = re.match(templateText());
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace tabulo::jpk
