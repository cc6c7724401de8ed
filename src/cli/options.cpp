#include "options.h"

namespace tabulo::cli {

std::optional<QString> Options::parse(const QStringList& args)
{
    size_t nextPositional = 0;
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
                *v.target = args.at(++i);
                if (v.given)
                    *v.given = true;
                known = true;
            }
        if (known)
            continue;
        if (a.startsWith(u'-') || nextPositional >= m_positionals.size())
            return a;
        *m_positionals[nextPositional++] = a;
    }
    return std::nullopt;
}

} // namespace tabulo::cli
