#pragma once

// Proposals of the account markers of JPK_KR_PD (S_12_1, S_12_2, S_12_3, S_3) from the chart of
// accounts itself: the account's name against the documentation of the variant's dictionary, the
// conventional Polish chart of accounts, and the company's own confirmed decisions; each with a
// reason the accountant can read.

#include "core/amount.h"

#include <QHash>
#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace tabulo::markers {

/// One account as the trial balance (ZOiS) holds it.
struct MarkerAccount
{
    QString code;   ///< S_1
    QString name;   ///< S_2
    QString parent; ///< S_3; empty: the code cut at its last "-", "." or "/"
    /// Known to be (or not to be) an off-balance account; unknown: judged by its number and name.
    std::optional<bool> offBalance;
    /// The closing balance, Winien positive (S_10 − S_11); decides the side of two-sided accounts.
    std::optional<AmountSum> balance; ///< in hundredths
};

/// The markers the company has decided for an account.
struct MarkerDecision
{
    QString s12_1;
    QString s12_2;
    QString s12_3;
    QString s3;
    bool confirmed = true; ///< only confirmed decisions count; others are proposed afresh
};

/// Where a proposal comes from, strongest first.
enum class MarkerSource {
    Confirmed,  ///< the company's own confirmed decision, kept as it is
    Parent,     ///< inherited from the account above it
    Analytics,  ///< a synthetic account after its analytic accounts
    Contra,     ///< depreciation or impairment of the asset it reduces
    OffBalance, ///< an off-balance account
    Name,       ///< the name matches a dictionary value's documentation
    Chart,      ///< the number in the conventional chart of accounts
    None,       ///< nothing matched
};

/// The proposal for one account.
struct MarkerProposal
{
    QString account; ///< S_1
    QString s12_1;
    QString s12_2;
    QString s12_3;
    QString s3;
    QString reason;      ///< in Polish, "nazwa konta: 'Usługi obce' → RPBIII Usługi obce"
    double strength = 0; ///< 0 (nothing matched) … 1 (confirmed)
    MarkerSource source = MarkerSource::None;
    bool confirmed = false;      ///< the company's decision, not a proposal
    bool needsAttention = false; ///< "brak dopasowania": the accountant must choose
};

/// The reason of an account nothing fits.
inline const QString kNoMatch = QStringLiteral("brak dopasowania");

/// Proposes the markers of every account (in the order given) for ZOiS variant 1…8. Confirmed
/// decisions are kept; the others are proposed from the names, the numbers and the confirmed
/// decisions. Throws TabuloError for a variant outside 1…8 or when the built-in schema cannot be
/// read.
[[nodiscard]] std::vector<MarkerProposal>
proposeMarkers(std::span<const MarkerAccount> accounts, int variant,
               const QHash<QString, MarkerDecision>& decisions = {});

/// The documentation of a dictionary value of the variant ("WYNIKOWE | … | Usługi obce"), S_12_3's
/// included; empty for a value outside the dictionaries.
[[nodiscard]] QString markerDocumentation(int variant, const QString& value);

} // namespace tabulo::markers
