#pragma once

#include "core/settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tabulo::ui {

class MainWindow;

/// The program's one main window: opened on a settings file, and replaced in the same process by
/// a window on the new configuration that a window asks for.
class WindowHost : public QObject
{
    Q_OBJECT
public:
    /// Makes a window (the program's: a plain MainWindow; tests: one with their prompter).
    using Factory = std::function<std::unique_ptr<MainWindow>(const CommandLine&, const QString&)>;

    explicit WindowHost(Factory make = {});
    ~WindowHost() override;

    /// Opens and shows a window over the settings file at settingsPath; the window before it, if
    /// any, goes once the new one shows (it takes the place of the old one on the screen).
    void open(const CommandLine& commandLine, const QString& settingsPath);
    [[nodiscard]] MainWindow* window() const { return m_window.get(); }

private:
    Factory m_make;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace tabulo::ui
