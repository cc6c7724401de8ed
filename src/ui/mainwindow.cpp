#include "mainwindow.h"

#include "core/session.h"
#include "import/session.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>

namespace tabulo::ui {

namespace {
QSize desktopSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize();
}
} // namespace

MainWindow::MainWindow(const CommandLine& commandLine, const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent), m_cl(commandLine)
{
    setObjectName(QStringLiteral("Form_ImportJPK_KR1"));
    setWindowTitle(QStringLiteral("Tabulo JPK_KR(1).XML"));
    setMinimumSize(855, 600);
    resize(1005, 549);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    auto* header = new QLabel(QStringLiteral("Naglowek, Podmiot"), m_pages);
    header->setObjectName(QStringLiteral("ts_Naglowek"));
    m_pages->addTab(header, QStringLiteral("Naglowek, Podmiot"));
    setCentralWidget(m_pages);

    loadSession(m_ws, m_settings, m_cl, settingsPath, false);
    statusBar()->showMessage(m_ws.statusText());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    // The first activation applies the stored values once more.
    restoreSettings(m_ws, m_settings.ini, desktopSize());
    applyPlacement();
}

void MainWindow::applyPlacement()
{
    const auto& p = m_ws.placement;
    const QStringList parts = p.normPos.split(u',');
    if (parts.size() != 4 || !p.pixelsPerInch)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || qRound(screen->logicalDotsPerInch()) != *p.pixelsPerInch)
        return;
    const int l = parts[0].toInt(), t = parts[1].toInt(), r = parts[2].toInt(), b = parts[3].toInt();
    if (l >= r)
        return;
    if (!QGuiApplication::screenAt(QPoint(l, t)) || !QGuiApplication::screenAt(QPoint(r - 1, b - 1)))
        return;
    setGeometry(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
}

void MainWindow::collectPlacement()
{
    auto& p = m_ws.placement;
    const QRect g = frameGeometry();
    p.normPos = QStringLiteral("%1,%2,%3,%4").arg(g.left()).arg(g.top()).arg(g.right() + 1).arg(g.bottom() + 1);
    if (p.minMaxPos.isEmpty())
        p.minMaxPos = QStringLiteral("-1,-1,-1,-1");
    p.flags = 0;
    if (const QScreen* s = screen())
        p.pixelsPerInch = qRound(s->logicalDotsPerInch());
}

void MainWindow::storeSettings()
{
    if (m_stored)
        return;
    m_stored = true;
    collectPlacement();
    storeSession(m_ws, m_settings);
    saveSettings(m_ws, m_settings.ini, desktopSize()); // the placement keys of this desktop too
    m_settings.save();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    storeSettings();
    event->accept();
}

} // namespace tabulo::ui
