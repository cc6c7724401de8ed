// The load command: the same entry for every document, its rows read by the layout of its
// description (flat sections, or sections by body order with nested rows).

#include "reader.h"
#include "readerinternal.h"

#include "core/workspace.h"

namespace tabulo::jpk {

LoadStatus loadJpk(Workspace& ws, Prompter& prompter, const QString& fileName, LoadCounts* counts, Progress* progress)
{
    const DocumentSpec& document = ws.document();
    LoadCounts local;
    LoadCounts& n = counts ? *counts : local;
    n = {};
    n.sections.assign(document.sections.size(), 0);
    // Rows nested in rows and rows in a wrapper: the document laid out by its body order.
    const auto load = document.bodyOrder.empty() ? &internal::loadFlat : &internal::loadNested;
    return load(ws, prompter, fileName, n, progress);
}

} // namespace tabulo::jpk
