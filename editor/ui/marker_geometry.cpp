#include "editor/ui/marker_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kvr::ui {

MarkerPlace in_use_marker_place(float picture_left, float picture_top, std::uint8_t x, std::uint8_t y) {
    // 2x is whole; the sums are formed in single precision.
    const float left = picture_left + static_cast<float>(kPixelsPerUnit * x) - 2.0f;
    const float top = picture_top + static_cast<float>(kPixelsPerUnit * y) - 2.0f;
    return {left, top};
}

float edited_marker_coordinate(float picture_origin, double value) {
    return picture_origin + static_cast<float>(kPixelsPerUnit * value) - 3.0f;
}

MarkerPlace shifted(MarkerPlace place, float by) { return {place.left + by, place.top + by}; }

IndicatorEnd indicator_end(std::uint8_t orientation) {
    const int o = orientation;
    const double u = kPi / 128.0;
    const auto t = [u](int units) { return 5.0 * std::tan(units * u); };
    // One octant at a time, counter-clockwise from north; the corners and the four
    // compass points are exact.
    if (o == 0) return {5, 0};
    if (o < 32) return {5 - t(o), 0};
    if (o == 32) return {0, 0};
    if (o < 64) return {0, 5 - t(64 - o)};
    if (o == 64) return {0, 5};
    if (o < 96) return {0, 5 + t(o - 64)};
    if (o == 96) return {0, 10};
    if (o < 128) return {5 - t(128 - o), 10};
    if (o == 128) return {5, 10};
    if (o < 160) return {5 + t(o - 128), 10};
    if (o == 160) return {10, 10};
    if (o < 192) return {10, 5 + t(192 - o)};
    if (o == 192) return {10, 5};
    if (o < 224) return {10, 5 - t(o - 192)};
    if (o == 224) return {10, 0};
    return {5 + t(256 - o), 0};
}

long round_half_even(double value) {
    // Spelt out rather than left to the floating-point rounding mode.
    const double below = std::floor(value);
    const double rest = value - below;
    long whole = static_cast<long>(below);
    if (rest > 0.5 || (rest == 0.5 && whole % 2 != 0)) ++whole;
    return whole;
}

IndicatorPixel indicator_end_rounded(std::uint8_t orientation) {
    const IndicatorEnd end = indicator_end(orientation);
    return {static_cast<int>(round_half_even(end.x)), static_cast<int>(round_half_even(end.y))};
}

namespace {

// A pen end covers the 2 x 2 pixels up and left of its point.
bool pen_end_covers(int end_x, int end_y, int x, int y) {
    return x >= end_x - 1 && x <= end_x && y >= end_y - 1 && y <= end_y;
}

int rounded_away_from_zero(double v) { return v < 0 ? -static_cast<int>(std::ceil(-v)) : static_cast<int>(std::ceil(v)); }
int rounded_to_nearest(double v) { return v < 0 ? -static_cast<int>(std::floor(-v + 0.5)) : static_cast<int>(std::floor(v + 0.5)); }

// Even-odd test of the pixel (x, y) against a polygon with whole-number corners, a pixel
// counting as inside from an edge crossing at or left of it up to the next one. Exact:
// everything stays in whole numbers.
bool polygon_covers(const int (&corners)[4][2], int x, int y) {
    int crossings = 0;
    for (int i = 0; i < 4; ++i) {
        int x1 = corners[i][0], y1 = corners[i][1];
        int x2 = corners[(i + 1) % 4][0], y2 = corners[(i + 1) % 4][1];
        if (y1 == y2) continue;
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        if (y < y1 || y >= y2) continue;
        // The crossing lies at x1 + (y - y1) (x2 - x1) / (y2 - y1); is it at or left of x?
        if (x1 * (y2 - y1) + (y - y1) * (x2 - x1) <= x * (y2 - y1)) ++crossings;
    }
    return crossings % 2 == 1;
}

}  // namespace

bool indicator_covers(IndicatorPixel end, int row, int column) {
    const int sx = kIndicatorCentre, sy = kIndicatorCentre;
    const int x = column, y = row;
    if (pen_end_covers(sx, sy, x, y) || pen_end_covers(end.x, end.y, x, y)) return true;
    const int dx = end.x - sx, dy = end.y - sy;
    if (dx == 0 && dy == 0) return false;
    // Straight up, down or across: a band 2 pixels wide, up and left of the line.
    if (dx == 0) return x >= sx - 1 && x <= sx && y >= std::min(sy, end.y) && y < std::max(sy, end.y);
    if (dy == 0) return y >= sy - 1 && y <= sy && x >= std::min(sx, end.x) && x < std::max(sx, end.x);
    // Slanted: a parallelogram whose sides lie half the pen's width out on either side,
    // the side towards the right rounded away from the line and the other to the nearest
    // pixel.
    const double length = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    double nx = -dy / length, ny = dx / length;
    if (nx < 0) {
        nx = -nx;
        ny = -ny;
    }
    const int ax = rounded_away_from_zero(nx), ay = rounded_away_from_zero(ny);
    const int bx = rounded_to_nearest(-nx), by = rounded_to_nearest(-ny);
    const int corners[4][2] = {{sx + ax, sy + ay}, {end.x + ax, end.y + ay}, {end.x + bx, end.y + by}, {sx + bx, sy + by}};
    return polygon_covers(corners, x, y);
}

}  // namespace kvr::ui
