/*
 * Walks the arguments once, left to right, and writes each result straight through the pointers
 * registered beforehand with flag, value, input and positional, so targets filled before a failing
 * argument stay filled.
 */
#include "options.h"

#include <utility>

namespace tabulo::cli {

namespace {
const QString kStdin = QStringLiteral("-");
}

std::optional<QString> Options::parse(const QStringList& args)
{
    size_t nextPositional = 0;
    bool stdinTaken = false;
    // The standard input can be read once only.
    const auto inputPath = [&](const QString& a) -> std::optional<QString> {
        if (a != kStdin)
            return a;
        // exchange returns the old flag, so the first "-" passes and a second one fails, whether
        // it came as an option's value or as a positional argument.
        if (std::exchange(stdinTaken, true))
            return std::nullopt;
        return kStandardInput;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        bool known = false;
        for (const auto& f : m_flags)
            if (f.names.contains(a)) {
                *f.target = true;
                known = true;
            }
        for (const auto& v : m_values)
            if (!known && v.names.contains(a)) {
                if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                    return a;
                const std::optional<QString> value = v.input ? inputPath(args.at(i + 1)) : args.at(i + 1);
                if (!value)
                    return args.at(i + 1);
                *v.target = *value;
                ++i;
                if (v.given)
                    *v.given = true;
                known = true;
            }
        if (known)
            continue;
        // A lone "-" counts as a positional argument; other text with a leading '-' that matched
        // no name is refused as unknown.
        if ((a.startsWith(u'-') && a != kStdin) || nextPositional >= m_positionals.size())
            return a;
        const std::optional<QString> path = inputPath(a);
        if (!path)
            return a;
        *m_positionals[nextPositional++] = *path;
    }
    return std::nullopt;
}

} // namespace tabulo::cli
