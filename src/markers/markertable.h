#pragma once

// The account markers of a JPK_KR_PD workspace on their way into the file: a marker file given
// for the run over the configuration's marker table over the books' own ZOiS cells, proposals for
// the accounts none of them gives, and whether every marker is confirmed.

#include "markerproposals.h"

#include <QStringList>
#include <vector>

namespace tabulo {
class Workspace;
class Prompter;
struct MarkerTable;
} // namespace tabulo

namespace tabulo::markers {

/// The ZOiS variant (1…8) the workspace's header chooses, its default when the box is empty; 0
/// for a value outside the range.
[[nodiscard]] int zoisVariant(const Workspace& pd);

/// Each account of ZOiS once (its first row), in the table's order, as the proposals take it: its
/// parent the marker table's S_3, else the books' own.
[[nodiscard]] std::vector<MarkerAccount> zoisAccounts(const Workspace& pd);

/// What taking a marker file into the workspace did.
struct MarkersApplied
{
    int accounts = 0;      ///< accounts of ZOiS the file gives markers
    QStringList unknown;   ///< accounts of the file that ZOiS does not have
    QStringList proposals; ///< accounts of ZOiS whose markers the file only proposes ("propozycja")
};
/// Takes a marker file's rows into the workspace's marker table, over the rows it already has:
/// the file given for one run wins over the configuration's table.
MarkersApplied applyMarkers(Workspace& pd, const MarkerTable& markers);

/// Adds to the marker table a proposal (unconfirmed, with its reason) for each account of ZOiS
/// that neither the table nor the books' own S_12_1 cell gives a marker, where the variant
/// requires one. The proposals build on the confirmed markers: the table's and the books'.
/// Returns the accounts proposed. Throws TabuloError when the schema's dictionaries cannot be read.
QStringList proposeMissingMarkers(Workspace& pd);

/// Puts each row of the marker table into the ZOiS rows of its account: all four cells (S_12_1,
/// S_12_2, S_12_3, S_3), an empty one emptied. Accounts the table lacks keep their cells.
void applyMarkerTable(Workspace& pd);

/// The markers before the file is written: proposals for the accounts without one, the table into
/// the cells, then the accounts whose markers are not confirmed. Without acceptProposals one
/// message names them all with the proposed markers and reasons and false is returned; with it
/// each gets a warning and true is returned. True when every marker is confirmed.
bool settleMarkers(Workspace& pd, Prompter& prompter, bool acceptProposals);

/// The marker table as the accountant reviews it, for variant 1…8: every account of ZOiS with its
/// name, the confirmed rows of the workspace's table as they are, the books' own markers as
/// confirmed, every other account proposed afresh with its reason; then the rows of the table
/// whose accounts ZOiS lacks, as they are. Throws TabuloError when the schema's dictionaries
/// cannot be read.
[[nodiscard]] MarkerTable reviewedMarkers(const Workspace& pd, int variant);

} // namespace tabulo::markers
