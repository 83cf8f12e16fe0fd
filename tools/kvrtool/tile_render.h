// kvrtool render: a tile's picture with its object markers, pixel for pixel as the editor's
// tile view shows them, and a contact sheet of all 59 tiles.
//
// The tile view is the editor's 512 x 512 picture box: the picture at 200 % from its top left
// corner, white where the picture does not reach, and above it the marker of every object in
// use in slot order (slot 63 on top), each an opaque square of the window colour with the
// red marker picture on it. Markers are cut off at the edges of the box.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/data/object_table.h"
#include "editor/picture/pcx.h"
#include "editor/ui/marker_geometry.h"

namespace kvr::tool {

inline constexpr int kTileViewSize = 512;
inline constexpr int kTileViewScale = 2;                 // 200 %
inline constexpr std::uint32_t kBoxBackground = 0xFFFFFF;  // around a picture smaller than the box
inline constexpr std::uint32_t kWindowColour = 0xFFFFFF;   // the system's default window colour
inline constexpr std::uint32_t kIndicatorColour = 0xFF00FF;
inline constexpr int kNoSelection = -1;

struct MarkerView {
    int slot = 0;
    int left = 0;  // in picture box pixels
    int top = 0;
    bool selected = false;
    bool indicator = false;
    ui::IndicatorPixel end;
};

// The markers of `tile` that lie over the picture box, bottom to top, as the editor shows
// them after the tile is chosen in its list and then, unless `selected` is kNoSelection,
// slot `selected` is selected (its spinner or a right-click on its marker). Selecting slot 0,
// which the tile choice selects already, shows its ring without the indicator, as the editor
// does. A selected slot out of use has its marker parked out of sight.
std::vector<MarkerView> tile_markers(const TileRecord& tile, int selected);

// The tile view of `picture` and `tile`, kTileViewSize square.
pcx::Image render_tile(const pcx::Image& picture, const TileRecord& tile, int selected);

// The contact sheet: the 59 tile views in rows of kSheetColumns, each under a label with
// its entry of the editor's tile list. A tile without a picture (null) is a grey square with
// its label and `notes[t]` written on it.
inline constexpr int kSheetColumns = 8;
inline constexpr std::uint32_t kSheetBackground = 0xE8E8E8;
inline constexpr std::uint32_t kMissingGrey = 0x808080;
pcx::Image render_contact_sheet(const std::array<const pcx::Image*, kTileCount>& pictures,
                                const std::array<std::string, kTileCount>& notes, const ObjectTable& table);

// Where tile t's view lies on the sheet (its top left corner).
struct SheetPlace {
    int left = 0;
    int top = 0;
};
SheetPlace sheet_place(int tile);

}  // namespace kvr::tool
