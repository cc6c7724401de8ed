/*
 * Turns the workspace's separator, decimal and date settings into characters and numbers, and
 * reads typed values from one separated line. SetLine keeps a copy of the text and splits it once;
 * AsInteger, AsFloat and AsDate then go through AsString, which handles defaults and trimming. An
 * unreadable integer or amount gives the caller's default, while an unreadable date throws
 * TabuloError.
 */
#include "sepparser2.h"

#include "core/codepage.h"
#include "core/error.h"
#include "core/workspace.h"

#include <QDate>
#include <charconv>

namespace tabulo {

QChar SeparatorChar(const Workspace& ws)
{
    switch (ws.choice(Setting::Separator)) {
    case 0:
        return QChar(9);
    case 1:
        return u'|';
    case 2:
        return u';';
    case 3:
        return u',';
    default:
        return QChar(0);
    }
}

QChar DecimalChar(const Workspace& ws) { return ws.choice(Setting::DecimalSign) == 0 ? u',' : u'.'; }

int DateFormatType(const Workspace& ws) { return ws.choice(Setting::DateFormat); }

namespace sep {

bool datePositions(int type, DatePositions& out)
{
    // For 31 December 2024 the types 0 to 3 read "31.12.2024", "2024-12-31", "31122024" and
    // "20241231"; toDate does not check the characters between the parts.
    switch (type) {
    case 0:
        out = {7, 4, 1};
        return true;
    case 1:
        out = {1, 6, 9};
        return true;
    case 2:
        out = {5, 3, 1};
        return true;
    case 3:
        out = {1, 5, 7};
        return true;
    default:
        return false;
    }
}

QString toQString(View<char> v) { return cp1250::decode(v); }

QString toQString(View<char16_t> v)
{
    return QString(reinterpret_cast<const QChar*>(v.data()), static_cast<qsizetype>(v.size()));
}

template <class Ch>
DateValue toDate(View<Ch> text, DatePositions pos)
{
    int year = 0, month = 0, day = 0;
    auto fail = [&](const char* what) {
        throw TabuloError(QString::fromUtf8(what) + toQString(text) + u')');
    };
    if (!datePart(text, pos.year, 4, year))
        fail("Błąd określenia ROKU wg(");
    if (!datePart(text, pos.month, 2, month))
        fail("Błąd określenia MIESIĄCA wg(");
    if (!datePart(text, pos.day, 2, day))
        fail("Błąd określenia DNIA wg(");
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        fail("Błąd określenia DATY wg(");
    return dateValueFromQDate(QDate(year, month, day));
}

// The template's body is visible only here, so both character types must be instantiated for
// callers elsewhere.
template DateValue toDate<char>(View<char>, DatePositions);
template DateValue toDate<char16_t>(View<char16_t>, DatePositions);

} // namespace sep

tcsvParser::tcsvParser(QStringView line, QChar separator, QChar decimalSeparator, int dateFormat, bool trimValues)
    : DecimalSeparator(decimalSeparator), Separator(separator), TrimValues(trimValues)
{
    // With no type set, SetDateFormat cannot mistake the new one for the current one and return
    // early; a type outside 0 to 3 leaves the default positions.
    DateFormat = -1;
    SetDateFormat(dateFormat);
    SetLine(line);
}

void tcsvParser::SetLine(QStringView line)
{
    // m_line keeps views into this copy, so the text must be stored before it is split and stay
    // unchanged until the next line.
    m_text = line.toString();
    m_line.set(sep::u16(m_text), Separator.unicode());
}

void tcsvParser::SetDateFormat(int type)
{
    if (type == DateFormat)
        return;
    sep::DatePositions p;
    if (!sep::datePositions(type, p))
        return;
    DateFormat = type;
    YearPos = p.year;
    MonthPos = p.month;
    DayPos = p.day;
}

sep::View<char16_t> tcsvParser::view(int n, bool& isDefault) const
{
    if (n == -1) {
        isDefault = DefValue.isEmpty();
        const sep::View<char16_t> v = sep::u16(DefValue);
        return TrimValues ? sep::trim(v) : v;
    }
    return m_line.text(n, TrimValues, isDefault);
}

namespace {
QString trimmedQ(const QString& s)
{
    const auto v = sep::trim(sep::u16(s));
    return v.size() == static_cast<std::size_t>(s.size()) ? s : sep::toQString(v);
}
} // namespace

QString tcsvParser::AsString(int n, const QString& defaultValue) const
{
    if (n == -1)
        return TrimValues ? trimmedQ(DefValue) : DefValue;
    bool isDefault = false;
    const auto v = view(n, isDefault);
    // Emptiness is judged before trimming: a field of blanks gives an empty string when trimmed,
    // not the default.
    if (isDefault)
        return TrimValues ? trimmedQ(defaultValue) : defaultValue;
    return sep::toQString(v);
}

std::int32_t tcsvParser::AsInteger(int n, std::int32_t defaultValue) const
{
    const QString t = AsString(n);
    std::int32_t v = 0;
    if (t.isEmpty() || !sep::toInt32(sep::u16(t), v))
        return defaultValue;
    return v;
}

Amount tcsvParser::AsFloat(int n, Amount defaultValue) const
{
    const QString t = AsString(n);
    Amount v;
    // A rounded amount is returned like an exact one, so the caller cannot tell them apart.
    if (sep::readAmount(sep::u16(t), DecimalSeparator.unicode(), v, m_scratch) == sep::AmountReading::Unreadable)
        return defaultValue;
    return v;
}

DateValue tcsvParser::AsDate(int n) const
{
    static const QString marker(QChar(250));
    const QString t = AsString(n, marker);
    // A field holding just this character also reads as no date. For n = -1 the marker is not used
    // as a default, so an empty DefValue throws.
    if (t == marker)
        return sep::kZeroDate;
    sep::DatePositions p{YearPos, MonthPos, DayPos};
    return sep::toDate(sep::u16(t), p);
}

} // namespace tabulo
