// Default-value templates and conditions, on the worked example's line and substitution table.
#include "core/stringgrid.h"
#include "fixture.h"
#include "import/expressions.h"
#include "import/mappingtables.h"
#include "import/sepparser2.h"
#include "utf8.h"

#include <gtest/gtest.h>

using namespace tabulo;

namespace {

class Expressions : public ::testing::Test
{
protected:
    Expressions() : subst(41, 2, 1)
    {
        setSubstitutionDefaults(subst);
        subst.setCell(1, 1, "brak danych");
        subst.setCell(1, 2, "KOREKTA");
        subst.setCell(1, 3, "(brak NIP)");
    }
    // The line of the worked example: 1; ABC Sp. z o.o.; Warszawa; (empty); PL; 2 (plus a field 7 "a").
    tcsvParser parser{u"1;ABC Sp. z o.o.;Warszawa;;PL;2;a", u';', u',', 0, true};
    StringGrid subst;
};

} // namespace

TEST(PierwszaLiczba, Cases)
{
    const std::pair<const char*, int> cases[] = {
        {"@IF(12|x)", 12}, {"abc", -1}, {"", -1}, {"x7y8", 7}, {"007", 7}, {"99999999999", -1}, {"2147483647", INT32_MAX},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(PierwszaLiczba(q(text)), value) << text;
}

TEST_F(Expressions, RozwinDomyslna)
{
    struct Case
    {
        const char* text;
        const char* value; // the DefValue, or nullptr when PominPole is set
    };
    const Case cases[] = {
        {"Adres #(@3), kraj #(@5)", "Adres Warszawa, kraj PL"},
        {"#(3)", "(brak NIP)"},
        {"#(@6:T)", "KOREKTA"},
        {"#(@5:[PL=Polska|DE=Niemcy|inny])", "Polska"},
        {"#(@5:[DE=Niemcy|inny])", "inny"},
        {"#(@5:[DE=Niemcy])", nullptr},
        {"#(@4)", nullptr},
        {"   ", nullptr},
        {"", nullptr},
        {"przed #(0) po", "przed  po"},
        {"x#(41)y", "xy"},
        {"x#(abc)y", "xy"},           // no digit: row 255, which does not exist
        {"#(1)-#(2)", "brak danych-KOREKTA"},
        {"#(@7:[A=1|b=2])", nullptr}, // keys are case-sensitive
        {"#(@7:[ a=1])", nullptr},    // keys keep their blanks
        {"#(@7:[a=1])", "1"},
        {"#(259)", "(brak NIP)"},     // numbers are 8-bit: 259 is row 3
        {"#(@259)", "Warszawa"},      // and field 259 is field 3
        {"#(@1:T)", "brak danych"},
        {"#(@99)", nullptr},
        {"#(@5:)", "PL"},             // a mode other than T or [ reads the field
        {"#(3:T)", "(brak NIP)"},     // ':' without '@' is ignored
        {"  Stała wartość  ", "Stała wartość"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        parser.DefValue = "poprzednia";
        RowState st{parser, subst};
        EXPECT_TRUE(RozwinDomyslna(q(c.text), st));
        if (c.value) {
            EXPECT_FALSE(st.PominPole);
            EXPECT_EQ(parser.DefValue, q(c.value));
        } else {
            EXPECT_TRUE(st.PominPole);
            EXPECT_EQ(parser.DefValue, "poprzednia") << "an empty result leaves DefValue alone";
        }
    }
}

TEST_F(Expressions, RozwinDomyslnaSyntaxErrorChangesNothing)
{
    parser.DefValue = "poprzednia";
    RowState st{parser, subst};
    EXPECT_FALSE(RozwinDomyslna(q("Nr #(@1"), st));
    EXPECT_FALSE(RozwinDomyslna(q("#(1) i #(2"), st));
    EXPECT_FALSE(st.PominPole);
    EXPECT_EQ(parser.DefValue, "poprzednia");
}

// A default value holds at most 255 characters; what lies beyond is not read, so even a
// megabyte of references costs no more than its first 255 characters.
TEST_F(Expressions, RozwinDomyslnaReadsAt255Characters)
{
    const struct
    {
        QString text;
        QString value;
    } cases[] = {
        {QString(300, u'x'), QString(255, u'x')},
        {QString(250, u'x') + QStringLiteral("#(@3)"), QString(250, u'x') + QStringLiteral("Warszawa")},
        {QString(251, u'x') + QStringLiteral("#(@3)"), QString()}, // the reference is cut: a syntax error
        {QStringLiteral("#(@5:[PL=Polska|").repeated(70000), QString()},
        {QStringLiteral("#(@3)").repeated(200000), QStringLiteral("Warszawa").repeated(51)},
    };
    for (const auto& c : cases) {
        parser.DefValue = "poprzednia";
        RowState st{parser, subst};
        const bool ok = RozwinDomyslna(c.text, st);
        EXPECT_EQ(ok, !c.value.isEmpty()) << c.text.left(40).toStdString();
        if (ok) {
            EXPECT_EQ(parser.DefValue, c.value);
        }
    }
}

TEST_F(Expressions, SprawdzWarunek)
{
    enum Effect { None, Abort, Ignore, Def };
    struct Case
    {
        const char* condition;
        const char* defaultText;
        bool ok;
        Effect effect;
    };
    const Case cases[] = {
        {"", "", true, None},
        {"   ", "", true, None},
        {"@IF(4||ABORT)", "", true, Abort},
        {"@IFN(5|PL|IGNORE)", "", true, None},
        {"@IFN(5|DE|IGNORE)", "", true, Ignore},
        {"@IF(5|PL|DEF)", "zastępcza", true, Def},
        {"@IF(5|PL)", "", true, None},
        {"@IF(5|DE|ABORT)", "", true, None},
        {"@IF(x|PL)", "", false, None},
        {"@IF(5PL)", "", false, None},
        {"@IF(5|PL", "", false, None},
        {"@IF(5|PL|ABORT", "", false, None},
        {"@ifn(7|a|IGNORE)", "", true, Ignore},  // lower case is not negated
        {"@IF(7|a| IGNORE)", "", true, None},    // the action word keeps its blank
        {"7|a|IGNORE)", "", true, Ignore},       // no @IF( needed
        {"@IF(7|a|ABORT) śmieci", "", true, Abort},
        {"@IF(3| Warszawa|ABORT)", "", true, None}, // the compared value keeps its blank
        {"@IF(99||ABORT)", "", true, Abort},     // a missing field reads as empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        parser.DefValue.clear();
        RowState st{parser, subst};
        st.position = 5;
        st.defaultText = q(c.defaultText);
        EXPECT_EQ(SprawdzWarunek(q(c.condition), st), c.ok);
        EXPECT_EQ(st.PrzerwijWiersz, c.effect == Abort);
        EXPECT_EQ(st.PominPole, c.effect == Ignore);
        EXPECT_EQ(st.position, c.effect == Def ? -1 : 5);
        if (c.effect == Def) {
            EXPECT_EQ(parser.DefValue, q(c.defaultText));
        }
    }
}

TEST_F(Expressions, DefActionWithEmptyOrFaultyDefault)
{
    {
        RowState st{parser, subst};
        st.position = 7;
        st.defaultText = "";
        EXPECT_TRUE(SprawdzWarunek(q("@IF(7|a|DEF)"), st));
        EXPECT_TRUE(st.PominPole);
        EXPECT_EQ(st.position, -1);
    }
    {
        RowState st{parser, subst};
        st.position = 7;
        st.defaultText = "#(@1";
        EXPECT_TRUE(SprawdzWarunek(q("@IF(7|a|DEF)"), st)) << "the condition itself is sound";
        EXPECT_FALSE(st.PominPole);
        EXPECT_EQ(st.position, 7) << "a faulty default leaves the position";
    }
}
