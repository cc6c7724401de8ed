// The separated-line parser: splitting, dequoting and the typed readings, checked on the UTF-16
// parser and on the byte form the import uses for Windows-1250 files.
#include "core/codepage.h"
#include "core/error.h"
#include "core/workspace.h"
#include "fixture.h"
#include "import/sepparser2.h"
#include "utf8.h"

#include <QDate>
#include <gtest/gtest.h>
#include <optional>

using namespace tabulo;

namespace {

// Field n of a line read through the byte form, as AsString would give it (nullopt = the default).
std::optional<QString> byteField(const QString& line, QChar separator, int n)
{
    const QByteArray bytes = cp1250::encode(line);
    sep::Line<char> l;
    l.set(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), static_cast<char>(separator.unicode()));
    bool isDefault = false;
    const auto v = l.text(n, true, isDefault);
    if (isDefault)
        return std::nullopt;
    return cp1250::decode(v);
}

int byteFieldCount(const QString& line, QChar separator)
{
    const QByteArray bytes = cp1250::encode(line);
    sep::Line<char> l;
    l.set(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), static_cast<char>(separator.unicode()));
    return l.fieldCount();
}

} // namespace

TEST(SepParser, SplitAndReadFields)
{
    struct Case
    {
        const char* line;
        int fields;
        int n;            // field to read
        const char* read; // expected text, or nullptr for the default
    };
    const Case cases[] = {
        {"a;\"b;c\";d", 3, 2, "b;c"},
        {"\"x\"\"y\";z", 2, 1, "x\"y"},
        {"a;;b", 3, 2, nullptr}, // empty field gives the default
        {"a;b;", 2, 2, "b"},
        {"a;b;;", 3, 3, nullptr},
        {"", 0, 1, nullptr},
        {"\"abc\"def", 1, 1, "abc"},
        {"\"abc", 1, 1, "\"abc"},       // unclosed: as split, quote included
        {"\"abc\"\"", 1, 1, "abc\""},   // unclosed but ending with a quote: read to the end
        {"\"\";x", 2, 1, nullptr},      // two quotes alone read as empty
        {"\";x", 1, 1, "\";x"},          // the quote swallows the separator; unclosed, kept as split
        {"\"", 1, 1, nullptr},          // one quote alone reads as empty
        {"a;b;c", 3, 5, nullptr},
        {"a;b;c", 3, 0, nullptr},
        {"a;b;c", 3, -2, nullptr},
        {"   ;x", 2, 1, ""},           // blanks: trimmed to empty, not the default
        {"  Łódź  ;x", 2, 1, "Łódź"},
        {"\" a \";x", 2, 1, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const tcsvParser p(q(c.line), u';', u',', 0, true);
        EXPECT_EQ(p.FieldCount(), c.fields);
        EXPECT_EQ(p.AsString(c.n, "X"), c.read ? q(c.read) : QStringLiteral("X"));
        EXPECT_EQ(byteFieldCount(q(c.line), u';'), c.fields);
        const auto b = byteField(q(c.line), u';', c.n);
        EXPECT_EQ(b.has_value(), c.read != nullptr);
        if (b && c.read) {
            EXPECT_EQ(*b, q(c.read));
        }
    }
}

TEST(SepParser, DefValueAndTrimFlag)
{
    tcsvParser p(u"a;b", u';', u',', 0, true);
    EXPECT_EQ(p.AsString(-1, "X"), QString()) << "DefValue is empty right after creation";
    p.DefValue = "  wartość  ";
    EXPECT_EQ(p.AsString(-1), "wartość");
    EXPECT_EQ(p.AsString(7, "  dom  "), "dom") << "the default is trimmed too";

    const tcsvParser raw(u"  a  ;b", u';', u',', 0, false);
    EXPECT_EQ(raw.AsString(1), "  a  ");
}

TEST(SepParser, SeparatorOutsideTheListSplitsNothing)
{
    Workspace ws;
    ws.setChoice(Setting::Separator, 7); // outside the list: no item
    EXPECT_EQ(SeparatorChar(ws), QChar(0));
    const tcsvParser p(u"a;b", SeparatorChar(ws), u',', 0, true);
    EXPECT_EQ(p.FieldCount(), 1);
    EXPECT_EQ(p.AsString(1), "a;b");

    const std::pair<int, QChar> seps[] = {{0, QChar(9)}, {1, u'|'}, {2, u';'}, {3, u','}};
    for (const auto& [index, ch] : seps) {
        ws.setChoice(Setting::Separator, index);
        EXPECT_EQ(SeparatorChar(ws), ch);
    }
    ws.setChoice(Setting::DecimalSign, 1);
    EXPECT_EQ(DecimalChar(ws), u'.');
    ws.setChoice(Setting::DecimalSign, 0);
    EXPECT_EQ(DecimalChar(ws), u',');
    ws.setChoice(Setting::DateFormat, 3);
    EXPECT_EQ(DateFormatType(ws), 3);
}

TEST(SepParser, AsFloatAndAsInteger)
{
    struct FloatCase
    {
        const char* text;
        QChar decimal;
        const char* value; // nullptr: the default
    };
    const FloatCase floats[] = {
        {"1 234,56", u',', "1234.56"}, {"1.234,56", u',', "1234.56"}, {"-12,5 zł", u',', "-12.50"},
        {"1,2,3", u',', nullptr},      {"(15,00)", u',', "15.00"},    {"1.5", u',', nullptr},
        {"1.5", u'.', "1.50"},         {"1,234.56", u'.', "1234.56"}, {"abc", u',', nullptr},
        {"12-", u',', nullptr},        {"+7", u',', "7.00"},          {",5", u',', "0.50"},
        {"-", u',', nullptr},          {"", u',', nullptr},           {"\"2,50\"", u',', "2.50"},
        {"14 749,555", u',', "14749.56"},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        const tcsvParser p(q(c.text) + ";x", u';', c.decimal, 0, true);
        EXPECT_EQ(amountText(p.AsFloat(1, Amount::fromCents(-9900))), c.value ? c.value : "-99.00");
    }

    struct IntCase
    {
        const char* text;
        int value;
    };
    const IntCase ints[] = {{"12", 12},          {"-12", -12},          {"12.0", -1}, {"abc", -1},
                            {"2147483647", INT32_MAX}, {"2147483648", -1}, {"-2147483648", INT32_MIN},
                            {"", -1},            {"1 2", -1}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        const tcsvParser p(q(c.text) + ";x", u';', u',', 0, true);
        EXPECT_EQ(p.AsInteger(1, -1), c.value);
    }
}

// An amount is read when nothing but what amounts are written with (blanks, grouping, a sign,
// parentheses, a currency word) had to be dropped; more decimal places are rounded and said so;
// anything else is no amount, never a number made of what was left.
TEST(SepParser, AmountReadingTellsCleanRoundedAndUnreadable)
{
    using R = sep::AmountReading;
    struct Case
    {
        const char* text;
        QChar decimal;
        R reading;
        const char* value; // when readable
    };
    const Case cases[] = {
        {"1234,56", u',', R::Clean, "1234.56"},
        {"1 234,56", u',', R::Clean, "1234.56"},
        {"1\u00a0234,56", u',', R::Clean, "1234.56"}, // a spreadsheet's no-break space
        {"1.234,56", u',', R::Clean, "1234.56"},
        {"1.234.567,00", u',', R::Clean, "1234567.00"},
        {"-12,5 zł", u',', R::Clean, "-12.50"},
        {"12,50 ZŁ", u',', R::Clean, "12.50"},
        {"12,50 zl", u',', R::Clean, "12.50"},
        {"12,50 PLN", u',', R::Clean, "12.50"},
        {"EUR 1 200,00", u',', R::Clean, "1200.00"},
        {"(15,00)", u',', R::Clean, "15.00"},
        {"+7", u',', R::Clean, "7.00"},
        {"1,234.56", u'.', R::Clean, "1234.56"},
        {"999 999 999 999 999,99", u',', R::Clean, "999999999999999.99"},
        {"1234567890123456,78", u',', R::Clean, "1234567890123456.78"},
        {"14 749,555", u',', R::Rounded, "14749.56"},
        {"-0,125 zł", u',', R::Rounded, "-0.13"},
        {"3392.40", u',', R::Unreadable, nullptr}, // a decimal point under the decimal comma
        {"1.5", u',', R::Unreadable, nullptr},
        {"1.2345,00", u',', R::Unreadable, nullptr}, // four digits after a grouping sign
        {".234,00", u',', R::Unreadable, nullptr},   // a group with no digits before it
        {"1e5", u',', R::Unreadable, nullptr},
        {"1,4E4", u',', R::Unreadable, nullptr},
        {"NaN", u',', R::Unreadable, nullptr},
        {"12,50 zł.", u',', R::Unreadable, nullptr},
        {"12,50 Eur", u',', R::Unreadable, nullptr},
        {"1+2", u',', R::Unreadable, nullptr},
        {"5 $", u',', R::Unreadable, nullptr},
        {"abc", u',', R::Unreadable, nullptr},
        {"1,2,3", u',', R::Unreadable, nullptr},
        {"12,50-", u',', R::Unreadable, nullptr},
        {"zł", u',', R::Unreadable, nullptr},
        {"12345678901234567,00", u',', R::Unreadable, nullptr}, // more than the file's 18 digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = q(c.text);
        std::string scratch;
        Amount wide = Amount::fromCents(-1);
        EXPECT_EQ(sep::readAmount(sep::u16(text), c.decimal.unicode(), wide, scratch), c.reading);
        const QByteArray bytes = cp1250::encode(text);
        Amount narrow = Amount::fromCents(-1);
        EXPECT_EQ(sep::readAmount(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                  static_cast<char>(c.decimal.unicode()), narrow, scratch),
                  c.reading);
        if (c.value) {
            EXPECT_EQ(amountText(wide), c.value);
            EXPECT_EQ(amountText(narrow), c.value);
        } else {
            EXPECT_EQ(wide.cents(), -1);
            EXPECT_EQ(narrow.cents(), -1);
        }
    }
}

TEST(SepParser, AsDate)
{
    struct Case
    {
        const char* text;
        int type;
        QDate date;        // null: the zero date
        const char* error; // message prefix, or nullptr
    };
    const Case cases[] = {
        {"31-12-2016", 0, QDate(2016, 12, 31), nullptr},
        {"31.12.2016", 0, QDate(2016, 12, 31), nullptr},
        {"2016-12-31", 0, {}, "Błąd określenia ROKU wg(2016-12-31)"},
        {"31-02-2016", 0, {}, "Błąd określenia DATY wg(31-02-2016)"},
        {"", 0, {}, nullptr},
        {"   ", 0, {}, "Błąd określenia ROKU wg()"},
        {"2016-12-31 23:59", 1, QDate(2016, 12, 31), nullptr},
        {"2016-13-01", 1, {}, "Błąd określenia DATY wg(2016-13-01)"},
        {"2016-xx-01", 1, {}, "Błąd określenia MIESIĄCA wg(2016-xx-01)"},
        {"2016-12-xx", 1, {}, "Błąd określenia DNIA wg(2016-12-xx)"},
        {"31122016", 2, QDate(2016, 12, 31), nullptr},
        {"20161231", 3, QDate(2016, 12, 31), nullptr},
        {"2016121", 3, QDate(2016, 12, 1), nullptr}, // a range past the end is cut
        {"31--1-2016", 0, {}, "Błąd określenia DATY wg(31--1-2016)"}, // a signed month passes the number test
        {"ú", 0, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const tcsvParser p(q(c.text) + ";x", u';', u',', c.type, true);
        if (c.error) {
            try {
                (void)p.AsDate(1);
                ADD_FAILURE() << "no error";
            } catch (const TabuloError& e) {
                EXPECT_EQ(e.message(), q(c.error));
            }
            continue;
        }
        const DateValue d = p.AsDate(1);
        if (c.date.isNull()) {
            EXPECT_EQ(d, sep::kZeroDate);
        }
        else
            EXPECT_EQ(qdateFromDateValue(d), c.date);
    }
    const tcsvParser missing(u"a", u';', u',', 0, true);
    EXPECT_EQ(missing.AsDate(4), sep::kZeroDate);
}

TEST(SepParser, SetDateFormatIgnoresTypesOutsideTheList)
{
    tcsvParser p(u"2016-12-31", u';', u',', 1, true);
    p.SetDateFormat(9);
    EXPECT_EQ(p.DateFormat, 1);
    EXPECT_EQ(qdateFromDateValue(p.AsDate(1)), QDate(2016, 12, 31));
    p.SetDateFormat(3);
    EXPECT_EQ(p.YearPos, 1);
    EXPECT_EQ(p.MonthPos, 5);
    EXPECT_EQ(p.DayPos, 7);
}
