#include "guiprogress.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <exception>
#include <thread>

namespace tabulo::ui {

GuiProgress::GuiProgress(QProgressBar* gauge, QAction* gaugeAction) : m_gauge(gauge), m_gaugeAction(gaugeAction) {}

void GuiProgress::onStart(qint64 maximum)
{
    m_gauge->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
    m_gauge->setValue(0);
    m_gauge->setEnabled(maximum > 0);
    m_gaugeAction->setVisible(true);
    QCoreApplication::processEvents();
}

void GuiProgress::onPosition(qint64 position)
{
    m_gauge->setValue(static_cast<int>(std::min<qint64>(position, m_gauge->maximum())));
    QCoreApplication::processEvents();
}

void GuiProgress::onFinish()
{
    m_gaugeAction->setVisible(false);
    m_gauge->hide(); // at once, not at the tool bar's next layout pass
    m_gauge->setEnabled(false);
}

void GuiProgress::runAside(const std::function<void()>& work)
{
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so that a quit sent before exec() starts still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tabulo::ui
