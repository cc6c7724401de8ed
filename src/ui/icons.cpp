#include "icons.h"

#include "mainwindow.h"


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
    for (const DocumentSpec* doc : {&jpkKr1(), &jpkKrPd()})
        for (const CommandDef& d : MainWindow::commands(*doc))
            if (d.image != nullptr && actionName == QLatin1String(d.name))
                return fromImages(QString::fromLatin1(d.image), {24, 48});
    return {};
}

QIcon appIcon()
{
    return fromImages(QStringLiteral("tabulo"), {16, 32, 48, 256});
}

} // namespace tabulo::ui
