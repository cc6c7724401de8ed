#pragma once

#include "core/prompter.h"
#include "ui/filedialogs.h"
#include "ui/ledgermodel.h"
#include "ui/ledgertab.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

// A file chooser that records each request and answers from a list (empty: cancelled).
inline tabulo::ui::FileChooser scriptedChooser(std::vector<tabulo::ui::FileRequest>& requests,
                                                std::vector<QString>& answers)
{
    return [&requests, &answers](const tabulo::ui::FileRequest& r) {
        requests.push_back(r);
        if (answers.empty())
            return QString();
        const QString a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
}

// A main window over a settings file in a temporary folder, with recorded messages and file
// dialogs answered from a list.
struct WindowFixture
{
    explicit WindowFixture(const QStringList& args = {}, const QByteArray& settings = {})
    {
        settingsPath = dir.filePath(QStringLiteral("JPK_KR1_Ustawienia.ini"));
        if (!settings.isNull()) {
            QFile f(settingsPath);
            if (f.open(QIODevice::WriteOnly))
                f.write(settings);
        }
        open(args);
    }

    // A new window over the same settings file (the previous one is gone).
    void open(const QStringList& args = {})
    {
        window.reset();
        window = std::make_unique<tabulo::ui::MainWindow>(tabulo::CommandLine::parse(args), settingsPath, &prompter);
        window->setFileChooser(scriptedChooser(requests, answers));
        auto& v = window->validationOptions();
        v.schemasDir = QStringLiteral(TABULO_SHARED_DIR "/schemas");
        v.allowNetwork = false;
        v.settingsFile.clear();
    }

    bool show()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowExposed(window.get());
    }

    [[nodiscard]] std::vector<QString> texts() const { return prompter.texts(); }

    QTemporaryDir dir;
    QString settingsPath;
    tabulo::RecordingPrompter prompter;
    std::vector<tabulo::ui::FileRequest> requests;
    std::vector<QString> answers;
    std::unique_ptr<tabulo::ui::MainWindow> window;
};

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Types text key by key, Polish letters included (QTest::keyClicks takes ASCII only).
/// The rows of a ledger grid of the window, by the grid's name.
inline int rows(tabulo::ui::MainWindow& w, const char* grid)
{
    return w.ledgerTab(QString::fromLatin1(grid))->model()->rowCount();
}

inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Where the window tests leave their pictures for a person to look at.
inline QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(TABULO_SCREENSHOT_DIR));
    return QStringLiteral(TABULO_SCREENSHOT_DIR "/%1.png").arg(name);
}
