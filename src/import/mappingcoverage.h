#pragma once

#include "core/workspace.h"

#include <QString>
#include <vector>

namespace tabulo {

/// The caption of the configuration tab that holds a mapping table ("Ustawienia importu ZOiS", ...).
[[nodiscard]] QString mappingTabCaption(MappingTable t, const DocumentSpec& doc = jpkKr1());

/// Whether some row of a mapping table (NAG, ZOiS, DZ or KZ) gives its field a position or a
/// default value; a table that does neither fills nothing but empty rows.
[[nodiscard]] bool mapsAnything(const Workspace& ws, MappingTable t);

/// The one message after an import that names the imported sections whose mapping table maps
/// nothing, with the tabs to fill them on; empty when each of them maps something.
[[nodiscard]] QString unmappedSectionsMessage(const Workspace& ws, const std::vector<MappingTable>& imported);

} // namespace tabulo
