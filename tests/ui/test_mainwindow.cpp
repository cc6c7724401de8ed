#include "core/codepage.h"
#include "uitest.h"
#include "ui/mainwindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulo;

class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void captionAndMinimumSize();
    void readsSettingsAtStartAndWritesThemAtClose();
};

void MainWindowTest::captionAndMinimumSize()
{
    QTemporaryDir dir;
    ui::MainWindow w(CommandLine{}, dir.filePath("JPK_KR1_Ustawienia.ini"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Tabulo JPK_KR(1).XML"));
    QCOMPARE(w.objectName(), QStringLiteral("Form_ImportJPK_KR1"));
    QVERIFY(w.minimumWidth() >= 855);
    QVERIFY(w.minimumHeight() >= 600);
    QCOMPARE(w.workspace().text("fn_JPK"), QStringLiteral("JPK_KR1.XML"));
}

void MainWindowTest::readsSettingsAtStartAndWritesThemAtClose()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("JPK_KR1_Config05.ini");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(encodeText(u"[Form_ImportJPK_KR1]\r\ned_NIP_Text=5260250274\r\ned_Gmina_Text=Żółkiewka\r\n",
                           TextEncoding::Windows1250));
    }
    const auto cl = CommandLine::parse({"-cnf:05"});
    {
        ui::MainWindow w(cl, path);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.workspace().text("ed_Gmina"), QStringLiteral("Żółkiewka"));
        w.workspace().setText("ed_Gmina", QStringLiteral("Łęczna"));
        QVERIFY(w.close());
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = decodeText(f.readAll(), TextEncoding::Windows1250);
    QVERIFY(text.contains(QStringLiteral("ed_Gmina_Text=Łęczna\r\n")));
    QVERIFY(text.contains(QStringLiteral("ed_NIP_Text=5260250274\r\n")));
    QVERIFY(text.contains(QStringLiteral("NormPos=")));
}

TABULO_UI_TEST(MainWindowTest)
#include "test_mainwindow.moc"
