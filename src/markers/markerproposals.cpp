/*
 * Proposes account markers for a chart of accounts by weighing the account's name, its number, its
 * balance and the accounts around it. The dictionaries of markers are built once from the schema
 * and shared by the two entry points at the end, proposeMarkers and markerDocumentation. Proposer
 * first links accounts to their parents, then gives each unconfirmed account a proposal from its
 * own evidence. Later passes move markers down from parents, up from analytic accounts and across
 * from assets to the contra-accounts that reduce them. Confirmed decisions are settled first and
 * the later passes leave them alone, so the order of the passes matters.
 */
#include "markerproposals.h"

#include "markerrules.h"
#include "schema/pdschemafacts.h"

#include "core/documentstructure.h"
#include "core/error.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

namespace tabulo::markers {

using schema::SchemaFacts;
using schema::SchemaValue;
using schema::schemaFacts;
using rules::Contra;

namespace {

const QString kInne = QStringLiteral("INNE");
const QString kSegmentSeparator = QStringLiteral(" | ");
// Counts in the total of matchName but can match nothing, so it lowers the score. Known words
// weigh 1.0 or more, so an unknown word costs as much as a moderately rare known one.
constexpr double kUnknownWordWeight = 2.0; // a word of the name the documentation never uses
constexpr double kAccepted = 0.45;         // a name match worth proposing
constexpr double kStrong = 0.7;            // a name match that outweighs the number
constexpr double kTie = 0.95;              // a second value this close makes the match ambiguous
constexpr double kInformative = 4.0;       // words that say enough: one rare word, or two common ones

// ---- the dictionary of a variant, indexed once ----

struct Value
{
    QString code;
    QString documentation;
    // Runs parallel to segmentStems: the same index is the same level of the path, 0 being the
    // top.
    QStringList segments;
    std::vector<QStringList> segmentStems;
    QSet<QString> stems;
    QString top; // the first segment, "AKTYWA"
    Contra contra = Contra::None;
    // Positions in Dictionary::values, indexed by the Contra kind; -1 where the dictionary has no
    // such value. The slot of Contra::None stays -1, since only contra values are entered.
    std::array<int, 4> siblings{-1, -1, -1, -1}; // its contra values by kind
};

// The markers of one variant. byCode, index and the siblings hold positions in values, so values
// must not be reordered or shortened once they are filled.
struct Dictionary
{
    std::vector<Value> values;
    QHash<QString, int> byCode;
    // stem -> (value, deepest segment holding it), contra values left out: they are reached
    // through the value they reduce.
    QHash<QString, std::vector<std::pair<int, int>>> index;
    // The weight of a stem by its rarity. It has the same keys as index, so a stem found there has
    // its weight here.
    QHash<QString, double> idf;
    QHash<QString, QString> taxDocumentation; // S_12_3
};

// Works in two passes: the first reads the values and remembers their documentation, the second
// ties contra values to their base and indexes the rest. The split lets a contra value stand
// before its base in the schema.
Dictionary buildDictionary(const std::vector<SchemaValue>& values, const std::vector<SchemaValue>& tax)
{
    Dictionary d;
    QHash<QString, int> byDocumentation;
    for (const SchemaValue& sv : values) {
        Value v;
        v.code = QString::fromUtf8(sv.value);
        v.documentation = sv.documentation;
        v.segments = sv.documentation.split(kSegmentSeparator);
        for (const QString& segment : v.segments) {
            // The documentation is stemmed without synonyms; the names of accounts bring theirs
            // when they are matched.
            v.segmentStems.push_back(rules::stems(segment, false));
            for (const QString& s : v.segmentStems.back())
                v.stems.insert(s);
        }
        v.top = v.segments.front().trimmed();
        // The first stem of the last segment tells the kind. A path of one segment is no contra
        // value, since nothing would be left to name the base it reduces.
        if (v.segments.size() > 1 && !v.segmentStems.back().isEmpty())
            v.contra = rules::contraOfSegment(v.segmentStems.back().front());
        d.byCode.insert(v.code, static_cast<int>(d.values.size()));
        byDocumentation.insert(v.documentation, static_cast<int>(d.values.size()));
        d.values.push_back(std::move(v));
    }
    QHash<QString, int> frequency;
    for (int i = 0; i < static_cast<int>(d.values.size()); ++i) {
        Value& v = d.values[static_cast<size_t>(i)];
        if (v.contra != Contra::None) {
            // The base is the value whose documentation is the same path without its last segment:
            // "A | B | Umorzenie" belongs to "A | B". The texts must be equal to the character;
            // without such a base the value is simply not linked.
            const qsizetype cut = v.documentation.lastIndexOf(kSegmentSeparator);
            const int base = byDocumentation.value(v.documentation.left(cut), -1);
            if (base >= 0)
                d.values[static_cast<size_t>(base)].siblings[static_cast<size_t>(v.contra)] = i;
            continue;
        }
        // Segments are visited from the top down and insert overwrites, so a stem found in
        // segments 0 and 2 is kept with 2. It also makes a stem count once per value in frequency,
        // however often the path repeats it.
        QHash<QString, int> deepest;
        for (int s = 0; s < static_cast<int>(v.segmentStems.size()); ++s)
            for (const QString& st : v.segmentStems[static_cast<size_t>(s)])
                deepest.insert(st, s);
        for (auto it = deepest.cbegin(); it != deepest.cend(); ++it) {
            d.index[it.key()].emplace_back(i, it.value());
            ++frequency[it.key()];
        }
    }
    // Contra values are counted in n although they are not indexed. A stem in 5 of 100 values
    // weighs ln(20) + 1, about 4.0; the frequency cannot exceed n, so the weight does not fall
    // below 1.0.
    const double n = static_cast<double>(d.values.size());
    for (auto it = frequency.cbegin(); it != frequency.cend(); ++it)
        d.idf.insert(it.key(), std::log(n / it.value()) + 1.0);
    for (const SchemaValue& t : tax)
        d.taxDocumentation.insert(QString::fromUtf8(t.value), t.documentation);
    return d;
}

// The first section with a row variant. The result of the search is dereferenced directly, so the
// description must contain one.
const SectionSpec& zoisSection()
{
    const DocumentSpec& doc = jpkKrPd();
    return *std::find_if(doc.sections.begin(), doc.sections.end(),
                         [](const SectionSpec& s) { return *s.rowVariant; });
}

// The dictionaries of all variants, read from the built-in schema once.
const std::array<Dictionary, 9>& dictionaries()
{
    // Built on the first call and kept for the life of the process, also when the schema facts did
    // not load: the dictionaries then stay empty, which proposeMarkers reports. Slot 0 stays empty
    // because variants count from 1.
    static const std::array<Dictionary, 9> all = [] {
        std::array<Dictionary, 9> out;
        const SchemaFacts& facts = schemaFacts(jpkKrPd());
        if (!facts.loaded)
            return out;
        for (int v = 1; v <= 8; ++v) {
            const auto& children = facts.rowChildren.value(zoisSection().rowName(v).toUtf8());
            out[static_cast<size_t>(v)] =
                buildDictionary(children.value("S_12_1").values, children.value("S_12_3").values);
        }
        return out;
    }();
    return all;
}

// ---- matching a name against the documentation ----

struct Match
{
    int value = -1;
    double score = 0;
    bool ambiguous = false;
    // An ambiguous match is turned down whatever its score: two nearly equal values give no reason
    // to prefer one.
    [[nodiscard]] bool accepted() const { return value >= 0 && !ambiguous && score >= kAccepted; }
};

// A stem of the name and its weight: 1 for the account's own words, less for the words of the
// accounts above it, which only give the context.
struct Word
{
    QString stem;
    double weight = 1.0;
};

// What the matching knows of the account beyond its words.
struct MatchContext
{
    QStringList tops;             // the parts of the statements its zespół falls under; empty: any
    std::optional<bool> debit;    // its balance is on the Winien side
    Contra wanted = Contra::None; // only values with a contra value of that kind
};

// The value whose documentation the name's words fit best. The score grows with the share of the
// name's words found (rare words weigh more, deeper levels of the path more than the top ones) and
// with the share of the deepest matched level the name covers; values that are the exception
// (related parties, over 12 months…), that go deeper than the name, that lie under another part
// of the statements than the account's zespół or on the other side of its balance weigh less.
Match matchName(const Dictionary& d, const std::vector<Word>& name, const MatchContext& context)
{
    // A stem counts once, with its greatest weight. A word of the account's own name (1.0) that
    // its parent's name repeats (0.5) stays at 1.0 and does not swell the total.
    std::vector<Word> unique;
    QSet<QString> known;
    for (const Word& w : name) {
        auto same =
            std::find_if(unique.begin(), unique.end(), [&](const Word& u) { return u.stem == w.stem; });
        if (same == unique.end()) {
            unique.push_back(w);
            known.insert(w.stem);
        } else {
            same->weight = std::max(same->weight, w.weight);
        }
    }
    // The most the name could reach, and the divisor of the score. It is 0 for a name without
    // words, but then there are no hits either and the division is not reached.
    double total = 0;
    for (const Word& w : unique)
        total += w.weight * d.idf.value(w.stem, kUnknownWordWeight);
    struct Hit
    {
        double matched = 0;
        double information = 0; // the plain weight of the words found
        int deepest = -1;
    };
    QHash<int, Hit> hits;
    for (const Word& w : unique) {
        const auto it = d.index.constFind(w.stem);
        if (it == d.index.cend())
            continue;
        const double weight = w.weight * d.idf.value(w.stem);
        for (const auto& [value, segment] : *it) {
            const Value& v = d.values[static_cast<size_t>(value)];
            // Values lacking the wanted contra value are passed over here, so a match found with a
            // wanted kind has a valid sibling. contraByName indexes with it unchecked.
            if (context.wanted != Contra::None && v.siblings[static_cast<size_t>(context.wanted)] < 0)
                continue;
            Hit& h = hits[value];
            // The depth of the segment scales the weight from just above one half up to the whole.
            // In a path of three segments a word found in the first counts 0.67, in the second
            // 0.83 and in the last 1.0.
            h.matched += weight * (0.5 + 0.5 * (segment + 1) / static_cast<double>(v.segments.size()));
            h.information += weight;
            h.deepest = std::max(h.deepest, segment);
        }
    }
    // A debit balance makes the credit side the wrong one and the reverse; without a known side
    // the text stays empty and no value is marked down.
    const QString wrongSide = !context.debit   ? QString()
                              : *context.debit ? QString::fromLatin1(rules::kCreditTop)
                                               : QString::fromLatin1(rules::kDebitTop);
    Match best;
    double second = 0;
    for (auto it = hits.cbegin(); it != hits.cend(); ++it) {
        const Value& v = d.values[static_cast<size_t>(it.key())];
        const QStringList& deepest = v.segmentStems[static_cast<size_t>(it->deepest)];
        // Looks the other way round: how many stems of the deepest matched segment the name has,
        // so that a segment saying much more than the name fits less well.
        const auto covered = std::count_if(deepest.begin(), deepest.end(),
                                           [&](const QString& s) { return known.contains(s); });
        const double precision =
            deepest.isEmpty() ? 0 : static_cast<double>(covered) / static_cast<double>(deepest.size());
        // With 0.8 of the name's weight matched and half of the segment covered this gives 0.8 *
        // (0.6 + 0.4 * 0.5) = 0.64. The factors that follow are at most 1, so the score stays
        // within 0 to 1.
        double score = it->matched / total * (0.6 + 0.4 * precision);
        // One common word ("Koszty") says little however well it fits.
        score *= std::min(1.0, it->information / kInformative);
        // Each level of the path below the deepest match costs 5 percent: two levels leave 0.9025
        // of the score.
        score *= std::pow(0.95, static_cast<double>(v.segments.size() - 1 - it->deepest));
        // The factor applies once per exception stem that the value has and the name lacks, so two
        // of them leave 0.7225. An exception the name itself mentions costs nothing.
        for (const QString& e : rules::exceptionStems())
            if (v.stems.contains(e) && !known.contains(e))
                score *= 0.85;
        // Halving means that only a score of at least 0.9 still reaches kAccepted under a foreign
        // part of the statements. The wrong side of the balance (0.6) needs 0.75, and both
        // together leave at most 0.3, which is not accepted.
        if (!context.tops.isEmpty() && !context.tops.contains(v.top))
            score *= 0.5;
        if (!wrongSide.isEmpty() && v.top == wrongSide)
            score *= 0.6;
        // The hash gives the hits in no fixed order. An equal score lands in the second branch and
        // becomes the runner-up, so a tie ends as ambiguous instead of depending on that order.
        if (score > best.score) {
            second = best.score;
            best.score = score;
            best.value = it.key();
        } else if (score > second) {
            second = score;
        }
    }
    // With a best score of 0.80 the limit is 0.76: a runner-up of 0.77 makes the match ambiguous,
    // one of 0.70 does not.
    best.ambiguous = best.value >= 0 && second >= kTie * best.score;
    return best;
}

std::vector<Word> weighted(const QStringList& stems, double weight)
{
    std::vector<Word> out;
    for (const QString& s : stems)
        out.push_back({s, weight});
    return out;
}

// ---- the accounts ----

QString firstSegment(const QString& code)
{
    // A code without a separator comes back whole. A blank ends the segment here, while cutCode
    // does not cut at one.
    const QString c = code.trimmed();
    qsizetype end = 0;
    while (end < c.size() && c[end] != u'-' && c[end] != u'.' && c[end] != u'/' && c[end] != u' ')
        ++end;
    return c.left(end);
}

bool allDigits(const QString& s)
{
    // Only the digits 0 to 9 count, not those of other scripts; an empty text is no number.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The account's number in the conventional chart: its first segment ("201" of "201-1-003"), or
// the first three digits of a longer number.
QString chartNumber(const QString& code)
{
    // "2010001" and "201-1-003" both give "201". A shorter number such as "20" and a segment with
    // letters stay as they are.
    const QString first = firstSegment(code);
    return allDigits(first) && first.size() > 3 ? first.left(3) : first;
}

// The code cut at its last "-", "." or "/"; empty for a code without one.
QString cutCode(const QString& code)
{
    // Searches from the end: "201-1-003" gives "201-1", and that in turn "201". The search stops
    // before the first character, so a leading separator does not count, and an empty code gives
    // an empty result.
    const QString c = code.trimmed();
    qsizetype cut = c.size() - 1;
    while (cut > 0 && c[cut] != u'-' && c[cut] != u'.' && c[cut] != u'/')
        --cut;
    return cut > 0 ? c.left(cut) : QString();
}

// The last segment of a value's documentation, "Usługi obce"; with the one above it when the last
// only qualifies it ("Z tytułu dostaw i usług | o okresie spłaty do 12 miesięcy").
QString leafOf(const Dictionary& d, const QString& code)
{
    const int i = d.byCode.value(code, -1);
    if (i < 0)
        return QString();
    const QStringList& segments = d.values[static_cast<size_t>(i)].segments;
    const QString last = segments.back().trimmed();
    static const QStringList qualifiers = {QStringLiteral("Od"), QStringLiteral("Dla"), QStringLiteral("W"),
                                           QStringLiteral("Jednostkom"), QStringLiteral("Pozostałym")};
    // A last segment that begins in lower case, starts with one of the listed words or is just
    // "Inne" or "Pozostałe" says little alone and gets the segment above it.
    const QString first = last.section(u' ', 0, 0);
    const bool qualifies = !last.isEmpty() && (last.front().isLower() || qualifiers.contains(first) ||
                                               last == u"Inne" || last == u"Pozostałe");
    // More than two segments are asked for so that the segment put in front is not the top of the
    // path, such as "AKTYWA".
    return qualifies && segments.size() > 2
               ? segments[segments.size() - 2].trimmed() + kSegmentSeparator + last
               : last;
}

// The short text of a tax marker's documentation, without "POZABILANSOWE" and the parenthesis.
QString taxText(const Dictionary& d, const QString& code)
{
    QStringList parts = d.taxDocumentation.value(code).split(kSegmentSeparator);
    if (parts.size() > 1 && parts.front() == u"POZABILANSOWE")
        parts.removeFirst();
    QString text = parts.join(kSegmentSeparator);
    // Cuts out the first parenthesis together with the blank before it: "Koszty (art. 1) inne"
    // becomes "Koszty inne". Without an opening one the guard paren > 0 leaves the text whole.
    const qsizetype paren = text.indexOf(QStringLiteral(" ("));
    const qsizetype close = text.indexOf(u')', paren);
    if (paren > 0 && close > paren)
        text.remove(paren, close - paren + 1);
    return text;
}

// Five items with shown = 3 give the first three and "…", which keeps the reasons short for
// accounts with many analytics.
QString listed(const QStringList& items, int shown)
{
    QStringList out = items.mid(0, shown);
    if (items.size() > shown)
        out << QStringLiteral("…");
    return out.join(QStringLiteral(", "));
}

QString contraWord(Contra c)
{
    switch (c) {
    case Contra::Depreciation:
        return QStringLiteral("umorzenie");
    case Contra::Impairment:
        return QStringLiteral("odpisy aktualizujące");
    case Contra::Deviation:
        return QStringLiteral("odchylenia");
    case Contra::None:
        break;
    }
    return QString();
}

// What the passes know of one account. The accounts refer to each other by position in m_work,
// which keeps its size and order after the constructor.
struct Work
{
    // Points into the caller's span, which has to outlive the Proposer.
    const MarkerAccount* in = nullptr;
    QString chartKey;
    QString parentCode; // the account above it, listed or not; empty for a synthetic account
    int parent = -1;    // its index when listed
    std::vector<int> children;
    int depth = 0;
    QStringList stems;
    Contra contra = Contra::None;
    bool pendingContra = false; // decided by the assets it reduces
    bool offBalance = false;
    bool taxFromName = false; // S_12_3 said by its own name
    // Fixed at the end of ownEvidence, while p.strength changes with later passes. inherit
    // compares these values so that a borrowed marker does not count as evidence of the account
    // that borrowed it. It stays 0 for a confirmed account.
    double ownStrength = 0; // of its own evidence, before inheritance
    MarkerProposal p;
};

// Serves one run: run() moves the proposals out of m_work. The decisions are held by reference and
// must live as long as the object.
class Proposer
{
public:
    // The variant indexes the dictionaries unchecked, so the caller checks its range first. When a
    // code occurs twice, m_byCode leads to the later account, though both get a proposal.
    Proposer(std::span<const MarkerAccount> accounts, int variant,
             const QHash<QString, MarkerDecision>& decisions)
        : m_d(dictionaries()[static_cast<size_t>(variant)]), m_variant(variant), m_decisions(decisions)
    {
        m_work.resize(accounts.size());
        for (size_t i = 0; i < accounts.size(); ++i) {
            Work& w = m_work[i];
            w.in = &accounts[i];
            w.p.account = accounts[i].code.trimmed();
            m_byCode.insert(w.p.account, static_cast<int>(i));
        }
    }

    std::vector<MarkerProposal> run()
    {
        // The parents and depths come first, since the other passes read them, and keepConfirmed
        // relies on the S_3 that link() has set.
        link();
        for (Work& w : m_work)
            if (!keepConfirmed(w))
                ownEvidence(w);
        // Markers go down before they are gathered up, and the contra-accounts wait until their
        // assets are settled. The second fromAnalytics is needed because contraFromAssets may have
        // changed analytic accounts whose synthetic account was worked out before.
        inherit();
        fromAnalytics();
        contraFromAssets();
        fromAnalytics();
        std::vector<MarkerProposal> out;
        out.reserve(m_work.size());
        for (Work& w : m_work) {
            // Only an INNE for want of evidence asks for attention; one chosen for an off-balance
            // account or for differing analytics has another source.
            w.p.needsAttention = !w.p.confirmed && w.p.source == MarkerSource::None && w.p.s12_1 == kInne;
            out.push_back(std::move(w.p));
        }
        return out;
    }

private:
    const Dictionary& m_d;
    int m_variant;
    const QHash<QString, MarkerDecision>& m_decisions;
    std::vector<Work> m_work;
    QHash<QString, int> m_byCode;

    [[nodiscard]] bool hasDictionary() const { return !m_d.values.empty(); }

    // A stored decision that is not confirmed is treated like no decision, so the account gets a
    // fresh proposal.
    [[nodiscard]] const MarkerDecision* decision(const QString& code) const
    {
        const auto it = m_decisions.constFind(code);
        return it != m_decisions.cend() && it->confirmed ? &*it : nullptr;
    }

    // The account above a code: the parent the table names, else the code cut.
    [[nodiscard]] QString above(const QString& code) const
    {
        // Works for codes that are not in the list as well, by cutting them. An account that names
        // itself as its parent is taken as synthetic and gives an empty code.
        const int i = m_byCode.value(code, -1);
        if (i >= 0) {
            const QString named = m_work[static_cast<size_t>(i)].in->parent.trimmed();
            if (!named.isEmpty())
                return named == code ? QString() : named;
        }
        return cutCode(code);
    }

    void link()
    {
        for (size_t i = 0; i < m_work.size(); ++i) {
            Work& w = m_work[i];
            w.chartKey = chartNumber(w.p.account);
            w.parentCode = above(w.p.account);
            w.parent = w.parentCode.isEmpty() ? -1 : m_byCode.value(w.parentCode, -1);
            if (w.parent == static_cast<int>(i))
                w.parent = -1;
            if (w.parent >= 0)
                m_work[static_cast<size_t>(w.parent)].children.push_back(static_cast<int>(i));
            // The parent named by the table goes first, then the cut code, then the account
            // itself: without a named parent "201-1" gets "201", and "201" gets "201".
            const QString named = w.in->parent.trimmed();
            w.p.s3 = !named.isEmpty() ? named : !w.parentCode.isEmpty() ? w.parentCode : w.p.account;
        }
        // Depths, safe against parents that loop.
        for (Work& w : m_work) {
            // In a loop of parents the count stops at one more than the number of accounts, so the
            // walk ends and byDepth still has a value to sort by.
            int depth = 0;
            for (int up = w.parent; up >= 0 && depth <= static_cast<int>(m_work.size());
                 up = m_work[static_cast<size_t>(up)].parent)
                ++depth;
            w.depth = depth;
        }
    }

    // Returning true makes run() skip ownEvidence, so a confirmed account keeps its stems, contra
    // kind and off-balance flag at their defaults. A blank S_3 in the decision leaves the one from
    // link().
    bool keepConfirmed(Work& w)
    {
        const MarkerDecision* d = decision(w.p.account);
        if (!d)
            return false;
        w.p.s12_1 = d->s12_1;
        w.p.s12_2 = d->s12_2;
        w.p.s12_3 = d->s12_3;
        if (!d->s3.trimmed().isEmpty())
            w.p.s3 = d->s3.trimmed();
        w.p.reason = QStringLiteral("zatwierdzone");
        w.p.strength = 1.0;
        w.p.source = MarkerSource::Confirmed;
        w.p.confirmed = true;
        return true;
    }

    // Replaces the whole reason but leaves S_12_2 and S_12_3 alone. Callers therefore add the tax
    // part with appendTaxReason afterwards; added before, it would be lost.
    void set(Work& w, const QString& marker, MarkerSource source, double strength, const QString& reason)
    {
        w.p.s12_1 = marker;
        w.p.source = source;
        w.p.strength = strength;
        w.p.reason = reason;
    }

    [[nodiscard]] MatchContext context(const Work& w, Contra wanted = Contra::None) const
    {
        MatchContext c;
        // The first digit picks the parts of the statements, but only for a three-digit chart
        // number; other codes are matched without that limit. A missing or zero balance leaves the
        // side open too.
        if (w.chartKey.size() == 3 && allDigits(w.chartKey))
            c.tops = rules::groupTops(m_variant, w.chartKey.front());
        if (w.in->balance && *w.in->balance != 0)
            c.debit = *w.in->balance > 0;
        c.wanted = wanted;
        return c;
    }

    // The words of the listed accounts above, nearest first, as context of an analytic account's
    // own name ("Odsetki od kredytów" under "Koszty finansowe").
    [[nodiscard]] std::vector<Word> withContext(const Work& w) const
    {
        std::vector<Word> out = weighted(w.stems, 1.0);
        double weight = 0.5;
        int guard = 0;
        // The weights run 0.5, 0.25, 0.125 and so on upwards. The guard of eight levels also ends
        // the walk when parents form a loop.
        for (int up = w.parent; up >= 0 && guard < 8; up = m_work[static_cast<size_t>(up)].parent, ++guard) {
            // The parent's name is stemmed anew because its Work::stems may still be empty: a
            // later account has not been through ownEvidence yet, and a confirmed one does not go
            // through it.
            const Work& a = m_work[static_cast<size_t>(up)];
            for (const QString& s : rules::stems(a.in->name))
                out.push_back({s, weight});
            weight /= 2;
        }
        return out;
    }

    [[nodiscard]] const rules::ChartLine* chartLine(const Work& w) const
    {
        const auto& chart = rules::chartOfAccounts(m_variant);
        const auto it = chart.constFind(w.chartKey);
        return it == chart.cend() ? nullptr : &*it;
    }

    void ownEvidence(Work& w)
    {
        w.stems = rules::stems(w.in->name);
        // A flag given with the account decides; only without one do a number starting with 9 or
        // the words of the name tell. This has to stand before taxMarker, which picks the form of
        // the tax marker by it.
        w.offBalance = w.in->offBalance.value_or((w.p.account.startsWith(u'9') && allDigits(w.chartKey)) ||
                                                 rules::offBalanceName(w.stems));
        taxMarker(w);
        if (m_variant == 8) {
            set(w, QString(), MarkerSource::None, 0,
                QStringLiteral("MSSF: znaczniki S_12_1 nie są wymagane"));
        } else if (w.offBalance) {
            set(w, kInne, MarkerSource::OffBalance, 0.9, QStringLiteral("konto pozabilansowe → INNE"));
        } else {
            const rules::ChartLine* line = chartLine(w);
            w.contra = rules::contraOfName(w.stems);
            // When the name does not tell the kind, the conventional name of the account's number
            // may, provided its chart line reduces other accounts.
            if (w.contra == Contra::None && line && !line->reduces.isEmpty())
                w.contra = rules::contraOfName(rules::stems(line->name));
            // A failed contraByName marks the account as pending and still lets name and number
            // propose something. That proposal stands if contraFromAssets finds nothing better.
            if (w.contra == Contra::None || !contraByName(w))
                nameAndNumber(w, line);
        }
        w.ownStrength = w.p.strength;
        appendTaxReason(w);
    }

    // A contra-account whose name says the asset: the contra value of that asset.
    bool contraByName(Work& w)
    {
        // The words for the contra kind are dropped, leaving those that name the asset; kept, they
        // would count in the total and lower the score. If nothing is left there is no match and
        // the account becomes pending.
        QStringList asset;
        for (const QString& s : w.stems)
            if (s != u"umorz" && s != u"odpis" && s != u"aktua" && s != u"odchy")
                asset << s;
        const Match m = matchName(m_d, weighted(asset, 1.0), context(w, w.contra));
        if (m.accepted()) {
            const Value& base = m_d.values[static_cast<size_t>(m.value)];
            const QString code =
                m_d.values[static_cast<size_t>(base.siblings[static_cast<size_t>(w.contra)])].code;
            set(w, code, MarkerSource::Contra, 0.8,
                QStringLiteral("%1: '%2' → %3 %4")
                    .arg(contraWord(w.contra), w.in->name.trimmed(), code, leafOf(m_d, code)));
            return true;
        }
        w.pendingContra = true;
        return false;
    }

    void nameAndNumber(Work& w, const rules::ChartLine* line)
    {
        Match m = hasDictionary() ? matchName(m_d, weighted(w.stems, 1.0), context(w)) : Match();
        QString within;
        // A missing or middling match gets a second try with the words of the accounts above. An
        // accepted result replaces the first one, and the reason then names the parent that
        // helped.
        if ((!m.accepted() || m.score < kStrong) && w.parent >= 0 && hasDictionary()) {
            const Match inContext = matchName(m_d, withContext(w), context(w));
            if (inContext.accepted()) {
                m = inContext;
                const Work& parent = m_work[static_cast<size_t>(w.parent)];
                within = QStringLiteral(" (w %1 %2)").arg(parent.p.account, parent.in->name.trimmed());
            }
        }
        const QString named = m.accepted() ? m_d.values[static_cast<size_t>(m.value)].code : QString();
        const QString nameReason = named.isEmpty()
                                       ? QString()
                                       : QStringLiteral("nazwa konta: '%1'%2 → %3 %4")
                                             .arg(w.in->name.trimmed(), within, named, leafOf(m_d, named));
        QString numbered;
        QString chartReason;
        bool chartNameAgrees = false;
        if (line && !line->marker.isEmpty()) {
            numbered = line->marker;
            chartReason = QStringLiteral("wzorcowy plan kont: %1 %2").arg(line->number, line->name);
            // A balance other than zero chooses between the markers of the two sides, positive
            // meaning Winien. Where the chart line has no marker for that side its general one
            // stays.
            if (w.in->balance && *w.in->balance != 0) {
                const bool debit = *w.in->balance > 0;
                const QString& sided = debit ? line->debitMarker : line->creditMarker;
                if (!sided.isEmpty())
                    numbered = sided;
                if (!line->debitMarker.isEmpty() || !line->creditMarker.isEmpty())
                    chartReason += debit ? QStringLiteral(" (saldo Wn)") : QStringLiteral(" (saldo Ma)");
            }
            // One shared stem is enough for the chart's name to support the account's; it raises
            // the strength of a proposal by number from 0.4 to 0.6.
            const QStringList typical = rules::stems(line->name);
            chartNameAgrees = std::any_of(w.stems.begin(), w.stems.end(),
                                          [&](const QString& s) { return typical.contains(s); });
        }
        // Agreement of name and number is the strongest case. Otherwise the name wins from kStrong
        // up or when the number says nothing: a score of 0.7 gives 0.5 + 0.4 * 0.7 = 0.78. A
        // weaker name match, such as 0.5, gives way to the number.
        if (!named.isEmpty() && named == numbered)
            set(w, named, MarkerSource::Name, 0.95, nameReason + QStringLiteral("; ") + chartReason);
        else if (!named.isEmpty() && (m.score >= kStrong || numbered.isEmpty()))
            set(w, named, MarkerSource::Name, 0.5 + 0.4 * std::min(1.0, m.score), nameReason);
        else if (!numbered.isEmpty())
            set(w, numbered, MarkerSource::Chart, chartNameAgrees ? 0.6 : 0.4, chartReason);
        else
            set(w, kInne, MarkerSource::None, 0, kNoMatch);
    }

    // The tax marker a phrase of the name says (its own words, not their synonyms).
    void taxMarker(Work& w)
    {
        const QStringList own = rules::stems(w.in->name, false);
        for (const rules::TaxPhrase& t : rules::taxPhrases()) {
            // The stems of the phrase must occur in its order, with other words allowed between
            // them. Moving past each find makes a stem that the phrase repeats need a second
            // occurrence in the name.
            qsizetype at = 0;
            bool all = true;
            for (const QString& s : t.stems) {
                at = own.indexOf(s, at);
                if (at < 0) {
                    all = false;
                    break;
                }
                ++at;
            }
            if (!all)
                continue;
            const QString marker = w.offBalance ? rules::offBalanceForm(t.marker) : t.marker;
            // The marker is taken only if the S_12_3 dictionary of this variant has it. The search
            // ends at the first phrase that fits even when it does not, so the order of the
            // phrases matters.
            if (m_d.taxDocumentation.contains(marker)) {
                w.p.s12_3 = marker;
                w.taxFromName = true;
            }
            return;
        }
    }

    void appendTaxReason(Work& w)
    {
        if (!w.p.s12_3.isEmpty())
            w.p.reason += QStringLiteral("; S_12_3%1: %2 %3")
                              .arg(w.taxFromName ? QStringLiteral(" z nazwy") : QString(), w.p.s12_3,
                                   taxText(m_d, w.p.s12_3));
    }

    // Goes by the depths from link(). Accounts of equal depth keep the order of the input, which
    // makes the result repeatable.
    [[nodiscard]] std::vector<size_t> byDepth(bool deepestFirst) const
    {
        std::vector<size_t> order(m_work.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return deepestFirst ? m_work[a].depth > m_work[b].depth : m_work[a].depth < m_work[b].depth;
        });
        return order;
    }

    // Analytic accounts: the confirmed marker of the nearest account above (listed or not); else
    // the proposal of the listed one above when its own evidence is the stronger.
    void inherit()
    {
        // Going from the top down lets a marker taken by a parent pass on to its children in the
        // same pass.
        for (const size_t i : byDepth(false)) {
            Work& w = m_work[i];
            if (w.p.confirmed || m_variant == 8)
                continue;
            QSet<QString> seen;
            // For "201-1-003" this looks at "201-1" and then "201", listed or not, and stops at
            // the first confirmed one. The set of seen codes ends the walk when named parents
            // loop.
            for (QString up = w.parentCode; !up.isEmpty() && !seen.contains(up); up = above(up)) {
                seen.insert(up);
                if (const MarkerDecision* d = decision(up)) {
                    set(w, d->s12_1, MarkerSource::Parent, 0.9,
                        QStringLiteral("konto nadrzędne %1 (zatwierdzone) → %2").arg(up, d->s12_1));
                    // The confirmed S_12_1 and S_12_2 replace the account's own, even strong ones,
                    // but a tax marker read from its name stays.
                    w.p.s12_2 = d->s12_2;
                    if (w.p.s12_3.isEmpty()) {
                        w.p.s12_3 = d->s12_3;
                        w.taxFromName = false;
                    }
                    appendTaxReason(w);
                    break;
                }
            }
            if (w.p.source == MarkerSource::Parent || w.parent < 0)
                continue;
            const Work& parent = m_work[static_cast<size_t>(w.parent)];
            const bool weakOwn = w.p.source == MarkerSource::Chart || w.p.source == MarkerSource::None;
            const bool strongParent = parent.p.source == MarkerSource::Name ||
                                      parent.p.source == MarkerSource::Contra ||
                                      parent.p.source == MarkerSource::Parent;
            // A parent's 0.95 from its name beats a child's 0.6 from the chart, and the child gets
            // at most 0.7. A parent that inherited itself is still measured by its own evidence,
            // so its marker goes further down only to accounts with weaker evidence than that.
            // Off-balance accounts keep INNE.
            if (weakOwn && strongParent && !parent.p.confirmed && parent.ownStrength > w.ownStrength &&
                !w.offBalance) {
                const QString tax = w.p.s12_3;
                set(w, parent.p.s12_1, MarkerSource::Parent, std::min(parent.p.strength, 0.7),
                    QStringLiteral("konto nadrzędne %1 (propozycja) → %2")
                        .arg(parent.p.account, parent.p.s12_1));
                w.p.s12_2 = parent.p.s12_2;
                if (tax.isEmpty()) {
                    w.p.s12_3 = parent.p.s12_3;
                    w.taxFromName = false;
                }
                appendTaxReason(w);
            }
        }
    }

    // Synthetic accounts: the common marker of their analytic accounts, or INNE when they differ;
    // S_12_3 only when every analytic account has the same (a synthetic account's name often
    // gathers kinds its analytics tell apart: "Podróże służbowe i reprezentacja").
    void fromAnalytics()
    {
        // The deepest accounts come first, so a middle level has its gathered marker before the
        // level above reads it.
        for (const size_t i : byDepth(true)) {
            Work& w = m_work[i];
            if (w.p.confirmed || w.children.empty() || m_variant == 8)
                continue;
            QStringList markers;
            QStringList codes;
            QStringList taxes;
            double strength = 1.0;
            for (const int c : w.children) {
                const MarkerProposal& child = m_work[static_cast<size_t>(c)].p;
                if (child.s12_1.isEmpty())
                    continue;
                if (!markers.contains(child.s12_1))
                    markers << child.s12_1;
                // An empty tax marker counts as a kind of its own: one analytic account without
                // S_12_3 among others with it makes two entries, and the synthetic account gets
                // none.
                if (!taxes.contains(child.s12_3))
                    taxes << child.s12_3;
                codes << child.account;
                strength = std::min(strength, child.strength);
            }
            // Without a marker below, the synthetic account keeps what its own evidence or its
            // parent gave it.
            if (markers.isEmpty())
                continue;
            w.p.s12_3 = taxes.size() == 1 ? taxes.front() : QString();
            w.taxFromName = false;
            // The weakest analytic account sets the strength, but not below 0.5: children with 0.9
            // and 0.4 give 0.5.
            if (markers.size() == 1) {
                set(w, markers.front(), MarkerSource::Analytics, std::max(0.5, strength),
                    QStringLiteral("konto syntetyczne %1 → jak %2").arg(w.p.account, listed(codes, 3)));
            } else {
                set(w, kInne, MarkerSource::Analytics, 0.7,
                    QStringLiteral("konto syntetyczne %1 → INNE: analityki mają różne znaczniki (%2)")
                        .arg(w.p.account, listed(markers, 4)));
            }
            appendTaxReason(w);
        }
    }

    // The asset accounts (without analytics of their own) of the numbers a chart line reduces, and
    // the distinct contra values of their markers.
    [[nodiscard]] std::pair<QStringList, QStringList>
    reducedBy(const rules::ChartLine& line, Contra kind,
              const QHash<QString, std::vector<int>>& byChartNumber) const
    {
        std::vector<int> reduced;
        for (const QString& number : line.reduces) {
            const auto it = byChartNumber.constFind(number);
            if (it != byChartNumber.cend())
                reduced.insert(reduced.end(), it->begin(), it->end());
        }
        // Back into the order of the input, so that the accounts listed in the reason do not
        // depend on the order of the numbers in the chart line.
        std::sort(reduced.begin(), reduced.end());
        QStringList assets;
        QStringList contras;
        QSet<QString> distinct;
        for (const int r : reduced) {
            const Work& a = m_work[static_cast<size_t>(r)];
            // Synthetic accounts are left out because their analytics already speak for them,
            // pending contra-accounts because their marker is not decided yet.
            if (!a.children.empty() || a.pendingContra)
                continue;
            const int v = m_d.byCode.value(a.p.s12_1, -1);
            const int sibling =
                v < 0 ? -1 : m_d.values[static_cast<size_t>(v)].siblings[static_cast<size_t>(kind)];
            // Assets marked INNE or with a value that has no contra value of this kind do not take
            // part, so they cannot force a disagreement.
            if (sibling < 0)
                continue;
            assets << a.p.account;
            const QString& code = m_d.values[static_cast<size_t>(sibling)].code;
            if (!distinct.contains(code)) {
                distinct.insert(code);
                contras << code;
            }
        }
        return {assets, contras};
    }

    // Contra-accounts whose name does not say the asset: the contra values of the company's
    // accounts they reduce (by the conventional chart), the chart's own marker when it has none.
    void contraFromAssets()
    {
        const auto& chart = rules::chartOfAccounts(m_variant);
        QHash<QString, std::vector<int>> byChartNumber;
        for (size_t i = 0; i < m_work.size(); ++i)
            byChartNumber[m_work[i].chartKey].push_back(static_cast<int>(i));
        // Keeping results during the loop is sound because it changes only pending accounts, and
        // reducedBy does not read the markers of those.
        QHash<QString, std::pair<QStringList, QStringList>> found;
        for (Work& w : m_work) {
            // An account that took its marker from its parent keeps it, and a synthetic one is
            // left to the second fromAnalytics.
            if (!w.pendingContra || w.p.confirmed || !w.children.empty() ||
                w.p.source == MarkerSource::Parent)
                continue;
            const auto line = chart.constFind(w.chartKey);
            if (line == chart.cend() || line->reduces.isEmpty())
                continue;
            // The same for every contra-account of that number and kind: worked out once.
            const QString key = w.chartKey + QString::number(static_cast<int>(w.contra));
            auto known = found.constFind(key);
            if (known == found.cend())
                known = found.insert(key, reducedBy(*line, w.contra, byChartNumber));
            const QStringList& assets = known->first;
            const QStringList& contras = known->second;
            const QString reduced = line->reduces.join(QStringLiteral(", "));
            // One common contra value is proposed with 0.75; several give INNE with 0.6, as one
            // account then covers assets of different kinds. With none the earlier proposal from
            // name and number stays, reason included.
            if (contras.size() == 1)
                set(w, contras.front(), MarkerSource::Contra, 0.75,
                    QStringLiteral("%1 kont %2: jak %3 → %4")
                        .arg(contraWord(w.contra), reduced, listed(assets, 3), contras.front()));
            else if (contras.size() > 1)
                set(w, kInne, MarkerSource::Contra, 0.6,
                    QStringLiteral("%1 kont %2 → INNE: różne znaczniki (%3)")
                        .arg(contraWord(w.contra), reduced, listed(contras, 4)));
            else
                continue;
            appendTaxReason(w);
        }
    }
};

} // namespace

// Gives one proposal per account in the order of the input. The span and the decisions are read
// only during the call. The range of the variant is checked before it is used as an index, and an
// unknown one throws.
std::vector<MarkerProposal> proposeMarkers(std::span<const MarkerAccount> accounts, int variant,
                                           const QHash<QString, MarkerDecision>& decisions)
{
    if (variant < 1 || variant > 8)
        throw TabuloError(QStringLiteral("Nieznany wariant ZOiS: %1 (dozwolone 1–8)").arg(variant));
    // Variant 8 gets by without a dictionary because no S_12_1 is proposed for it; for the others
    // an empty one means the schema could not be read.
    if (variant != 8 && dictionaries()[static_cast<size_t>(variant)].values.empty())
        throw TabuloError(
            QStringLiteral("Nie można odczytać słowników znaczników kont ze schematu JPK_KR_PD"));
    return Proposer(accounts, variant, decisions).run();
}

// Looks among the S_12_1 values first and then among the S_12_3 ones. An unknown value or variant
// gives an empty text here, where proposeMarkers throws for the variant.
QString markerDocumentation(int variant, const QString& value)
{
    if (variant < 1 || variant > 8)
        return QString();
    const Dictionary& d = dictionaries()[static_cast<size_t>(variant)];
    const int i = d.byCode.value(value, -1);
    return i >= 0 ? d.values[static_cast<size_t>(i)].documentation : d.taxDocumentation.value(value);
}

} // namespace tabulo::markers
