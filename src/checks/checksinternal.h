#pragma once

// What the rule sets of the documents share: the cells read by name, the sums, the reporting with
// its per-code limit, and the identifier digits.

#include "bookchecks.h"

#include "core/codepage.h"
#include "core/ledgertable.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace tabulo::checks::internal {

// Sums in 128 bits cannot overflow: amounts are below 10^18 grosze, rows far fewer than 2^64.
inline void addTo(Grosze& sum, Grosze value) { sum += value; }

inline Grosze minus(Grosze a, Grosze b) { return a - b; }

// A text value named in a message.
inline QString quoted(const QString& s) { return u'„' + s + u'”'; }

inline bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The weighted sum modulo 11 of the digits before the last.
inline int weightedMod11(QStringView digits, std::initializer_list<int> weights)
{
    int sum = 0;
    qsizetype i = 0;
    for (const int w : weights)
        sum += w * (digits[i++].unicode() - u'0');
    return sum % 11;
}

// The NIP check digit of the first nine digits; 10 when no digit fits.
inline int nipCheck(QStringView nip) { return weightedMod11(nip, {6, 5, 7, 2, 3, 4, 5, 6, 7}); }

inline int regonCheck(QStringView regon)
{
    const int m = regon.size() == 9 ? weightedMod11(regon, {8, 9, 2, 3, 4, 5, 6, 7})
                                    : weightedMod11(regon, {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8});
    return m == 10 ? 0 : m;
}

// The cells of one table, read by field name once.
struct Cells
{
    const LedgerTable& t;
    [[nodiscard]] int col(const char* name) const { return t.fieldIndex(QString::fromLatin1(name)); }
    [[nodiscard]] std::string_view str(qsizetype r, int c) const
    {
        return c < 0 ? std::string_view() : cp1250::trimmed(t.stringBytes(r, c));
    }
    [[nodiscard]] bool null(qsizetype r, int c) const { return c < 0 || t.isNull(r, c); }
    /// An amount in grosze; an empty cell counts as 0.
    [[nodiscard]] Grosze gr(qsizetype r, int c) const { return c < 0 ? 0 : t.amount(r, c).cents(); }
};

/// Gathers the findings of one run: counts every one, lists up to the limit per code, and sums up
/// the unlisted ones per code at the end.
class Collector
{
public:
    Collector(const CheckOptions& options, CellText cells) : m_options(options), m_utf8(cells == CellText::Utf8) {}

    /// The text of stored bytes, as the tables of the document keep them.
    [[nodiscard]] QString text(std::string_view bytes) const
    {
        return m_utf8 ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())) : cp1250::decode(bytes);
    }

    /// Counts a finding and lists it while its code is under the limit; the message is made only then.
    template <class Message>
    void report(const char* code, Severity severity, Section section, qsizetype row,
                std::optional<std::string_view> key, const char* field, Message&& message)
    {
        auto& c = m_codes[code];
        c.severity = severity;
        c.section = section;
        ++(severity == Severity::Error ? m_result.errors : m_result.warnings);
        if (++c.count > m_options.maxPerCode)
            return;
        m_result.findings.push_back({QString::fromLatin1(code), severity, message(), section, row,
                                     key ? std::optional(text(*key)) : std::nullopt, QString::fromLatin1(field)});
    }

    /// The findings in section and row order, then one closing finding per code beyond the limit.
    [[nodiscard]] CheckResult finish();

private:
    struct CodeCount
    {
        qsizetype count = 0;
        Severity severity = Severity::Error;
        Section section = Section::Naglowek;
    };

    const CheckOptions& m_options;
    bool m_utf8;
    CheckResult m_result;
    std::map<std::string_view, CodeCount> m_codes; // ordered: the closing findings come in code order
};

/// The values of a table that its import or reading rounded or could not read: an error each,
/// since the file would not hold what the books said.
void checkValueProblems(Collector& c, const LedgerTable& t, Section section);

/// NIP, REGON and the postal code of the entity's header values.
void checkEntity(Collector& c, const Workspace& ws);

/// The checks of a JPK_KR_PD workspace.
[[nodiscard]] CheckResult checkPdBooks(const Workspace& ws, const CheckOptions& options);

} // namespace tabulo::checks::internal
