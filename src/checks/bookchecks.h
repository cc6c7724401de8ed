#pragma once

#include "core/amount.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace tabulo {
class Workspace;
}

namespace tabulo::checks {

/// How grave a finding is: an error is what the tax office would query, a warning may be fine.
enum class Severity { Error, Warning };

/// Where a finding lies: the header values or one of the ledger tables (Kontrahent: JPK_KR_PD only).
enum class Section { Naglowek, Kontrahent, ZOiS, Dziennik, KontoZapis };

/// One thing the checks found in the books.
struct Finding
{
    QString code;
    Severity severity = Severity::Error;
    QString message;
    Section section = Section::Naglowek;
    qsizetype row = 0;          ///< 1-based row of the section's table; 0 for the whole table
    std::optional<QString> key; ///< the account code or entry number involved
    QString field;              ///< the field (or header element) the finding is about
};

/// Limits of one run of the checks.
struct CheckOptions
{
    /// Findings listed per code; further ones are counted and summed up in one closing finding,
    /// so that books with a fault in every row still give a list one can read.
    qsizetype maxPerCode = 1000;
};

/// The findings with the counts of all errors and warnings found (the unlisted ones included).
struct CheckResult
{
    std::vector<Finding> findings; ///< ordered by section, then by row
    qsizetype errors = 0;
    qsizetype warnings = 0;
};

/// Runs the arithmetic and identity checks of the workspace's document over its header values and
/// ledger tables.
[[nodiscard]] CheckResult checkBooks(const Workspace& ws, const CheckOptions& options = {});

/// "Naglowek", "Kontrahent", "ZOiS", "Dziennik" or "KontoZapis".
[[nodiscard]] QString sectionName(Section s);
/// "error" or "warning".
[[nodiscard]] QString severityName(Severity s);

/// Amounts and their sums in the checks, in grosze: exact for any number of rows.
using Grosze = AmountSum;
/// Grosze as "-1 234,56": decimal comma, groups of three digits parted by a space.
[[nodiscard]] QString formatGrosze(Grosze grosze);

/// Ten digits whose last is the NIP check digit of the first nine.
[[nodiscard]] bool nipDigitsValid(QStringView nip);
/// Nine or fourteen digits whose last is the REGON check digit of the others.
[[nodiscard]] bool regonDigitsValid(QStringView regon);

} // namespace tabulo::checks
