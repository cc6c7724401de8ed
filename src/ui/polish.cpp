/*
 * Loads Qt's own Polish texts, installs them if found, and makes Polish the default locale either
 * way.
 */
#include "polish.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tabulo::ui {

std::unique_ptr<QTranslator> speakPolish()
{
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator.get());
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    return translator;
}

} // namespace tabulo::ui
