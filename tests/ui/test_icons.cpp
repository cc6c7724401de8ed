/*
 * Checks the images behind commandIcon() and appIcon(): the listed toolbar commands each have a
 * drawn image unlike the others, names that differ slightly give a null icon, and the application
 * icon comes in four sizes.
 */
#include "uitest.h"
#include "ui/icons.h"

#include <QImage>
#include <QtTest>

using namespace tabulo::ui;

class IconsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyToolBarCommandHasItsOwnImage();
    void otherNamesHaveNone();
    void applicationIconSizes();
};

void IconsTest::everyToolBarCommandHasItsOwnImage()
{
    const QStringList names = {"act_Importuj",    "Act_ImportNaglowek", "Act_ImportujZOiS",   "Act_ImportujDziennik",
                               "Act_ImportujZapisy", "act_Generuj_JPK", "act_LoadFromJPK", "act_SprawdzPlikJPK",
                               "Act_Koniec",      "act_About",          "act_SprawdzKsiegi"};
    QList<QImage> seen;
    for (const QString& name : names) {
        const QIcon icon = commandIcon(name);
        QVERIFY2(!icon.isNull(), qPrintable(name));
        const QList<QSize> sizes = icon.availableSizes();
        QVERIFY2(sizes.contains(QSize(24, 24)) && sizes.contains(QSize(48, 48)), qPrintable(name));
        // Comparing QImages takes the format into account as well as the pixels, so all are
        // brought to one format before contains() looks for a duplicate.
        const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(24, 24));
        // Something is drawn, and not the same thing as for another command.
        QVERIFY2(image.pixelColor(12, 12).alpha() > 0 || image.pixelColor(16, 16).alpha() > 0, qPrintable(name));
        QVERIFY2(!seen.contains(image), qPrintable(name));
        seen << image;
    }
}

void IconsTest::otherNamesHaveNone()
{
    // Names match exactly: one character more than act_Importuj, or the same letters in capitals,
    // finds nothing.
    QVERIFY(commandIcon(QStringLiteral("act_Importuj_")).isNull());
    QVERIFY(commandIcon(QStringLiteral("ACT_IMPORTUJ")).isNull());
    QVERIFY(commandIcon(QString()).isNull());
}

void IconsTest::applicationIconSizes()
{
    const QIcon icon = appIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 32, 48, 256}) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        // pixmap() may return less than was asked for, so the size itself is compared.
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
    }
}

TABULO_UI_TEST(IconsTest)
#include "test_icons.moc"
