#include "ui/polish.h"
#include "uitest.h"

#include <QApplication>
#include <QtTest>
#include <memory>

// Runs every registered test class; "-only Class" picks one class, other arguments go to QtTest.
int main(int argc, char** argv)
{
    // Without a display the window tests get one screen of a desktop's size, so that the designed
    // window fits on it and its stored place can be restored.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        // The platform's options are split at colons: a drive letter ("Z:" under Wine) is left out.
        QByteArray config(TABULO_SOURCE_DIR "/tests/ui/offscreen.json");
        if (config.size() > 1 && config.at(1) == ':')
            config.remove(0, 2);
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    }
#ifdef Q_OS_WIN
    // QtTest writes its report to the debugger's log there unless told to write it out. Wine hands
    // no QT_ variable of the Linux environment to the program: they are set here.
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", TABULO_TEST_FONTS);
#endif
    QApplication app(argc, argv);
    const auto polish = tabulo::ui::speakPolish(); // as the program does
    QStringList args = QApplication::arguments();
    QString only;
    if (const auto i = args.indexOf(QStringLiteral("-only")); i > 0 && i + 1 < args.size()) {
        only = args.at(i + 1);
        args.remove(i, 2);
    }
    int failed = 0;
    for (const auto& make : tabulo::uitest::registry()) {
        std::unique_ptr<QObject> test(make());
        if (!only.isEmpty() && only != QLatin1String(test->metaObject()->className()))
            continue;
        failed += QTest::qExec(test.get(), args);
    }
    return failed == 0 ? 0 : 1;
}
