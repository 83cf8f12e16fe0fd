// The one face of the editor's windows.
#pragma once

#include <windows.h>

namespace kvr::ui {

// 8.25-point "MS Sans Serif" at the screen's resolution (11 px high at 96 dpi), regular and
// bold; the windows' layouts are measured in it. Each window makes its pair when it is
// created and deletes it when it is destroyed.
struct EditorFonts {
    HFONT regular = nullptr;
    HFONT bold = nullptr;
};

EditorFonts CreateEditorFonts();
void DeleteEditorFonts(EditorFonts& fonts);

}  // namespace kvr::ui
