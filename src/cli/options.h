#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tabulo::cli {

/// What "-" among the files to read stands for: the standard input.
inline const QString kStandardInput = QStringLiteral("/dev/stdin");

/// The options of one subcommand: flags, options with a value and positional arguments.
class Options
{
public:
    /// A flag such as "--yes"; several names may be given ("-o", "--output").
    void flag(const QStringList& names, bool* target) { m_flags.push_back({names, target}); }
    /// An option followed by a non-empty value.
    void value(const QStringList& names, QString* target, bool* given = nullptr)
    {
        m_values.push_back({names, target, given});
    }
    /// An option naming a file to read: "-" stands for the standard input.
    void input(const QStringList& names, QString* target) { m_values.push_back({names, target, nullptr, true}); }
    /// The next positional argument (a file to read; "-" for the standard input) fills the next
    /// of these, in order.
    void positional(QString* target) { m_positionals.push_back(target); }

    /// Parses the arguments; returns the first one that is unknown, lacks its value, is one
    /// positional argument too many or names the standard input a second time.
    [[nodiscard]] std::optional<QString> parse(const QStringList& args);

private:
    struct Flag
    {
        QStringList names;
        bool* target;
    };
    struct Value
    {
        QStringList names;
        QString* target;
        bool* given;
        bool input = false;
    };
    std::vector<Flag> m_flags;
    std::vector<Value> m_values;
    std::vector<QString*> m_positionals;
};

} // namespace tabulo::cli
