#pragma once

#include "waitcursor.h"

#include "schema/httpdownload.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tabulo::ui {

/// The window's progress line for a download: "Pobieranie=…/…", "Pobrano", "Przerwano" or "...".
[[nodiscard]] QString progressText(const schema::PobieranieHttp& download);

/// The download window (TForm_GetFileFromHttp): address, status and progress of one download with
/// a cancel button. Not modal. A view over the download's state.
class DownloadWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DownloadWindow(QWidget* parent = nullptr);
    ~DownloadWindow() override;

    /// Shows the download's state; the buttons act on it while it can start or is running.
    void bind(schema::PobieranieHttp& download);

    [[nodiscard]] QLabel* statusLabel() const { return m_progressText; }
    [[nodiscard]] QProgressBar* progressBar() const { return m_bar; }
    [[nodiscard]] QPushButton* startButton() const { return m_start; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

signals:
    /// The controls now show the download's state.
    void stateShown();

public slots:
    /// Closing the window while the download runs cancels it; the window stays until it ends.
    void reject() override;

private:

    schema::PobieranieHttp* m_download = nullptr; // only while it may still start or runs
    QLabel* m_pobierz = nullptr;
    QLabel* m_to = nullptr;
    QLabel* m_from = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    WaitCursor m_cursor;
};

/// Shows the downloads it observes in a download window over parent: the window appears at the
/// first change of a download and is released with this object.
class DownloadWindowHost
{
public:
    explicit DownloadWindowHost(QWidget* parent);
    ~DownloadWindowHost();
    DownloadWindowHost(const DownloadWindowHost&) = delete;
    DownloadWindowHost& operator=(const DownloadWindowHost&) = delete;

    /// The observer to hand to schemaFileCheck, wczytajSchemat or PobierzPlikHttp.
    [[nodiscard]] std::function<void(schema::PobieranieHttp&)> observer();
    /// The window, once a download has shown it.
    [[nodiscard]] DownloadWindow* window() const { return m_window; }

private:
    void changed(schema::PobieranieHttp& download);

    QPointer<QWidget> m_parent;
    QPointer<DownloadWindow> m_window;
};

} // namespace tabulo::ui
