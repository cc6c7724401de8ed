#include "ledgerformat.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace tabulo {

namespace {

// The digits of a >= 0 with two decimals ("1234567.50"), ties rounded away from zero.
std::string fixedTwo(double a)
{
    char buf[340];
    // The correctly rounded conversion breaks exact ties to even; the only exact ties at the
    // second decimal are the odd multiples of 1/8, rounded away from zero here (as the writer does).
    const double eighths = a * 8.0;
    if (a < 4503599627370496.0 && eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0) {
        const double whole = std::floor(a);
        const auto cents = static_cast<int>((a - whole) * 100.0 + 0.5); // 13, 38, 63 or 88
        char* end = std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed, 0).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + cents / 10);
        *end++ = static_cast<char>('0' + cents % 10);
        return std::string(buf, end);
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

QString formatWithSeparator(double v, const QString& groupSeparator)
{
    const QLocale locale;
    if (!std::isfinite(v))
        return locale.toString(v);
    const std::string digits = fixedTwo(std::fabs(v));
    const auto point = digits.find('.');
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;

    QString out;
    out.reserve(static_cast<qsizetype>(digits.size() * 2));
    if (v < 0 && !zero)
        out += locale.negativeSign();
    for (std::size_t i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0)
            out += groupSeparator;
        out += QLatin1Char(digits[i]);
    }
    out += locale.decimalPoint();
    out += QLatin1StringView(digits.data() + point + 1, 2);
    return out;
}

bool isBlank(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

} // namespace

QString formatAmount(double v) { return formatWithSeparator(v, QLocale().groupSeparator()); }

QString formatAmountUngrouped(double v) { return formatWithSeparator(v, QString()); }

std::optional<double> parseAmount(const QString& text)
{
    const QLocale locale;
    const QString t = text.trimmed();
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    // The locale's decimal point wins; otherwise a single "," or "." is the decimal point.
    QChar decimal;
    if (point.size() == 1 && t.contains(point.at(0)))
        decimal = point.at(0);
    else if (t.contains(u','))
        decimal = u',';
    else if (t.contains(u'.'))
        decimal = u'.';

    std::string s;
    s.reserve(static_cast<size_t>(t.size()) + 1);
    qsizetype i = 0;
    if (t.startsWith(locale.negativeSign()) && !locale.negativeSign().isEmpty()) {
        s += '-';
        i = locale.negativeSign().size();
    } else if (t.startsWith(u'-') || t.startsWith(QChar(0x2212))) {
        s += '-';
        i = 1;
    } else if (t.startsWith(u'+')) {
        i = 1;
    }
    bool digits = false, seenPoint = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= u'0' && c <= u'9') {
            s += static_cast<char>(c.unicode());
            digits = true;
        } else if (!decimal.isNull() && c == decimal && !seenPoint) {
            s += '.';
            seenPoint = true;
        } else if ((isBlank(c) || (group.size() == 1 && c == group.at(0))) && !seenPoint && i > 0
                   && t.at(i - 1).isDigit() && i + 1 < t.size() && t.at(i + 1).isDigit()) {
            continue; // a group separator between digits
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

QString formatDate(DateValue value) { return qdateFromDateValue(value).toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<DateValue> parseDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const auto& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return dateValueFromQDate(d);
    }
    return std::nullopt;
}

} // namespace tabulo
