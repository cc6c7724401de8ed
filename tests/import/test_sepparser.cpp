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
    ws.setItemIndex("cb_separator", 7); // outside the list: no item
    EXPECT_EQ(SeparatorChar(ws), QChar(0));
    const tcsvParser p(u"a;b", SeparatorChar(ws), u',', 0, true);
    EXPECT_EQ(p.FieldCount(), 1);
    EXPECT_EQ(p.AsString(1), "a;b");

    const std::pair<int, QChar> seps[] = {{0, QChar(9)}, {1, u'|'}, {2, u';'}, {3, u','}};
    for (const auto& [index, ch] : seps) {
        ws.setItemIndex("cb_separator", index);
        EXPECT_EQ(SeparatorChar(ws), ch);
    }
    ws.setItemIndex("cb_koma", 1);
    EXPECT_EQ(DecimalChar(ws), u'.');
    ws.setItemIndex("cb_koma", 0);
    EXPECT_EQ(DecimalChar(ws), u',');
    ws.setItemIndex("cb_data", 3);
    EXPECT_EQ(DateFormatType(ws), 3);
}

TEST(SepParser, AsFloatAndAsInteger)
{
    struct FloatCase
    {
        const char* text;
        QChar decimal;
        std::optional<double> value; // nullopt: the default
    };
    const FloatCase floats[] = {
        {"1 234,56", u',', 1234.56}, {"1.234,56", u',', 1234.56}, {"-12,5 zł", u',', -12.5},
        {"1,2,3", u',', std::nullopt}, {"(15,00)", u',', 15.0},   {"1.5", u',', 15.0},
        {"1.5", u'.', 1.5},            {"1,234.56", u'.', 1234.56}, {"abc", u',', std::nullopt},
        {"12-", u',', std::nullopt},   {"+7", u',', 7.0},           {",5", u',', 0.5},
        {"-", u',', std::nullopt},     {"", u',', std::nullopt},    {"\"2,50\"", u',', 2.5},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        const tcsvParser p(q(c.text) + ";x", u';', c.decimal, 0, true);
        EXPECT_DOUBLE_EQ(p.AsFloat(1, -99.0), c.value.value_or(-99.0));
        const QByteArray bytes = cp1250::encode(q(c.text));
        std::string scratch;
        double d = -99.0;
        const bool ok = sep::toFloat(sep::dequote(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                                  scratch),
                                     static_cast<char>(c.decimal.unicode()), d, scratch);
        EXPECT_EQ(ok, c.value.has_value());
        if (ok && c.value) {
            EXPECT_DOUBLE_EQ(d, *c.value);
        }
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

// What the amount reading drops is told apart from what it keeps: the values stay those of the
// plain reading, but a text that lost more than blanks, grouping, a sign, parentheses or a currency
// word, or could not be read at all, is said to be so.
TEST(SepParser, AmountReadingTellsWhatItDropped)
{
    using R = sep::AmountReading;
    struct Case
    {
        const char* text;
        QChar decimal;
        R reading;
        double value; // when readable
    };
    const Case cases[] = {
        {"1234,56", u',', R::Clean, 1234.56},
        {"1 234,56", u',', R::Clean, 1234.56},
        {"1\u00a0234,56", u',', R::Clean, 1234.56}, // a spreadsheet's no-break space
        {"1.234,56", u',', R::Clean, 1234.56},
        {"1.234.567,00", u',', R::Clean, 1234567.0},
        {"-12,5 zł", u',', R::Clean, -12.5},
        {"12,50 ZŁ", u',', R::Clean, 12.5},
        {"12,50 zl", u',', R::Clean, 12.5},
        {"12,50 PLN", u',', R::Clean, 12.5},
        {"EUR 1 200,00", u',', R::Clean, 1200.0},
        {"(15,00)", u',', R::Clean, 15.0},
        {"+7", u',', R::Clean, 7.0},
        {"1,234.56", u'.', R::Clean, 1234.56},
        {"3392.40", u',', R::Dropped, 339240.0}, // a decimal point under the decimal comma
        {"1.5", u',', R::Dropped, 15.0},
        {"1.2345,00", u',', R::Dropped, 12345.0}, // four digits after a grouping sign
        {".234,00", u',', R::Dropped, 234.0},     // a group with no digits before it
        {"1e5", u',', R::Dropped, 15.0},
        {"12,50 zł.", u',', R::Dropped, 12.5},
        {"12,50 Eur", u',', R::Dropped, 12.5},
        {"1+2", u',', R::Dropped, 12.0},
        {"5 $", u',', R::Dropped, 5.0},
        {"abc", u',', R::Unreadable, 0},
        {"1,2,3", u',', R::Unreadable, 0},
        {"12,50-", u',', R::Unreadable, 0},
        {"zł", u',', R::Unreadable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = q(c.text);
        std::string scratch;
        double wide = -99.0;
        EXPECT_EQ(sep::readAmount(sep::u16(text), c.decimal.unicode(), wide, scratch), c.reading);
        const QByteArray bytes = cp1250::encode(text);
        double narrow = -99.0;
        EXPECT_EQ(sep::readAmount(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                  static_cast<char>(c.decimal.unicode()), narrow, scratch),
                  c.reading);
        if (c.reading != R::Unreadable) {
            EXPECT_DOUBLE_EQ(wide, c.value);
            EXPECT_DOUBLE_EQ(narrow, c.value);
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
