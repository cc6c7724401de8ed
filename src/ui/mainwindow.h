#pragma once

#include "core/settings.h"
#include "core/workspace.h"

#include <QMainWindow>

class QTabWidget;

namespace tabulo::ui {

/// The program's main window (TForm_ImportJPK_KR1): a view of the workspace.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    /// Runs the creation sequence over the settings file at settingsPath.
    MainWindow(const CommandLine& commandLine, const QString& settingsPath, QWidget* parent = nullptr);

    [[nodiscard]] Workspace& workspace() { return m_ws; }
    [[nodiscard]] const SettingsFile& settings() const { return m_settings; }

    /// The closing sequence: collects the workspace into the settings and writes the file.
    void storeSettings();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyPlacement();
    void collectPlacement();

    CommandLine m_cl;
    Workspace m_ws;
    SettingsFile m_settings;
    QTabWidget* m_pages = nullptr;
    bool m_activated = false;
    bool m_stored = false;
};

} // namespace tabulo::ui
