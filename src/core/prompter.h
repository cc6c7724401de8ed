#pragma once

#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <vector>

namespace tabulo {

/// Every message box of the system goes through this: the desktop shows boxes, the CLI prints,
/// tests record.
class Prompter
{
public:
    virtual ~Prompter() = default;
    /// A plain message with one OK button.
    virtual void message(const QString& text) = 0;
    /// A Yes/No question with a title; true for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    /// An error box (a message with an error icon).
    virtual void error(const QString& text) { message(text); }
};

/// Records every message and answers questions from a script (then from a default).
class RecordingPrompter : public Prompter
{
public:
    enum class Kind { Message, Question, Error };
    struct Entry
    {
        Kind kind;
        QString title;
        QString text;
    };

    void message(const QString& text) override { entries.push_back({Kind::Message, {}, text}); }
    bool question(const QString& title, const QString& text) override
    {
        entries.push_back({Kind::Question, title, text});
        if (answers.empty())
            return defaultAnswer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void error(const QString& text) override { entries.push_back({Kind::Error, {}, text}); }

    /// The texts of all entries, in order.
    [[nodiscard]] std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const auto& e : entries)
            out.push_back(e.text);
        return out;
    }
    /// The text of the last entry, or an empty text.
    [[nodiscard]] QString last() const { return entries.empty() ? QString() : entries.back().text; }

    std::vector<Entry> entries;
    std::deque<bool> answers;
    bool defaultAnswer = false;
};

/// The progress gauge. step() is cheap to call per row: the display is refreshed and the user
/// interface allowed to breathe only every interval.
class Progress
{
public:
    virtual ~Progress() = default;
    void start(qint64 maximum)
    {
        m_max = maximum;
        m_timer.start();
        onStart(maximum);
    }
    void step(qint64 position)
    {
        if (m_timer.isValid() && m_timer.elapsed() < m_intervalMs)
            return;
        m_timer.restart();
        onPosition(position);
    }
    void finish() { onFinish(); }
    void setIntervalMs(int ms) { m_intervalMs = ms; }
    [[nodiscard]] qint64 maximum() const { return m_max; }

protected:
    /// The gauge is shown with this range.
    virtual void onStart(qint64 /*maximum*/) {}
    /// The gauge shows this position; a desktop implementation also processes pending events.
    virtual void onPosition(qint64 /*position*/) {}
    /// The gauge is hidden.
    virtual void onFinish() {}

private:
    QElapsedTimer m_timer;
    qint64 m_max = 0;
    int m_intervalMs = 50;
};

/// A Progress that shows nothing.
class NullProgress : public Progress
{
};

/// Records the calls that reached the display (for tests).
class RecordingProgress : public Progress
{
public:
    RecordingProgress() { setIntervalMs(0); }
    std::vector<qint64> positions;
    qint64 started = -1;
    bool finished = false;

protected:
    void onStart(qint64 maximum) override { started = maximum; }
    void onPosition(qint64 position) override { positions.push_back(position); }
    void onFinish() override { finished = true; }
};

} // namespace tabulo
