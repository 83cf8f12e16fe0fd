// Where a press of the left button on the tile picture, or a drag across it, puts the
// current object. Portable: the main window hands in the mouse position it was told.
#pragma once

#include <cstdint>

#include "editor/ui/marker_geometry.h"

namespace kvr::ui {

struct PicturePoint {
    int pixel_x = 0;  // the picture pixel pointed at, 0..511
    int pixel_y = 0;
    std::uint8_t x = 0;  // the object's place on the tile: half the pixel, rounded down
    std::uint8_t y = 0;
    bool operator==(const PicturePoint&) const = default;
};

// `mouse_x`, `mouse_y`: pixels from the picture's top left corner, any value (a drag goes on
// outside the picture). A position off the 512 x 512 picture is taken to its nearest edge
// pixel, so the halves stay bytes and the marker stays over the picture where they say.
PicturePoint picture_point(int mouse_x, int mouse_y);

// The current object's marker after a press or a drag: 3 pixels up and left of the pixel.
MarkerPlace pointed_marker_place(float picture_left, float picture_top, const PicturePoint& point);

}  // namespace kvr::ui
