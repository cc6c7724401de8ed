#pragma once

#include "core/stringgrid.h"
#include "sepparser2.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabulo {

/// The integer formed by the first run of decimal digits in text; -1 when there is none or it does
/// not fit into 32 bits.
[[nodiscard]] int PierwszaLiczba(QStringView text);

/// Removes characters with codes 0 to 32 at both ends.
[[nodiscard]] QString trimControl(const QString& text);

/// A text compared with field values, kept also as Windows-1250 bytes for lines held as bytes.
class MatchText
{
public:
    MatchText() = default;
    explicit MatchText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] bool equals(std::u16string_view v) const
    {
        return v == sep::u16(m_text);
    }
    /// A text with a character that Windows-1250 lacks equals no line of that code page.
    [[nodiscard]] bool equals(std::string_view v) const { return m_bytesExact && v == m_bytes; }

private:
    QString m_text;
    std::string m_bytes;
    bool m_bytesExact = true;
};

/// A default-value text ("wartość domyślna") read once, then evaluated per line: plain text mixed
/// with #(n), #(@n), #(@n:T) and #(@n:[key=value|...|other]). Numbers in it are 8-bit.
///
/// Source is what the line offers: fieldString(n) (the trimmed text of field n, empty when none)
/// and setDefValue(text).
class DefaultExpr
{
public:
    DefaultExpr() = default;
    DefaultExpr(const QString& text, const StringGrid& substitutions);

    /// A #( without a ')' after it.
    [[nodiscard]] bool syntaxError() const { return m_error; }

    /// RozwinDomyslna on one line: false for a syntax error (nothing changed); otherwise either
    /// the source's DefValue gets a non-empty text or pominPole is set.
    template <class Source>
    bool evaluate(Source& src, bool& pominPole) const;

private:
    enum class Kind { Literal, Field, FieldTable, FieldList };
    struct Part
    {
        Kind kind = Kind::Literal;
        QString literal; // Literal text; for FieldList the value when no key matches (if hasTail)
        int field = 0;
        std::vector<std::pair<QString, QString>> items;
        bool hasTail = false;
    };
    [[nodiscard]] QString substitution(int row) const;

    std::vector<Part> m_parts;
    const StringGrid* m_subst = nullptr;
    bool m_error = false;
    bool m_constant = true;
    QString m_constantValue;
};

/// A condition ("warunek IF") read once: @IF(n|value|ACTION), @IFN(...), or the forms without an
/// action. Source also offers fieldEquals(n, MatchText) on the trimmed text of field n.
class ConditionExpr
{
public:
    enum class Action { None, Abort, Ignore, Def };

    ConditionExpr() = default;
    explicit ConditionExpr(const QString& text);

    /// No condition at all (an empty or blank cell).
    [[nodiscard]] bool isEmpty() const { return m_empty; }
    [[nodiscard]] bool syntaxError() const { return m_error; }
    [[nodiscard]] int field() const { return m_field; }
    [[nodiscard]] bool negated() const { return m_negated; }
    [[nodiscard]] const MatchText& compared() const { return m_compared; }
    [[nodiscard]] Action action() const { return m_action; }

    /// SprawdzWarunek on one line: false for a syntax error; when the condition holds, its action
    /// sets przerwijWiersz (ABORT), pominPole (IGNORE) or evaluates def and sets position to -1 (DEF).
    template <class Source>
    bool evaluate(Source& src, const DefaultExpr& def, int& position, bool& przerwijWiersz, bool& pominPole) const;

private:
    MatchText m_compared;
    int m_field = 0;
    Action m_action = Action::None;
    bool m_negated = false;
    bool m_empty = true;
    bool m_error = false;
};

/// The state of one mapping row being filled, as the row filling hands it to the expressions.
struct RowState
{
    RowState(tcsvParser& p, const StringGrid& s) : parser(p), substitutions(s) {}
    tcsvParser& parser;
    const StringGrid& substitutions;
    bool PrzerwijWiersz = false;
    bool PominPole = false;
    int position = 0;
    QString defaultText; ///< the row's "wartość domyślna", used by the action DEF
};

/// Expands a default-value text into the parser's DefValue; false for a syntax error.
bool RozwinDomyslna(const QString& text, RowState& state);
/// Checks a condition and carries out its action; false for a syntax error.
bool SprawdzWarunek(const QString& text, RowState& state);

// ---- evaluation ----

template <class Source>
bool DefaultExpr::evaluate(Source& src, bool& pominPole) const
{
    if (m_error)
        return false;
    if (m_constant) {
        if (m_constantValue.isEmpty())
            pominPole = true;
        else
            src.setDefValue(m_constantValue);
        return true;
    }
    QString r;
    for (const Part& p : m_parts) {
        switch (p.kind) {
        case Kind::Literal:
            r += p.literal;
            break;
        case Kind::Field:
            r += src.fieldString(p.field);
            break;
        case Kind::FieldTable:
            r += substitution(static_cast<std::uint8_t>(PierwszaLiczba(src.fieldString(p.field))));
            break;
        case Kind::FieldList: {
            const QString v = src.fieldString(p.field);
            bool matched = false;
            for (const auto& [key, value] : p.items)
                if (key == v) {
                    r += value;
                    matched = true;
                    break;
                }
            if (!matched && p.hasTail)
                r += p.literal;
            break;
        }
        }
    }
    r = trimControl(r);
    if (r.isEmpty())
        pominPole = true;
    else
        src.setDefValue(r);
    return true;
}

template <class Source>
bool ConditionExpr::evaluate(Source& src, const DefaultExpr& def, int& position, bool& przerwijWiersz,
                             bool& pominPole) const
{
    if (m_empty)
        return true;
    if (m_error)
        return false;
    const bool holds = src.fieldEquals(m_field, m_compared) != m_negated;
    if (!holds)
        return true;
    switch (m_action) {
    case Action::Abort:
        przerwijWiersz = true;
        break;
    case Action::Ignore:
        pominPole = true;
        break;
    case Action::Def:
        if (def.evaluate(src, pominPole))
            position = -1;
        break;
    case Action::None:
        break;
    }
    return true;
}

} // namespace tabulo
