/*
 * Draws the editor's tile view and the contact sheet of all tiles into RGB images. tile_markers
 * places each in-use object's marker by the editor's marker geometry, giving the selected slot its
 * shifted ring and, except for slot 0, an indicator. render_tile fills the box, scales the picture
 * by kTileViewScale and paints the markers over it. render_contact_sheet uses sheet_place to find
 * each tile's cell and draws a label above the view. Where a picture is null, it draws a grey
 * square with the tile's note centred on it.
 */
#include "tools/kvrtool/tile_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/ui/marker_pictures.h"
#include "editor/ui/vocabularies.h"
#include "tools/kvrtool/label_font.h"

namespace kvr::tool {

namespace {

// Marker windows sit on whole pixels; their kept places need not.
int to_pixel(float value) { return static_cast<int>(std::lround(value)); }

// Only the slot and the rounded corner are set, so selected and indicator stay false for an
// ordinary marker.
MarkerView marker_at(int slot, ui::MarkerPlace place) {
    MarkerView m;
    m.slot = slot;
    m.left = to_pixel(place.left);
    m.top = to_pixel(place.top);
    return m;
}

// Every pixel of the square is written, using the window colour where the marker picture is clear,
// so the square hides what lies under it. Rows and columns outside the view are skipped one at a
// time.
void draw_marker(pcx::Image& view, const MarkerView& m) {
    const int size = ui::marker_size(m.selected);
    for (int row = 0; row < size; ++row) {
        const int y = m.top + row;
        if (y < 0 || y >= view.height) continue;
        for (int column = 0; column < size; ++column) {
            const int x = m.left + column;
            if (x < 0 || x >= view.width) continue;
            std::uint32_t colour = ui::marker_pixel(m.selected, row, column) ? ui::kMarkerRed : kWindowColour;
            // The indicator is painted last and wins over both marker colours.
            if (m.indicator && ui::indicator_covers(m.end, row, column)) colour = kIndicatorColour;
            view.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width) + static_cast<std::size_t>(x)] = colour;
        }
    }
}

// The picture at 200 % into the box, which is white where the picture does not reach.
void draw_picture(pcx::Image& view, const pcx::Image& picture) {
    // These are the picture columns that can show. A 300-wide picture in the 512 box gives
    // min(300, 256) = 256, and rounding up covers an odd view size.
    const int w = std::min(picture.width, (view.width + kTileViewScale - 1) / kTileViewScale);
    const int h = std::min(picture.height, (view.height + kTileViewScale - 1) / kTileViewScale);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        for (int dy = 0; dy < kTileViewScale; ++dy) {
            const int out_y = y * kTileViewScale + dy;
            if (out_y >= view.height) break;
            std::uint32_t* dst = view.pixels.data() + static_cast<std::size_t>(out_y) * static_cast<std::size_t>(view.width);
            const int out_w = std::min(w * kTileViewScale, view.width);
            // Each source pixel is repeated kTileViewScale times across, and the loop above
            // repeats the whole row kTileViewScale times down.
            for (int x = 0; x < out_w; ++x) dst[x] = src[x / kTileViewScale];
        }
    }
}

}  // namespace

std::vector<MarkerView> tile_markers(const TileRecord& tile, int selected) {
    std::vector<MarkerView> markers;
    // Slot 0's x and y are what the coordinate boxes hold after the tile is chosen.
    const ObjectRecord& first = tile.object(0);
    for (int k = 0; k < kSlotCount; ++k) {
        const ObjectRecord& r = tile.object(k);
        if (!r.in_use) continue;  // parked below the window
        // Every in-use marker is first placed by the in-use rule, with offsets 0, 0.
        const ui::MarkerPlace in_use = ui::in_use_marker_place(0, 0, r.x, r.y);
        if (k != selected) {
            markers.push_back(marker_at(k, in_use));
            continue;
        }
        ui::MarkerPlace place = in_use;
        if (k != 0) {
            // Showing the slot writes its x and y into their boxes; a box whose text changes
            // moves the marker by its own rule. The boxes held slot 0's values from the tile
            // choice.
            if (r.x != first.x) place.left = ui::edited_marker_coordinate(0, r.x);
            if (r.y != first.y) place.top = ui::edited_marker_coordinate(0, r.y);
        }
        // The ring of the selected slot is its place shifted by -kSelectedShift.
        MarkerView m = marker_at(k, ui::shifted(place, -ui::kSelectedShift));
        m.selected = true;
        // Slot 0 gets no indicator, since the tile choice has already selected it.
        m.indicator = k != 0;
        m.end = ui::indicator_end_rounded(r.orientation);
        markers.push_back(m);
    }
    return markers;
}

