/*
 * Parses the small language of the mapping rows, default-value templates and @IF conditions, into
 * objects that the templates in the header evaluate against one line. Parsing happens in the
 * constructors, which record a syntax error as a flag instead of throwing. The two functions at
 * the end parse their text anew on each call, read fields through an adapter over the parser, and
 * leave their results in DefValue and the RowState.
 */
#include "expressions.h"

#include "core/codepage.h"

namespace tabulo {

int PierwszaLiczba(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !(text[i] >= u'0' && text[i] <= u'9'))
        ++i;
    qint64 v = 0;
    qsizetype digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
        v = v * 10 + (text[i].unicode() - u'0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the run is:
        // "2147483648" gives -1. A minus sign is skipped like other text, so "-5" gives 5.
        if (v > INT32_MAX)
            return -1;
    }
    return digits == 0 ? -1 : static_cast<int>(v);
}

QString trimControl(const QString& text)
{
    const auto v = sep::trim(sep::u16(text));
    // Trimming only cuts the ends, so an equal length means nothing was cut and the shared string
    // is returned without a new copy.
    return v.size() == static_cast<std::size_t>(text.size()) ? text : sep::toQString(v);
}

MatchText::MatchText(const QString& text) : m_text(text)
{
    m_bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const char b = cp1250::encodeChar(c.unicode());
        // A '?' that was not one in the text stands for a character without a place in the code
        // page. Without the flag such a text would equal a line holding a real '?'.
        if (b == '?' && c != u'?')
            m_bytesExact = false;
        m_bytes.push_back(b);
    }
}

// Only a pointer to the grid is kept, and #(@n:T) reads it at evaluation, so the grid must outlive
// this object.
DefaultExpr::DefaultExpr(const QString& source, const StringGrid& substitutions) : m_subst(&substitutions)
{
    // Positions in a template are 8-bit: a default value holds at most 255 characters, and
    // what lies beyond is not read (it would cost its square in the parsing below).
    QString rest = trimControl(source).left(255);
    while (true) {
        const qsizetype open = rest.indexOf(QLatin1String("#("));
        if (open < 0) {
            if (!rest.isEmpty())
                m_parts.push_back(Part{Kind::Literal, rest, 0, {}, false});
            break;
        }
        const qsizetype close = rest.indexOf(u')', open);
        if (close < 0) {
            m_error = true;
            m_parts.clear();
            return;
        }
        const qsizetype at = rest.indexOf(u'@', open);
        const qsizetype colon = rest.indexOf(u':', open);
        // A mark beyond the ')' belongs to later text: in "#(3) a@b" the '@' is at 6 and the ')'
        // at 3, so this is substitution 3.
        const bool isField = at >= 0 && at < close;
        const bool hasMode = colon >= 0 && colon < close;
        if (open > 0)
            m_parts.push_back(Part{Kind::Literal, rest.left(open), 0, {}, false});
        // Numbers of a template are held in 8 bits: no digit (-1) becomes 255.
        const int n = static_cast<std::uint8_t>(PierwszaLiczba(QStringView(rest).mid(open + 2, 10)));
        const QChar mode = hasMode && colon + 1 < rest.size() ? rest.at(colon + 1) : QChar();
        if (!isField) {
            // Looked up now, not per line, so the expression can stay constant; later changes of
            // the grid are not seen.
            m_parts.push_back(Part{Kind::Literal, substitution(n), 0, {}, false});
        } else if (hasMode && mode == u'T') {
            m_parts.push_back(Part{Kind::FieldTable, {}, n, {}, false});
            m_constant = false;
        } else if (hasMode && mode == u'[') {
            // The list runs from after '[' to the character before the ')' (the closing ']').
            const qsizetype from = colon + 2;
            QString list = rest.mid(from, std::max<qsizetype>(0, close - 1 - from));
            Part p{Kind::FieldList, {}, n, {}, false};
            // "A=1|B=2|x" gives the pairs A/1 and B/2, then "x", having no '=', becomes the value
            // for no match.
            while (true) {
                const qsizetype eq = list.indexOf(u'=');
                if (eq < 0) {
                    p.literal = list;
                    p.hasTail = true;
                    break;
                }
                const qsizetype bar = list.indexOf(u'|');
                const qsizetype end = bar < 0 ? list.size() : bar;
                p.items.emplace_back(list.left(eq), list.mid(eq + 1, std::max<qsizetype>(0, end - eq - 1)));
                if (bar < 0)
                    break;
                list.remove(0, bar + 1);
                if (list.isEmpty())
                    break;
            }
            m_parts.push_back(std::move(p));
            m_constant = false;
        } else {
            // Plain field reference; a mode other than T or [ reads the field as it is.
            m_parts.push_back(Part{Kind::Field, {}, n, {}, false});
            m_constant = false;
        }
        rest.remove(0, close + 1);
    }
    if (m_constant) {
        QString r;
        for (const Part& p : m_parts)
            r += p.literal;
        m_constantValue = trimControl(r);
    }
}

