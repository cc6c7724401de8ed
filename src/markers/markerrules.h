#pragma once

// The rules of the marker proposals kept as data (markerrules.cpp, one line each): the
// conventional Polish chart of accounts with its typical markers, the words that say a tax
// marker, the words of contra-accounts and off-balance accounts, the few synonyms the schema's
// documentation lacks, and the words that make a dictionary value the exception. Also the
// normalisation of Polish words both the rules and the matching use.

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace tabulo::markers::rules {

/// One account of the conventional chart of accounts.
struct ChartLine
{
    QString number;       ///< "201"
    QString name;         ///< its typical name, "Rozrachunki z odbiorcami"
    QString marker;       ///< its typical S_12_1; empty when the number alone does not decide
    QString debitMarker;  ///< instead when its balance is on the Winien side; empty: marker
    QString creditMarker; ///< instead when its balance is on the Ma side; empty: marker
    QStringList reduces;  ///< a contra-account: the numbers of the assets it reduces
};

/// The conventional chart of a variant, by number; empty for a variant without one.
[[nodiscard]] const QHash<QString, ChartLine>& chartOfAccounts(int variant);

/// The top levels of the documentation ("AKTYWA", "WYNIKOWE") an account of the conventional chart
/// falls under, by the first digit of its number (its zespół); empty for a variant without a chart.
[[nodiscard]] QStringList groupTops(int variant, QChar zespol);

/// A phrase of an account's name that says its S_12_3 marker.
struct TaxPhrase
{
    QStringList stems; ///< every one of these stems in the name, in this order
    QString marker;    ///< "PD4"; off-balance accounts get offBalanceForm(marker)
};

/// The tax phrases, the more specific first.
[[nodiscard]] const std::vector<TaxPhrase>& taxPhrases();

/// The off-balance form of an S_12_3 marker: "PD4" → "PD4_PB", "PD1_2" → "PD1_PB_2".
[[nodiscard]] QString offBalanceForm(const QString& marker);

/// Words of a name expanded to the words the schema's documentation uses ("odbiorcy" →
/// "należności z tytułu dostaw i usług"), by folded word prefix.
[[nodiscard]] const std::vector<std::pair<QString, QString>>& synonyms();

/// The kinds of contra-accounts by the first stem of the documentation's last segment, and the
/// stems in an account's name that say it.
enum class Contra { None, Depreciation, Impairment, Deviation };
[[nodiscard]] Contra contraOfSegment(const QString& firstStem);
[[nodiscard]] Contra contraOfName(const QStringList& stems);

/// The top level of the documentation of the assets ("AKTYWA") and of the liabilities ("PASYWA"):
/// an account's balance on the Winien side speaks for the first, on the Ma side for the second.
inline constexpr const char* kDebitTop = "AKTYWA";
inline constexpr const char* kCreditTop = "PASYWA";

/// Stems in a name that make it off-balance.
[[nodiscard]] bool offBalanceName(const QStringList& stems);

/// Stems of dictionary values that are the exception (related parties, over 12 months, long
/// term): such a value is preferred only when the name says so.
[[nodiscard]] const QStringList& exceptionStems();

/// Words that carry no meaning in a name.
[[nodiscard]] bool stopWord(const QString& folded);

/// Lower case without Polish diacritics: "Usługi Obce" → "uslugi obce".
[[nodiscard]] QString folded(const QString& text);
/// The folded words of a text (letters and digits; "B+R" stays one word).
[[nodiscard]] QStringList words(const QString& text);
/// The stem of a folded word: Polish endings cut, at most five letters.
[[nodiscard]] QString stem(const QString& foldedWord);
/// The stems of a text's meaningful words, synonyms expanded.
[[nodiscard]] QStringList stems(const QString& text, bool expandSynonyms = true);

} // namespace tabulo::markers::rules
