#pragma once

// From JPK_KR(1) to JPK_KR_PD: the PD tables filled from a JPK_KR(1) file, read straight into
// them (every character kept), or from books already imported into JPK_KR(1) tables; one mapping
// of fields serves both. Then the account markers and the nesting of postings in their entries,
// which the PD file needs and JPK_KR(1) did not (the markers: markertable.h).

#include "core/amount.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace tabulo {
class Workspace;
class Prompter;
class Progress;
struct HeaderFieldSpec;
} // namespace tabulo

namespace tabulo::jpk {

/// Whether a PD header value is the PD document's own (variant, fiscal and tax year, CelZlozenia,
/// RPD, the EST and MSSF markers) rather than one taken from JPK_KR(1) (period, entity, address).
[[nodiscard]] bool pdOnly(const HeaderFieldSpec& field);

/// The PD-only values a caller gives (the command line's options); what is not given stays as the
/// PD settings or the defaults left it.
struct PdValues
{
    std::optional<int> variant;
    std::optional<QDate> rokOd, rokDo, rokPdOd, rokPdDo;
    std::optional<int> cel;
    std::vector<std::pair<QString, Amount>> rpd; ///< "K_1" and its amount
    bool est = false;
    bool mssf = false;
};

/// Puts the plain default values (no field references) of the header mapping table's PD-only rows
/// into their boxes: what a PD settings file says of them.
void takeHeaderDefaults(Workspace& pd);
/// Puts the given values into the PD workspace's boxes.
void applyPdValues(Workspace& pd, const PdValues& values);

/// Reads a JPK_KR(1) file as a stream straight into the PD workspace's header and tables (its
/// rows are appended to empty tables). False when the file could not be read or is no JPK_KR(1)
/// file, or a value could not be read (said). An amount with more than two decimal places stops
/// it too, unless roundDecimals: then it is rounded and noted in its table.
bool convertJpkFile(const QString& fileName, Workspace& pd, Prompter& prompter, Progress* progress = nullptr,
                    bool roundDecimals = false);
/// Fills the PD workspace's header and tables from a JPK_KR(1) workspace, emptying each JPK_KR(1)
/// table once it is taken.
void convertWorkspace(Workspace& kr1, Workspace& pd, Prompter& prompter);

/// A JPK_KR_PD configuration made from a JPK_KR(1) one, for the same books: the import-file
/// settings (block markers, code page, separators, client application) and the entity's values,
/// the header rows of the same name, the ZOiS and Dziennik rows of their PD counterparts, and the
/// substitution table. The postings' table keeps its defaults: a JPK_KR(1) line carries two
/// accounts, a PD line one. pd is a fresh PD workspace whose mapping tables hold their defaults;
/// every table is marked modified, so that the new file holds them all.
void deriveConfiguration(const Workspace& kr1, Workspace& pd);

/// Why the postings do not nest in the journal's entries: postings of an entry the journal lacks,
/// entries named twice, entries without postings. Empty when they nest.
[[nodiscard]] QString nestingFaults(const Workspace& pd);

} // namespace tabulo::jpk
