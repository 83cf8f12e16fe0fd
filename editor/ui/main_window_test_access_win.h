// For the Wine tests: what the main window keeps beyond what its controls show. The
// program itself never reads its state this way.
#pragma once

#include <windows.h>

#include "editor/data/object_table.h"

namespace kvr::ui {

// The object table as edited so far; an empty table for a window that is no main window.
const ObjectTable& MainWindow_GetTable(HWND window);
bool MainWindow_IsFileLoaded(HWND window);
// The slot whose marker shows the selected picture (the last value of upd_currobject that
// was shown).
int MainWindow_GetPreviousSelection(HWND window);

}  // namespace kvr::ui