QString DefaultExpr::substitution(int row) const
{
    // Row 0 is not served: with 5 rows, numbers 1 to 4 give a text and others an empty one.
    if (!m_subst || row < 1 || row > m_subst->rowCount() - 1)
        return {};
    return m_subst->cell(1, row);
}

ConditionExpr::ConditionExpr(const QString& source)
{
    const QString text = trimControl(source);
    if (text.isEmpty())
        return;
    m_empty = false;
    m_negated = text.contains(QLatin1String("@IFN("));
    m_field = PierwszaLiczba(text);
    // Set ahead so that each early return below reports a syntax error; only reaching the end
    // clears it.
    m_error = true;
    if (m_field == -1)
        return;
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return;
    const QString rest = text.mid(bar + 1);
    const qsizetype bar2 = rest.indexOf(u'|');
    if (bar2 >= 0) {
        const QString after = rest.mid(bar2 + 1);
        const qsizetype paren = after.indexOf(u')');
        if (paren < 0)
            return;
        // The value runs to the second bar and may hold a ')': "@IF(2|a)|ABORT)" compares field 2
        // with "a)". An unknown action word leaves None, which is no syntax error.
        m_compared = MatchText(rest.left(bar2));
        const QString word = after.left(paren);
        if (word == u"ABORT")
            m_action = Action::Abort;
        else if (word == u"IGNORE")
            m_action = Action::Ignore;
        else if (word == u"DEF")
            m_action = Action::Def;
    } else {
        const qsizetype paren = rest.indexOf(u')');
        if (paren < 0)
            return;
        m_compared = MatchText(rest.left(paren));
    }
    m_error = false;
}

namespace {

// RozwinDomyslna and SprawdzWarunek read the line through a tcsvParser.
struct ParserSource
{
    tcsvParser& parser;
    QString fieldString(int n) const { return trimControl(parser.AsString(n)); }
    bool fieldEquals(int n, const MatchText& m) const { return fieldString(n) == m.text(); }
    void setDefValue(const QString& v) { parser.DefValue = v; }
};

} // namespace

bool RozwinDomyslna(const QString& text, RowState& state)
{
    ParserSource src{state.parser};
    return DefaultExpr(text, state.substitutions).evaluate(src, state.PominPole);
}

bool SprawdzWarunek(const QString& text, RowState& state)
{
    ParserSource src{state.parser};
    const ConditionExpr cond(text);
    if (cond.isEmpty())
        return true;
    if (cond.syntaxError())
        return false;
    if (cond.action() == ConditionExpr::Action::Def) {
        // The default text is parsed only for DEF; the other actions never touch it.
        const DefaultExpr def(state.defaultText, state.substitutions);
        return cond.evaluate(src, def, state.position, state.PrzerwijWiersz, state.PominPole);
    }
    return cond.evaluate(src, DefaultExpr(), state.position, state.PrzerwijWiersz, state.PominPole);
}

} // namespace tabulo
