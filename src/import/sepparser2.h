#pragma once

#include "core/ledgertable.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabulo {

class Workspace;

/// The field separator chosen (Setting::Separator): TAB, '|', ';' or ','; code 0 for any other index.
[[nodiscard]] QChar SeparatorChar(const Workspace& ws);
/// The decimal separator chosen (Setting::DecimalSign): ',' for item 0, '.' otherwise.
[[nodiscard]] QChar DecimalChar(const Workspace& ws);
/// The date format type chosen (Setting::DateFormat, its item index).
[[nodiscard]] int DateFormatType(const Workspace& ws);

/// The pieces of the line parser, written once for Windows-1250 bytes (char) and for UTF-16
/// text (char16_t), so that the import reads either form of the file without converting it.
namespace sep {

/// One raw field: where it starts in the line and how long it is.
struct Span
{
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

/// Positions (1-based) of year, month and day in a date text.
struct DatePositions
{
    std::uint8_t year = 7;
    std::uint8_t month = 4;
    std::uint8_t day = 1;
};
/// The positions of a date format type 0 to 3; false for any other type.
bool datePositions(int type, DatePositions& out);

/// The zero date: every caller reads it as "no date".
inline constexpr DateValue kZeroDate = 0;

template <class Ch>
using View = std::basic_string_view<Ch>;

/// Splits a line in one pass; quotes stay in the fields. A separator at the very end adds no field.
template <class Ch>
void split(View<Ch> line, Ch separator, std::vector<Span>& out)
{
    out.clear();
    bool quoted = false;
    std::size_t start = 0;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Ch c = line[i];
        if (c == separator) {
            if (!quoted) {
                out.push_back(Span{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i - start)});
                start = i + 1;
            }
        } else if (c == Ch('"')) {
            quoted = !quoted;
        }
    }
    if (n > start)
        out.push_back(Span{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(n - start)});
}

/// Removes characters with codes 0 to 32 at both ends.
template <class Ch>
View<Ch> trim(View<Ch> v)
{
    std::size_t b = 0, e = v.size();
    while (b < e && static_cast<std::make_unsigned_t<Ch>>(v[b]) <= 32)
        ++b;
    while (e > b && static_cast<std::make_unsigned_t<Ch>>(v[e - 1]) <= 32)
        --e;
    return v.substr(b, e - b);
}

/// A raw field without its quotes: a field not starting with '"' stays as it is; a quoted one is
/// read up to its closing quote with doubled quotes reduced to one; an unclosed one that does not
/// end with a quote is returned as split. The result may live in scratch.
template <class Ch>
View<Ch> dequote(View<Ch> raw, std::basic_string<Ch>& scratch)
{
    if (raw.empty() || raw[0] != Ch('"'))
        return raw;
    const std::size_t n = raw.size();
    // Fast path: no doubled quote before the closing one.
    std::size_t i = 1;
    while (i < n && raw[i] != Ch('"'))
        ++i;
    if (i < n && (i + 1 >= n || raw[i + 1] != Ch('"')))
        return raw.substr(1, i - 1);
    scratch.assign(raw.substr(1, i - 1));
    bool closed = false;
    while (i < n) {
        if (raw[i] == Ch('"')) {
            if (i + 1 < n && raw[i + 1] == Ch('"')) {
                scratch.push_back(Ch('"'));
                i += 2;
                continue;
            }
            closed = true;
            break;
        }
        scratch.push_back(raw[i]);
        ++i;
    }
    if (!closed && raw[n - 1] != Ch('"'))
        return raw;
    return View<Ch>(scratch);
}

