#pragma once

#include "commands.h"
#include "core/prompter.h"

namespace tabulo::cli {

/// Prints the system's messages on stderr; answers every question with a fixed answer
/// (given by a flag such as --yes) and prints the question with the answer.
class CliPrompter : public Prompter
{
public:
    explicit CliPrompter(bool answer = false) : m_answer(answer) {}
    void message(const QString& text) override { print(text); }
    void error(const QString& text) override { print(text); }
    bool question(const QString& title, const QString& text) override
    {
        ++m_questions;
        print(title + QStringLiteral(": ") + text + (m_answer ? QStringLiteral(" [Tak]") : QStringLiteral(" [Nie]")));
        return m_answer;
    }
    /// Number of questions asked so far.
    [[nodiscard]] int questions() const { return m_questions; }
    /// Number of messages printed so far.
    [[nodiscard]] int messages() const { return m_messages; }

private:
    void print(const QString& text)
    {
        ++m_messages;
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        err() << t << '\n';
        err().flush();
    }
    bool m_answer;
    int m_questions = 0;
    int m_messages = 0;
};

} // namespace tabulo::cli
