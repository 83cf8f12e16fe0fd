/*
 * Turns a mouse position on the tile picture into a clamped picture pixel and a tile place, and
 * places the current object's marker from that pixel.
 */
#include "editor/ui/picture_point.h"

#include <algorithm>

namespace kvr::ui {

namespace {
constexpr int kLastPixel = kPixelsPerUnit * 255 + 1;
}  // namespace

PicturePoint picture_point(int mouse_x, int mouse_y) {
    PicturePoint p;
    // For example, mouse (-7, 600) becomes pixel (0, 511) and place (0, 255).
    p.pixel_x = std::clamp(mouse_x, 0, kLastPixel);
    p.pixel_y = std::clamp(mouse_y, 0, kLastPixel);
    p.x = static_cast<std::uint8_t>(p.pixel_x / kPixelsPerUnit);
    p.y = static_cast<std::uint8_t>(p.pixel_y / kPixelsPerUnit);
    return p;
}

MarkerPlace pointed_marker_place(float picture_left, float picture_top, const PicturePoint& point) {
    return {picture_left + static_cast<float>(point.pixel_x) - 3.0f, picture_top + static_cast<float>(point.pixel_y) - 3.0f};
}

}  // namespace kvr::ui