/// An optionally signed decimal integer filling the whole text, within 32 bits.
template <class Ch>
bool toInt32(View<Ch> text, std::int32_t& out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == Ch('-') || text[i] == Ch('+'))) {
        negative = text[i] == Ch('-');
        ++i;
    }
    if (i >= text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const Ch c = text[i];
        if (c < Ch('0') || c > Ch('9'))
            return false;
        v = v * 10 + (c - Ch('0'));
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

/// How the text of an amount was read.
enum class AmountReading {
    Clean,      ///< nothing dropped but what amounts are written with (blanks, grouping, sign, currency)
    Rounded,    ///< as Clean, with more than two decimal places: rounded half away from zero
    /// No amount: nothing readable left ("1,2,3", "12,50-", "abc"), more than 18 digits, or read
    /// only by dropping other characters ("3392.40" under the decimal comma, "1,4E4", "NaN").
    Unreadable,
};

/// ASCII letters and the Polish ł, the letters of the currency words.
template <class Ch>
constexpr bool isCurrencyLetter(Ch c)
{
    const auto u = static_cast<std::make_unsigned_t<Ch>>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
        return true;
    if constexpr (sizeof(Ch) == 1)
        return u == 0xB3 || u == 0xA3; // ł, Ł in Windows-1250
    else
        return u == 0x142 || u == 0x141;
}

/// "zł", "zl" or "PLN" in any letter case, or three capital letters (a currency code).
template <class Ch>
bool isCurrencyWord(View<Ch> w)
{
    const auto lower = [](Ch c) {
        const auto u = static_cast<std::make_unsigned_t<Ch>>(c);
        if (u >= 'A' && u <= 'Z')
            return static_cast<unsigned>(u + 32);
        if (sizeof(Ch) == 1 ? u == 0xA3 : u == 0x141)
            return static_cast<unsigned>(sizeof(Ch) == 1 ? 0xB3 : 0x142);
        return static_cast<unsigned>(u);
    };
    const unsigned l = sizeof(Ch) == 1 ? 0xB3 : 0x142;
    if (w.size() == 2)
        return lower(w[0]) == 'z' && (lower(w[1]) == 'l' || lower(w[1]) == l);
    if (w.size() != 3)
        return false;
    if (lower(w[0]) == 'p' && lower(w[1]) == 'l' && lower(w[2]) == 'n')
        return true;
    for (const Ch c : w)
        if (c < Ch('A') || c > Ch('Z'))
            return false;
    return true;
}

/// Whether a character the amount reading drops, text[i], is one amounts are written with: a
/// blank, a parenthesis, a '+' before anything else (atStart), a grouping sign (the other of ','
/// and '.') between a digit and exactly three digits, or the letters of a currency word, past
/// which i then moves.
template <class Ch>
bool droppedMarkKnown(View<Ch> text, std::size_t& i, Ch decimal, bool atStart)
{
    const auto digit = [](Ch d) { return d >= Ch('0') && d <= Ch('9'); };
    const Ch c = text[i];
    const auto u = static_cast<std::make_unsigned_t<Ch>>(c);
    // 0xA0 and U+202F: the no-break spaces spreadsheets group digits with.
    if (c == Ch('\t') || c == Ch('(') || c == Ch(')') || u == 0xA0 || (sizeof(Ch) > 1 && u == 0x202F))
        return true;
    if (c == Ch('+'))
        return atStart;
    if (c == (decimal == Ch(',') ? Ch('.') : Ch(','))) {
        const std::size_t n = text.size();
        return i > 0 && digit(text[i - 1]) && i + 3 < n && digit(text[i + 1]) && digit(text[i + 2]) &&
               digit(text[i + 3]) && (i + 4 == n || !digit(text[i + 4]));
    }
    if (isCurrencyLetter(c)) {
        std::size_t e = i + 1;
        while (e < text.size() && isCurrencyLetter(text[e]))
            ++e;
        const bool word = isCurrencyWord(text.substr(i, e - i));
        i = e - 1;
        return word;
    }
    return false;
}

/// True when every character the amount reading drops from text is one amounts are written with
/// (see droppedMarkKnown). Out of line: only the few texts that lost more than blanks come here.
template <class Ch>
[[gnu::noinline, gnu::cold]] bool amountMarksKnown(View<Ch> text, Ch decimal)
{
    bool atStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Ch c = text[i];
        if ((c >= Ch('0') && c <= Ch('9')) || c == Ch('-') || c == decimal) {
            atStart = false;
        } else if (c != Ch(' ')) {
            if (!droppedMarkKnown(text, i, decimal, atStart))
                return false;
            atStart = atStart && c != Ch('+');
        }
    }
    return true;
}

/// The amount reading: '-' and digits pass, the decimal separator becomes '.', the marks amounts
/// are written with are dropped; the rest must read as a decimal number. The value is in out unless
/// Unreadable. Inlined into the row filling's loop: it runs for every amount.
template <class Ch>
[[gnu::always_inline]] inline AmountReading readAmount(View<Ch> text, Ch decimal, Amount& out,
                                                       std::string& scratch)
{
    text = trim(text);
    char small[64];
    char* buf = small;
    if (text.size() > sizeof small) {
        scratch.resize(text.size());
        buf = scratch.data();
    }
    std::size_t n = 0;
    bool dropped = false;
    for (const Ch c : text) {
        if ((c >= Ch('0') && c <= Ch('9')) || c == Ch('-'))
            buf[n++] = static_cast<char>(c);
        else if (c == decimal)
            buf[n++] = '.';
        else
            dropped = dropped || c != Ch(' ');
    }
    Amount value;
    const AmountRead read = readDecimal(std::string_view(buf, n), '.', value, false);
    if (read != AmountRead::Exact && read != AmountRead::Rounded)
        return AmountReading::Unreadable;
    // Only a text that lost more than blanks (the usual grouping) is looked at again.
    if (dropped && !amountMarksKnown(text, decimal)) [[unlikely]]
        return AmountReading::Unreadable;
    out = value;
    return read == AmountRead::Exact ? AmountReading::Clean : AmountReading::Rounded;
}

