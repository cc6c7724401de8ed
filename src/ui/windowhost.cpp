#include "windowhost.h"

#include "closesignals.h"
#include "mainwindow.h"

#include <QTimer>

namespace tabulo::ui {

WindowHost::WindowHost(Factory make) : m_make(std::move(make))
{
    if (!m_make)
        m_make = [](const CommandLine& cl, const QString& path) {
            return std::make_unique<MainWindow>(cl, path);
        };
}

WindowHost::~WindowHost() = default;

void WindowHost::open(const CommandLine& commandLine, const QString& settingsPath)
{
    std::unique_ptr<MainWindow> next = m_make(commandLine, settingsPath);
    closeOnSignals(*next);
    connect(next.get(), &MainWindow::reopenRequested, this, [this](const CommandLine& cl, const QString& path) {
        // Not from within the old window's own command, which is still running.
        QTimer::singleShot(0, this, [this, cl, path] { open(cl, path); });
    });
    if (m_window)
        next->setGeometry(m_window->geometry());
    // The new window shows before the old one goes, so that the program is never without one.
    next->show();
    m_window = std::move(next);
}

} // namespace tabulo::ui
