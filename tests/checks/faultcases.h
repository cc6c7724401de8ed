#pragma once

// The seeded-fault cases of the book checks: a fault seeded into consistent books must give
// exactly the findings listed, the main one first.

#include "checks/bookchecks.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tabulo::checkstest {

// A finding as a test expects it; key nullptr means no key.
struct Expected
{
    const char* code;
    checks::Severity severity;
    checks::Section section;
    qsizetype row;
    const char* key;
};

struct FaultCase
{
    const char* name;
    std::function<void(Workspace&)> seed;
    std::vector<Expected> findings; // all of them, the main one first
    const char* mentions = "";      // a text the main finding's message names
};

inline std::string describe(const std::vector<checks::Finding>& findings)
{
    std::string s;
    for (const checks::Finding& f : findings)
        s += "\n  " + f.code.toStdString() + " @" + checks::sectionName(f.section).toStdString() + ":" +
             std::to_string(f.row) + " [" + f.key.value_or(QStringLiteral("null")).toStdString() + "] " +
             f.message.toStdString();
    return s;
}

/// The findings of r are exactly those of the case, with their severities, keys and counts.
inline void expectFindings(const checks::CheckResult& r, const FaultCase& c)
{
    ASSERT_EQ(r.findings.size(), c.findings.size()) << describe(r.findings);
    qsizetype errors = 0;
    for (size_t i = 0; i < c.findings.size(); ++i) {
        const Expected& e = c.findings[i];
        const auto f = std::find_if(r.findings.begin(), r.findings.end(), [&](const checks::Finding& x) {
            return x.code == QLatin1String(e.code) && x.section == e.section && x.row == e.row;
        });
        ASSERT_NE(f, r.findings.end()) << e.code << " @" << e.row << describe(r.findings);
        EXPECT_EQ(f->severity, e.severity) << e.code;
        EXPECT_EQ(f->key, e.key ? std::optional(QString::fromUtf8(e.key)) : std::nullopt) << e.code;
        if (i == 0) {
            EXPECT_TRUE(f->message.contains(QString::fromUtf8(c.mentions))) << f->message.toStdString();
        }
        errors += e.severity == checks::Severity::Error;
    }
    EXPECT_EQ(r.errors, errors);
    EXPECT_EQ(r.warnings, static_cast<qsizetype>(c.findings.size()) - errors);
}

inline constexpr auto E = checks::Severity::Error;
inline constexpr auto W = checks::Severity::Warning;
inline constexpr auto NAG = checks::Section::Naglowek;
inline constexpr auto KON = checks::Section::Kontrahent;
inline constexpr auto ZOIS = checks::Section::ZOiS;
inline constexpr auto DZ = checks::Section::Dziennik;
inline constexpr auto KZ = checks::Section::KontoZapis;

} // namespace tabulo::checkstest
