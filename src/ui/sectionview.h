#pragma once

// What the window shows for each section of a document: its tab's caption, its commands and
// their pictures, the captions of its import page. The same for every document that has the
// section, so that a tab or a command has one name whichever document the window holds.

#include "core/documentstructure.h"

namespace tabulo::ui {

struct SectionView
{
    MappingTable section;
    const char* tabCaption;
    const char* tabToolTip;    ///< "" for none
    const char* importAction;  ///< the command importing it from a file of its own
    const char* importTitle;   ///< the word in that command's progress
    const char* importCaption; ///< the import command's menu text
    const char* importImage;   ///< its tool bar image
    const char* eraseAction;   ///< the command emptying its table
    const char* eraseCaption;
    const char* importGroup;   ///< caption of the import page's group box
    const char* commonFile;    ///< caption of the "common file" choice
};

/// The caption of a ledger tab's button that sums the field of a section's control element
/// ("SumaWinien"); "" for a control element without one.
[[nodiscard]] const char* sumButtonCaption(const char* controlElement);

/// The window's facts of a section (that of ZOiS for a section without its own).
[[nodiscard]] const SectionView& sectionView(MappingTable section);

} // namespace tabulo::ui
