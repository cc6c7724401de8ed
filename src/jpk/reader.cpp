// The load command: the same entry for every document, its rows read by the layout of its
// description (flat sections, or sections by body order with nested rows).

#include "reader.h"
#include "readerinternal.h"

#include "core/prompter.h"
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
    const internal::Load load = document.bodyOrder.empty() ? &internal::loadFlat : &internal::loadNested;
    internal::Taken taken;
    if (const std::optional<LoadStatus> stop = load(ws, prompter, fileName, n, progress, taken))
        return *stop;
    internal::nameCounts(n, document);
    if (!taken.all)
        return LoadStatus::Stopped;
    prompter.message(internal::loadedMessage(ws, n, taken.cut, taken.replaced));
    return LoadStatus::Loaded;
}

} // namespace tabulo::jpk
