#include "icons.h"

#include <QHash>

// The resource lives in a static library: without this reference the linker would drop it.
static void initIconResource() { Q_INIT_RESOURCE(icons); }

namespace tabulo::ui {

namespace {

void ensureResource()
{
    static const bool done = (initIconResource(), true);
    Q_UNUSED(done);
}

// An icon from the images painted at these sizes under :/icons/<base>-<size>.png.
QIcon fromImages(const QString& base, std::initializer_list<int> sizes)
{
    ensureResource();
    QIcon icon;
    for (const int size : sizes)
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(base).arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon commandIcon(const QString& actionName)
{
    static const QHash<QString, QString> images = {
        {QStringLiteral("act_Importuj"), QStringLiteral("import")},
        {QStringLiteral("Act_ImportNaglowek"), QStringLiteral("import-header")},
        {QStringLiteral("Act_ImportujZOiS"), QStringLiteral("import-balances")},
        {QStringLiteral("Act_ImportujDziennik"), QStringLiteral("import-journal")},
        {QStringLiteral("Act_ImportujZapisy"), QStringLiteral("import-postings")},
        {QStringLiteral("act_Generuj_JPK"), QStringLiteral("generate")},
        {QStringLiteral("act_LoadFromJPK"), QStringLiteral("load")},
        {QStringLiteral("act_SprawdzPlikJPK"), QStringLiteral("verify")},
        {QStringLiteral("act_SprawdzKsiegi"), QStringLiteral("check-books")},
        {QStringLiteral("Act_Koniec"), QStringLiteral("exit")},
        {QStringLiteral("act_About"), QStringLiteral("about")},
    };
    const auto it = images.constFind(actionName);
    if (it == images.constEnd())
        return {};
    return fromImages(*it, {24, 48});
}

QIcon appIcon()
{
    return fromImages(QStringLiteral("tabulo"), {16, 32, 48, 256});
}

} // namespace tabulo::ui