/// The integer conversion of a date part: leading blanks and a sign allowed, nothing after.
template <class Ch>
bool datePart(View<Ch> text, std::size_t pos1, std::size_t len, int& out)
{
    if (pos1 == 0 || pos1 > text.size())
        return false;
    View<Ch> part = text.substr(pos1 - 1, len);
    std::size_t b = 0;
    while (b < part.size() && part[b] == Ch(' '))
        ++b;
    std::int32_t v = 0;
    if (!toInt32(part.substr(b), v))
        return false;
    out = v;
    return true;
}

/// A QString's characters as a view.
inline View<char16_t> u16(const QString& s)
{
    return View<char16_t>(reinterpret_cast<const char16_t*>(s.constData()), static_cast<std::size_t>(s.size()));
}

/// The text as a QString (for messages and expressions).
QString toQString(View<char> v);
QString toQString(View<char16_t> v);

/// Reads a date at the positions; throws TabuloError with the system's four messages.
/// text is the trimmed field text; the zero-date marker is handled by the caller.
template <class Ch>
DateValue toDate(View<Ch> text, DatePositions pos);

/// The zero-date marker of AsDate: the one character "ú" (code 250).
template <class Ch>
bool isDateMarker(View<Ch> text)
{
    return text.size() == 1 && static_cast<std::make_unsigned_t<Ch>>(text[0]) == 250;
}

/// A line split into fields, with the typed readings of the parser. Reused from line to line.
template <class Ch>
class Line
{
public:
    void set(View<Ch> line, Ch separator)
    {
        m_line = line;
        split(line, separator, m_spans);
    }
    [[nodiscard]] int fieldCount() const { return static_cast<int>(m_spans.size()); }
    /// Raw field n (1-based), quotes kept; empty outside the line.
    [[nodiscard]] View<Ch> raw(int n) const
    {
        if (n <= 0 || n > fieldCount())
            return {};
        const Span s = m_spans[static_cast<std::size_t>(n - 1)];
        return m_line.substr(s.start, s.length);
    }
    /// Field n dequoted and, when trim is set, trimmed; isDefault tells that it was missing or
    /// empty (so the caller's default applies).
    [[nodiscard]] View<Ch> text(int n, bool trimValues, bool& isDefault)
    {
        isDefault = false;
        if (n <= 0 || n > fieldCount()) {
            isDefault = true;
            return {};
        }
        View<Ch> v = dequote(raw(n), m_scratch);
        if (v.empty()) {
            isDefault = true;
            return {};
        }
        return trimValues ? trim(v) : v;
    }
    [[nodiscard]] View<Ch> lineView() const { return m_line; }

private:
    View<Ch> m_line;
    std::vector<Span> m_spans;
    std::basic_string<Ch> m_scratch;
};

} // namespace sep

/// The separated-line parser: one line split into fields numbered from 1, read as text, integer,
/// amount or date; field -1 reads DefValue, which the default-value expressions fill.
class tcsvParser
{
public:
    /// Init: splits line with the given separator, decimal separator, date format and trim flag.
    tcsvParser(QStringView line, QChar separator, QChar decimalSeparator, int dateFormat, bool trimValues);

    /// Replaces the fields by those of this line.
    void SetLine(QStringView line);
    /// Sets the positions of year, month and day; a type outside 0..3 or equal to the current one
    /// changes nothing.
    void SetDateFormat(int type);

    /// Field n; the default for a missing or empty field; DefValue for -1; trimmed when TrimValues.
    [[nodiscard]] QString AsString(int n, const QString& defaultValue = QString()) const;
    /// Field n as a decimal integer; the default when it is empty or not one.
    [[nodiscard]] std::int32_t AsInteger(int n, std::int32_t defaultValue) const;
    /// Field n as an amount (see sep::toFloat); the default when nothing readable is left.
    [[nodiscard]] Amount AsFloat(int n, Amount defaultValue) const;
    /// Field n as a date; the zero date for a missing or empty field. Throws TabuloError with
    /// "Błąd określenia ROKU/MIESIĄCA/DNIA/DATY wg(text)".
    [[nodiscard]] DateValue AsDate(int n) const;

    [[nodiscard]] int FieldCount() const { return m_line.fieldCount(); }
    /// Raw field n as split, quotes kept.
    [[nodiscard]] QString rawField(int n) const { return sep::toQString(m_line.raw(n)); }

    QString DefValue;
    QChar Quote = u'"';
    int DateFormat = -1;
    std::uint8_t YearPos = 7;
    std::uint8_t MonthPos = 4;
    std::uint8_t DayPos = 1;
    QChar DecimalSeparator = u',';
    QChar Separator = u';';
    bool TrimValues = true;

private:
    [[nodiscard]] sep::View<char16_t> view(int n, bool& isDefault) const;

    QString m_text;
    mutable sep::Line<char16_t> m_line;
    mutable std::string m_scratch;
};

} // namespace tabulo
