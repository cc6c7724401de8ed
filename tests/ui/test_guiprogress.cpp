/*
 * Checks that a GuiProgress drives a QProgressBar in proportion for maximums within int and far
 * above it, by stepping to half and then to the end.
 */
#include "uitest.h"
#include "ui/guiprogress.h"

#include <QAction>
#include <QProgressBar>
#include <QtTest>

using tabulo::ui::GuiProgress;

namespace {

// The gauge counts in int; a load counts the bytes of files of several gigabytes.
class GuiProgressTest : public QObject
{
    Q_OBJECT
private slots:
    void gaugeFollowsCountsBeyondInt_data();
    void gaugeFollowsCountsBeyondInt();
};

void GuiProgressTest::gaugeFollowsCountsBeyondInt_data()
{
    QTest::addColumn<qint64>("maximum");
    QTest::newRow("small") << qint64(1000);
    QTest::newRow("int") << qint64(INT_MAX);
    // 6,000,000,000 is above INT_MAX (2,147,483,647), so the gauge's own int range cannot hold
    // this count unscaled.
    QTest::newRow("6 GB") << qint64(6) * 1000 * 1000 * 1000;
}

void GuiProgressTest::gaugeFollowsCountsBeyondInt()
{
    QFETCH(qint64, maximum);
    QProgressBar gauge;
    QAction action;
    GuiProgress progress(&gauge, &action);
    progress.setIntervalMs(0);
    progress.start(maximum);
    QVERIFY(gauge.isEnabled());
    QVERIFY(gauge.maximum() > 0);
    progress.step(maximum / 2);
    // Integer halving drops a fraction on either side, so one unit of difference is allowed.
    QVERIFY(qAbs(gauge.value() - gauge.maximum() / 2) <= 1);
    progress.step(maximum);
    QCOMPARE(gauge.value(), gauge.maximum());
}

} // namespace

TABULO_UI_TEST(GuiProgressTest)
#include "test_guiprogress.moc"
