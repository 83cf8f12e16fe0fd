/*
 * Makes the editor's regular and bold font pair, sized from the screen's vertical resolution, and
 * deletes them again; the caller holds both handles until DeleteEditorFonts.
 */
#include "editor/ui/fonts_win.h"

namespace kvr::ui {

namespace {

HFONT CreateEditorFont(int height, bool bold) {
    return CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       "MS Sans Serif");
}

}  // namespace

EditorFonts CreateEditorFonts() {
    HDC screen = GetDC(nullptr);
    // 825/7200 inch is 8.25 points; the negative height asks for character height, e.g. 96 dpi
    // gives -MulDiv(825, 96, 7200) = -11.
    const int height = -MulDiv(825, GetDeviceCaps(screen, LOGPIXELSY), 7200);
    ReleaseDC(nullptr, screen);
    return {CreateEditorFont(height, false), CreateEditorFont(height, true)};
}

void DeleteEditorFonts(EditorFonts& fonts) {
    DeleteObject(fonts.regular);
    DeleteObject(fonts.bold);
    // Leaves both handles null so the struct keeps no deleted handles.
    fonts = {};
}

}  // namespace kvr::ui