pcx::Image render_tile(const pcx::Image& picture, const TileRecord& tile, int selected) {
    pcx::Image view;
    view.width = kTileViewSize;
    view.height = kTileViewSize;
    // Starting from kBoxBackground leaves every part of the box the picture does not reach in that
    // colour.
    view.pixels.assign(static_cast<std::size_t>(kTileViewSize) * kTileViewSize, kBoxBackground);
    draw_picture(view, picture);
    // Each marker overwrites its whole square in slot order, so a higher slot covers a lower one
    // where they overlap.
    for (const MarkerView& m : tile_markers(tile, selected)) draw_marker(view, m);
    return view;
}

namespace {

constexpr int kSheetMargin = 16;
constexpr int kLabelScale = 2;
// One line of text at scale 2 (9 x 2 = 18 pixels) plus 8 pixels of space.
constexpr int kLabelHeight = kGlyphHeight * kLabelScale + 8;
constexpr int kCellWidth = kTileViewSize + kSheetMargin;
constexpr int kCellHeight = kLabelHeight + kTileViewSize + kSheetMargin;
// Rounded up: 59 tiles in rows of 8 make 8 rows, the last holding 3.
constexpr int kSheetRows = (kTileCount + kSheetColumns - 1) / kSheetColumns;

// Copies row by row without clipping. Views placed by sheet_place end a margin short of the
// sheet's right and bottom edges, so they always fit.
void copy_view(pcx::Image& sheet, const pcx::Image& view, SheetPlace at) {
    for (int y = 0; y < view.height; ++y)
        std::memcpy(sheet.pixels.data() + static_cast<std::size_t>(at.top + y) * static_cast<std::size_t>(sheet.width) +
                        static_cast<std::size_t>(at.left),
                    view.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width),
                    static_cast<std::size_t>(view.width) * sizeof(std::uint32_t));
}

void fill(pcx::Image& image, int left, int top, int width, int height, std::uint32_t colour) {
    for (int y = top; y < top + height; ++y)
        std::fill_n(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(left),
                    width, colour);
}

}  // namespace

// Example: tile 10 is column 2, row 1, so left = 16 + 2 x 528 = 1072 and top = 16 + 554 + 26 =
// 596. That top is the view's corner, below its label.
SheetPlace sheet_place(int tile) {
    const int column = tile % kSheetColumns;
    const int row = tile / kSheetColumns;
    return {kSheetMargin + column * kCellWidth, kSheetMargin + row * kCellHeight + kLabelHeight};
}

pcx::Image render_contact_sheet(const std::array<const pcx::Image*, kTileCount>& pictures,
                                const std::array<std::string, kTileCount>& notes, const ObjectTable& table) {
    pcx::Image sheet;
    // One margin on the left plus one 528-wide cell per column, each cell carrying its own right
    // margin: 16 + 8 x 528 = 4240 pixels.
    sheet.width = kSheetMargin + kSheetColumns * kCellWidth;
    sheet.height = kSheetMargin + kSheetRows * kCellHeight;
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height), kSheetBackground);
    for (int t = 0; t < kTileCount; ++t) {
        const SheetPlace at = sheet_place(t);
        // The label text starts 4 pixels into the strip above the view.
        draw_text(sheet, at.left, at.top - kLabelHeight + 4, ui::TileNames[static_cast<std::size_t>(t)], 0x000000, kLabelScale);
        const pcx::Image* picture = pictures[static_cast<std::size_t>(t)];
        if (picture != nullptr) {
            // Every sheet cell is drawn with no slot selected.
            copy_view(sheet, render_tile(*picture, table.tile(t), kNoSelection), at);
            continue;
        }
        fill(sheet, at.left, at.top, kTileViewSize, kTileViewSize, kMissingGrey);
        const std::string& note = notes[static_cast<std::size_t>(t)];
        const int width = text_width(note, kLabelScale);
        // The note is centred on the grey square, and a note wider than the square starts at its
        // left edge instead.
        draw_text(sheet, at.left + std::max(0, (kTileViewSize - width) / 2), at.top + (kTileViewSize - kGlyphHeight * kLabelScale) / 2,
                  note, 0xFFFFFF, kLabelScale);
    }
    return sheet;
}

}  // namespace kvr::tool
