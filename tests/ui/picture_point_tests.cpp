// Where a press or a drag on the tile picture puts the current object and its marker.
#include <gtest/gtest.h>

#include <climits>

#include "editor/ui/marker_geometry.h"
#include "editor/ui/picture_point.h"

namespace kvr::ui {
namespace {

TEST(PicturePoint, HalvesThePixelDownwards) {
    EXPECT_EQ(picture_point(101, 50), (PicturePoint{101, 50, 50, 25}));
    EXPECT_EQ(picture_point(100, 51), (PicturePoint{100, 51, 50, 25}));
    EXPECT_EQ(picture_point(0, 1), (PicturePoint{0, 1, 0, 0}));
    EXPECT_EQ(picture_point(510, 511), (PicturePoint{510, 511, 255, 255}));
}

TEST(PicturePoint, PositionsOffThePictureTakeTheNearestEdgePixel) {
    EXPECT_EQ(picture_point(-1, -40), (PicturePoint{0, 0, 0, 0}));
    EXPECT_EQ(picture_point(512, 700), (PicturePoint{511, 511, 255, 255}));
    EXPECT_EQ(picture_point(INT_MIN, INT_MAX), (PicturePoint{0, 511, 0, 255}));
    EXPECT_EQ(picture_point(-5, 300), (PicturePoint{0, 300, 0, 150}));
}

TEST(PicturePoint, TheMarkerStandsThreePixelsUpAndLeftOfThePixel) {
    EXPECT_EQ(pointed_marker_place(8, 8, picture_point(101, 50)), (MarkerPlace{106, 55}));
    EXPECT_EQ(pointed_marker_place(8, 8, picture_point(-9, 900)), (MarkerPlace{5, 516}));
    // A fractional picture place is kept in single precision, as marker places are.
    EXPECT_EQ(pointed_marker_place(8.5f, 0.25f, picture_point(2, 3)), (MarkerPlace{7.5f, 0.25f}));
}

}  // namespace
}  // namespace kvr::ui
