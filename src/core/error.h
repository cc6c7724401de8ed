#pragma once

#include <QString>
#include <stdexcept>

namespace tabulo {

/// What the user sees when memory runs out in a command (std::bad_alloc).
inline const QString kOutOfMemory = QStringLiteral("Za mało pamięci");

/// An error inside a command, carrying the message the user sees (Polish).
class TabuloError : public std::runtime_error
{
public:
    explicit TabuloError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    /// The message exactly as it is shown to the user.
    [[nodiscard]] const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace tabulo
