/*
 * Turns amounts and dates into the text a user sees and reads them back from typed text, amounts
 * with the separators of the default QLocale. Both amount formatters share one routine that takes
 * the plain digits from writeAmount and puts the separators in. Parsing goes the other way: typed
 * text is rewritten with '-' and '.' for readDecimal, and text that does not fit gives nothing.
 */
#include "ledgerformat.h"

#include <QLocale>
#include <string>

namespace tabulo {

namespace {

QString formatWithSeparator(AmountSum cents, const QString& groupSeparator)
{
    const QLocale locale;
    char buf[44];
    const std::string_view text(buf, writeAmount(cents, buf));
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    const auto point = digits.find('.');

    QString out;
    out.reserve(static_cast<qsizetype>(digits.size() * 2));
    if (negative)
        out += locale.negativeSign();
    for (std::size_t i = 0; i < point; ++i) {
        // Counts the digits left before the point: for 1234567.50 the point is at 7, so separators
        // go in at i = 1 and i = 4, giving 1 234 567.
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

QString formatAmount(AmountSum cents) { return formatWithSeparator(cents, QLocale().groupSeparator()); }

QString formatAmountUngrouped(Amount a) { return formatWithSeparator(AmountSum{a.cents()}, QString()); }

std::optional<Amount> parseAmount(const QString& text)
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
    // startsWith is true for an empty string, so without the second test a locale with no minus
    // sign would turn every amount negative.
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
            // Group lengths are not checked: "12 34" reads as 1234, while a blank after the
            // decimal point is refused.
            continue; // a group separator between digits
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    Amount value;
    // Anything but an exact read is refused, so an amount is not altered on its way in.
    if (readDecimal(s, '.', value, false) != AmountRead::Exact)
        return std::nullopt;
    return value;
}

QString formatDate(DateValue value) { return qdateFromDateValue(value).toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<DateValue> parseDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const auto& format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
        const QDate d = QDate::fromString(t, format);
        // An impossible day such as 2023-02-30 makes an invalid date, so the next format is tried
        // and in the end nothing is returned.
        if (d.isValid())
            return dateValueFromQDate(d);
    }
    return std::nullopt;
}

} // namespace tabulo
