/*
 * Paints a TileLayout into per-pixel maps of 256 by 256: a use class for each pixel, a palette
 * index for its colour, and the sea depth. A Canvas holds the use and colour arrays, and
 * build_tile_maps runs the painters in a fixed order, each one overwriting what came before. The
 * later painters (rivers, rails, roads) also read the use left beneath them to choose between a
 * bridge, a bank, a verge or nothing. Only the sea painter writes depth. demo_palette turns a
 * colour index, built as material times kShades plus shade, into RGB.
 */
#include "tools/demo_data/tile_maps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvr::demo {

namespace {

// One entry per pixel; the painters recover x and y from an index as i % kTileSize and i /
// kTileSize.
constexpr int kPixels = kTileSize * kTileSize;
// Marks pixels that line_distance did not reach, so any threshold test against them fails.
constexpr float kFar = std::numeric_limits<float>::max();

// Samples each pixel at its centre, so pixel (0, 0) is the point (0.5, 0.5); fill_outline uses the
// same row centres.
Point centre_of(int x, int y) { return {x + 0.5, y + 0.5}; }

class Canvas {
public:
    // Every pixel starts Open with colour index 0, but paint_ground sets every pixel on every
    // path, so these values never survive.
    Canvas() : use(kPixels, Use::Open), colour(kPixels, 0) {}
    // Colour index is material * kShades + the rounded shade, so each material owns a run of
    // kShades palette entries.
    void set(int i, Use u, Material m, double shade) {
        // Rounds to the nearest shade and saturates, so a shade of -2 becomes 0 and one past the
        // top becomes kShades - 1.
        const int s = std::clamp(static_cast<int>(std::lround(shade)), 0, kShades - 1);
        use[static_cast<std::size_t>(i)] = u;
        colour[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<int>(m) * kShades + s);
    }
    Use at(int i) const { return use[static_cast<std::size_t>(i)]; }

    // Read back by later painters to decide how to draw over earlier ones, e.g. bridges over River
    // or Sea.
    std::vector<Use> use;
    // Palette index into demo_palette.
    std::vector<std::uint8_t> colour;
};

// Distance from each pixel centre to the nearest segment of the polylines, worked out only
// within `reach` of them (kFar elsewhere). Open polylines when `closed` is false.
std::vector<float> line_distance(const std::vector<std::vector<Point>>& lines, bool closed, double reach) {
    // Each pixel keeps the smallest distance found over every segment of every line.
    std::vector<float> dist(kPixels, kFar);
    for (const auto& pts : lines) {
        const std::size_t n = pts.size();
        // Closed: n segments with the last wrapping to the first; open: n - 1. An empty list gives
        // 0 either way, so the modulo below never divides by zero.
        const std::size_t segments = closed ? n : (n == 0 ? 0 : n - 1);
        for (std::size_t i = 0; i < segments; ++i) {
            const Point a = pts[i];
            const Point b = pts[(i + 1) % n];
            // Only the segment's bounding box grown by reach is visited, clamped to the tile; box
            // corners can still hold distances up to about reach times the square root of two.
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
            const int x1 = std::min(kTileSize - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
            const int y1 = std::min(kTileSize - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const auto d = static_cast<float>(segment_distance(centre_of(x, y), a, b));
                    float& cell = dist[static_cast<std::size_t>(TileMaps::index(x, y))];
                    if (d < cell) cell = d;
                }
            }
        }
    }
    return dist;
}

// Even-odd fill of a closed outline, row by row through the pixel centres.
std::vector<std::uint8_t> fill_outline(const std::vector<Point>& pts) {
    std::vector<std::uint8_t> inside(kPixels, 0);
    std::vector<double> crossings;
    for (int y = 0; y < kTileSize; ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point a = pts[i];
            const Point b = pts[(i + 1) % pts.size()];
            // The half-open test counts a vertex lying on the row exactly once, skips horizontal
            // edges, and ensures b.y differs from a.y before dividing.
            if ((a.y <= cy) != (b.y <= cy)) crossings.push_back(a.x + (cy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings pair up as entry and exit; a pixel is inside between the first and
        // second, third and fourth, and so on.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Takes the pixels whose centres lie between the two crossings: crossings 10.2 and
            // 20.7 give from = ceil(9.7) = 10 and to = floor(20.2) = 20.
            const int from = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5)));
            const int to = std::min(kTileSize - 1, static_cast<int>(std::floor(crossings[k + 1] - 0.5)));
            for (int x = from; x <= to; ++x) inside[static_cast<std::size_t>(TileMaps::index(x, y))] = 1;
        }
    }
    return inside;
}

// How far inside a ragged ellipse a point lies, in units of its smaller radius: positive
// inside, negative outside.
double ellipse_margin(const Ellipse& e, Point p, std::uint32_t seed) {
    // Coordinates scaled so the plain ellipse edge sits at radius 1.
    const double dx = (p.x - e.centre.x) / e.rx;
    const double dy = (p.y - e.centre.y) / e.ry;
    // The noise moves the edge in or out per point, which gives the ragged outline; with noise at
    // 0.5 the edge is the ellipse itself.
    const double limit = 1 + (fractal_noise(p.x, p.y, 22, 3, seed) - 0.5) * 0.45;
    // At the centre the margin is limit times the smaller radius; on the plain ellipse line with
    // noise at 0.5 it is 0.
    return (limit - std::sqrt(dx * dx + dy * dy)) * std::min(e.rx, e.ry);
}

// Calls f(x, y, index, centre) for every pixel that a ragged ellipse (with `border` more
// around it) can reach.
template <typename F>
void for_each_pixel_near(const Ellipse& e, double border, F f) {
    // The 1.25 factor leaves room for the ragged edge to poke past the radius; border widens the
    // box further and the extra 1 covers rounding.
    const double gx = e.rx * 1.25 + border + 1;
    const double gy = e.ry * 1.25 + border + 1;
    const int x0 = std::max(0, static_cast<int>(std::floor(e.centre.x - gx)));
    const int x1 = std::min(kTileSize - 1, static_cast<int>(std::ceil(e.centre.x + gx)));
    const int y0 = std::max(0, static_cast<int>(std::floor(e.centre.y - gy)));
    const int y1 = std::min(kTileSize - 1, static_cast<int>(std::ceil(e.centre.y + gy)));
    // f receives only the pixel index and its centre.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) f(TileMaps::index(x, y), centre_of(x, y));
}

double grass_shade(Point p, std::uint32_t seed) {
    // Two noise terms, the first weighted three times the second, around a middle shade of 7; with
    // both at 0.5 the shade is exactly 7.
    return 7 + (fractal_noise(p.x, p.y, 70, 4, seed) - 0.5) * 6 + (value_noise(p.x, p.y, 2.5, seed + 3) - 0.5) * 2;
}

void paint_grass(Canvas& c, int i, Point p, std::uint32_t seed) {
    c.set(i, Use::Open, Material::Grass, grass_shade(p, seed));
}

// Tree crowns: round blobs around jittered lattice points, lit from the north-west, with
// dark gaps between them.
double canopy_shade(Point p, std::uint32_t seed) {
    constexpr double kSpacing = 4.5;
    // Each lattice cell holds one crown site jittered within it, so the 3 by 3 neighbourhood holds
    // every crown that can cover p.
    const int ci = static_cast<int>(std::floor(p.x / kSpacing));
    const int cj = static_cast<int>(std::floor(p.y / kSpacing));
    double best = 1e9;
    double shade = 1;
    for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
            const int gi = ci + di, gj = cj + dj;
            const Point site{(gi + hash_unit(gi, gj, seed + 14)) * kSpacing,
                             (gj + hash_unit(gi, gj, seed + 15)) * kSpacing};
            // Crown radii fall between 2.2 and 3.8 units when hash_unit stays in 0..1.
            const double radius = 2.2 + hash_unit(gi, gj, seed + 16) * 1.6;
            const Point d = p - site;
            const double r = length(d) / radius;
            // Keeps the crown in which p lies relatively deepest; where no crown covers p, shade
            // stays 1 and shows as a dark gap.
            if (r >= 1 || r >= best) continue;
            best = r;
            const double lit = -(d.x + d.y) * 0.7071 / radius;  // +1 on the side facing the light
            // At a crown's centre r = 0 and lit = 0, giving 10 plus up to 2 from the hash.
            shade = 5 + 5 * (1 - r) + 2.5 * lit + hash_unit(gi, gj, seed + 17) * 2;
        }
    }
    return shade + (fractal_noise(p.x, p.y, 50, 2, seed + 13) - 0.5) * 3;
}

void paint_canopy(Canvas& c, int i, Point p, std::uint32_t seed) {
    c.set(i, Use::Wood, Material::Forest, canopy_shade(p, seed));
}

// A patchwork of fields: the cells around jittered lattice points, each with its own crop
// and furrow direction, bordered by hedges.
void paint_field(Canvas& c, int i, Point p, double size, std::uint32_t seed) {
    const int ci = static_cast<int>(std::floor(p.x / size));
    const int cj = static_cast<int>(std::floor(p.y / size));
    double d1 = 1e9, d2 = 1e9;
    Point s1{}, s2{};
    int bi = 0, bj = 0;
    for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
            const int gi = ci + di, gj = cj + dj;
            // Sites stay within the middle 70 % of their cells, so the 3 by 3 search always finds
            // the two nearest.
            const Point site{(gi + 0.15 + 0.7 * hash_unit(gi, gj, seed)) * size,
                             (gj + 0.15 + 0.7 * hash_unit(gi, gj, seed + 1)) * size};
            const double d = length(p - site);
            if (d < d1) {
                d2 = d1;
                s2 = s1;
                d1 = d;
                s1 = site;
                bi = gi;
                bj = gj;
            } else if (d < d2) {
                d2 = d;
                s2 = site;
            }
        }
    }
    // Distance to the border between the two nearest cells.
    const double border = (d2 * d2 - d1 * d1) / (2 * std::max(1e-6, length(s2 - s1)));
    // Noise breaks the hedges into stretches, leaving gaps along the borders.
    if (border < 1.3 && value_noise(p.x, p.y, 9, seed + 5) > 0.3) {
        c.set(i, Use::Hedge, Material::Hedge, 3 + value_noise(p.x, p.y, 2.2, seed + 6) * 8);
        return;
    }
    const double kind = hash_unit(bi, bj, seed + 2);
    // kind below 0.3 gives green crop, up to 0.55 yellow, up to 0.75 ploughed, and the rest grass.
    const Material crop = kind < 0.3    ? Material::CropGreen
                          : kind < 0.55 ? Material::CropYellow
                          : kind < 0.75 ? Material::Ploughed
                                        : Material::Grass;
    double shade = 6 + hash_unit(bi, bj, seed + 4) * 3 + (fractal_noise(p.x, p.y, 40, 3, seed + 7) - 0.5) * 3;
    if (crop != Material::Grass) {
        const double angle = hash_unit(bi, bj, seed + 3) * kPi;
        // Position along the furrow direction; furrows run across it in alternating bright and
        // dark halves of each period.
        const double t = p.x * std::cos(angle) + p.y * std::sin(angle);
        const double period = crop == Material::Ploughed ? 3.0 : 4.0;
        // Adding 4096 keeps the fmod argument positive for negative t, so the result stays in
        // 0..period.
        shade += std::fmod(t + 4096.0, period) < period / 2 ? 1.0 : -1.0;
    }
    // Only reached where no hedge was drawn.
    if (border < 0.8) shade -= 2;  // a furrow or track where there is no hedge
    c.set(i, Use::Open, crop, shade);
}

std::vector<float> mountain_heights(const TileLayout& layout) {
    std::vector<float> h(kPixels);
    float top = 0;
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const Point p = centre_of(x, y);
            double v = 0;
            for (const Mountain& m : layout.mountains) {
                const Point d = p - m.centre;
                // Each mountain is a Gaussian bump whose radius acts as its spread: at one radius
                // away it adds about 0.61 of its height.
                v += m.height * std::exp(-dot(d, d) / (2 * m.radius * m.radius));
            }
            const double ridged = 1 - std::fabs(2 * fractal_noise(p.x, p.y, 44, 5, layout.seed + 21) - 1);
            // The ridge term scales the bumps between 0.55 and 1.2 times, sharpening crests, and a
            // small noise term roughens everything.
            v = v * (0.55 + 0.65 * ridged) + 0.06 * fractal_noise(p.x, p.y, 10, 3, layout.seed + 22);
            h[static_cast<std::size_t>(TileMaps::index(x, y))] = static_cast<float>(v);
            top = std::max(top, static_cast<float>(v));
        }
    }
    // Normalises so the tallest pixel is 1, which makes the snow and rock thresholds below
    // relative to each tile's own peak.
    for (float& v : h) v /= top;
    return h;
}

void paint_mountains(Canvas& c, const TileLayout& layout) {
    const std::vector<float> h = mountain_heights(layout);
    // Clamping repeats the edge value, so gradients at the tile border use a one-sided difference.
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, kTileSize - 1);
        y = std::clamp(y, 0, kTileSize - 1);
        return static_cast<double>(h[static_cast<std::size_t>(TileMaps::index(x, y))]);
    };
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const int i = TileMaps::index(x, y);
            const Point p = centre_of(x, y);
            // Light from the north-west.
            const double k = 70;
            // Central differences scaled by k turn the normalised heights into slopes for the
            // normal.
            const double gx = (at(x + 1, y) - at(x - 1, y)) * k;
            const double gy = (at(x, y + 1) - at(x, y - 1)) * k;
            const double nlen = std::sqrt(gx * gx + gy * gy + 1);
            // On flat ground gx = gy = 0 and lum = 0.53; slopes rising towards the south-east face
            // the light and score higher.
            const double lum = (0.6 * gx + 0.6 * gy + 0.53) / nlen;  // dot((-gx,-gy,1)/n, (-.6,-.6,.53))
            const double v = at(x, y);
            const double jitter = (fractal_noise(p.x, p.y, 24, 4, layout.seed + 23) - 0.5) * 0.22;
            // steep above 2.2 means the height changes by more than 2.2 / 70 over two pixels,
            // which turns even low ground to rock.
            const double steep = std::sqrt(gx * gx + gy * gy);
            // Flat ground gets (0.53 - 0.6) * 8 = -0.56.
            const double light = (lum - 0.6) * 8;  // the hillside's light on top of the ground's own shade
            // Bands from the top: snow above 0.86, rock above 0.5 or on steep slopes, then forest
            // or grass chosen by noise.
            if (v + jitter > 0.86) {
                c.set(i, Use::Snow, Material::Snow, 4 + lum * 13);
            } else if (v + jitter > 0.5 || steep > 2.2) {
                c.set(i, Use::Rock, Material::Rock,
                      2 + lum * 13 + (value_noise(p.x, p.y, 2.5, layout.seed + 24) - 0.5) * 3);
            } else if (fractal_noise(p.x, p.y, 40, 3, layout.seed + 25) > 0.5) {
                c.set(i, Use::Wood, Material::Forest, canopy_shade(p, layout.seed) + light);
            } else {
                c.set(i, Use::Open, Material::Grass,
                      5 + light + (value_noise(p.x, p.y, 4, layout.seed + 26) - 0.5) * 2);
            }
        }
    }
}

void paint_ground(Canvas& c, const TileLayout& layout) {
    // Mountains need the whole height field before shading, so they are painted in their own pass.
    if (layout.ground == Ground::Mountain) {
        paint_mountains(c, layout);
        return;
    }
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const int i = TileMaps::index(x, y);
            const Point p = centre_of(x, y);
            switch (layout.ground) {
                case Ground::Fields:
                    paint_field(c, i, p, layout.field_size, layout.seed);
                    break;
                case Ground::Forest:
                    paint_canopy(c, i, p, layout.seed);
                    break;
                // Grass and Sea ground both come here; water appears only where layout.sea is
                // later filled.
                default:
                    paint_grass(c, i, p, layout.seed);
                    break;
            }
        }
    }
}

void paint_woods(Canvas& c, const TileLayout& layout) {
    for (std::size_t w = 0; w < layout.woods.size(); ++w) {
        // Each wood gets its own noise seed for its ragged outline, while the crowns use
        // layout.seed so they line up with forest ground.
        const std::uint32_t seed = layout.seed + 31 + static_cast<std::uint32_t>(w);
        for_each_pixel_near(layout.woods[w], 0, [&](int i, Point p) {
            if (ellipse_margin(layout.woods[w], p, seed) > 0) paint_canopy(c, i, p, layout.seed);
        });
    }
    // Clearings are painted after woods, so they cut grass into both woods and forest ground.
    for (std::size_t w = 0; w < layout.clearings.size(); ++w) {
        const std::uint32_t seed = layout.seed + 41 + static_cast<std::uint32_t>(w);
        for_each_pixel_near(layout.clearings[w], 0, [&](int i, Point p) {
            if (ellipse_margin(layout.clearings[w], p, seed) > 0) paint_grass(c, i, p, layout.seed);
        });
    }
}

// Town blocks between a rotated grid of streets, each block split into four lots with a
// building on most of them; the outskirts thin out into the surrounding ground.
void paint_towns(Canvas& c, const TileLayout& layout) {
    constexpr double kBlock = 26;
    constexpr double kStreet = 4;
    const double ca = std::cos(layout.street_angle);
    const double sa = std::sin(layout.street_angle);
    for (std::size_t t = 0; t < layout.towns.size(); ++t) {
        const Ellipse& town = layout.towns[t];
        const std::uint32_t seed = layout.seed + 51 + static_cast<std::uint32_t>(t);
        for_each_pixel_near(town, 0, [&](int i, Point p) {
            // Divided back by the smaller radius, so margin is 0 at the edge and about 1 at the
            // centre.
            const double margin = ellipse_margin(town, p, seed) / std::min(town.rx, town.ry);
            // Outside the town the ground painted earlier stays.
            if (margin <= 0) return;
            const Point d = p - town.centre;
            // Rotates into the street grid; the 4096-block offset keeps u and v positive so block
            // numbers stay non-negative.
            const double u = d.x * ca + d.y * sa + 4096 * kBlock;
            const double v = -d.x * sa + d.y * ca + 4096 * kBlock;
            const auto bi = static_cast<std::int32_t>(std::floor(u / kBlock));
            const auto bj = static_cast<std::int32_t>(std::floor(v / kBlock));
            const double fu = u - bi * kBlock;
            const double fv = v - bj * kBlock;
            // margin 0.25 and above gives 0; margin 0.1 gives (0.25 - 0.1) / 0.25 = 0.6.
            const double outskirts = margin < 0.25 ? (0.25 - margin) / 0.25 : 0;  // 0 in the centre, 1 at the edge
            // The first kStreet units of each 26-unit block in either direction are street; near
            // the very edge streets are dropped and the ground shows.
            if (fu < kStreet || fv < kStreet) {
                if (outskirts < 0.85)
                    c.set(i, Use::Street, Material::Pavement, 6 + (value_noise(p.x, p.y, 5, seed) - 0.5) * 2);
                return;
            }
            const std::uint32_t block = hash3(bi, bj, seed);
            // Parks are tested first, so a block matching both tests becomes a park.
            if (block % 13 == 0) {  // a park
                const bool tree = value_noise(p.x, p.y, 2.6, seed + 1) > 0.62;
                c.set(i, Use::Park, tree ? Material::Forest : Material::Grass, tree ? 6 : 9);
                return;
            }
            if (block % 17 == 1) {  // a square
                c.set(i, Use::Street, Material::Pavement, 8 + (value_noise(p.x, p.y, 3, seed) - 0.5));
                return;
            }
            // Four lots per block, split at a point of the block's own.
            const double inner = kBlock - kStreet;
            const double lu = fu - kStreet;
            const double lv = fv - kStreet;
            // Split points fall between 7 and 14 within the 22 inner units, leaving lots 7 to 14
            // and 8 to 15 units wide.
            const double su = 7 + (block >> 4) % 8;
            const double sv = 7 + (block >> 8) % 8;
            const int lot_u = lu < su ? 0 : 1;
            const int lot_v = lv < sv ? 0 : 1;
            const double u0 = lot_u ? su : 0, u1 = lot_u ? inner : su;
            const double v0 = lot_v ? sv : 0, v1 = lot_v ? inner : sv;
            // Doubled block numbers plus the lot side give each of the four lots its own hash.
            const std::uint32_t lot = hash3(bi * 2 + lot_u, bj * 2 + lot_v, seed + 2);
            // About 6 % of lots are empty in the centre, rising to 96 % at the edge.
            const double empty = 0.06 + 0.9 * outskirts;
            if ((lot % 1000) / 1000.0 < empty) {
                // Further out, empty lots are left unpainted and show the ground beneath.
                if (outskirts < 0.4) c.set(i, Use::Park, Material::Grass, 6 + value_noise(p.x, p.y, 3, seed) * 2);
                return;
            }
            // Leaves a one-unit rim inside each lot around the building.
            if (lu < u0 + 1 || lu >= u1 - 1 || lv < v0 + 1 || lv >= v1 - 1) {
                c.set(i, Use::Street, Material::Pavement, 3);  // yards and alleys in shadow
                return;
            }
            // A pitched roof: the ridge runs along the lot's longer side; the half facing
            // the light is brighter.
            const Material roof = (lot >> 10) % 10 < 6 ? Material::RoofRed : Material::Concrete;
            // Lots exactly square take the ridge along u.
            const bool ridge_along_u = (u1 - u0) >= (v1 - v0);
            const double across = ridge_along_u ? (lv - (v0 + v1) / 2) : (lu - (u0 + u1) / 2);
            double shade = across < 0 ? 10 : 6;
            // Shifts the whole roof by -1, 0 or +1 so neighbouring roofs differ.
            shade += static_cast<double>((lot >> 14) % 3) - 1;
            c.set(i, Use::Building, roof, shade);
        });
    }
}

void paint_airfield(Canvas& c, const TileLayout& layout) {
    if (!layout.runway) return;
    const RunwayFrame f = runway_frame(*layout.runway);
    const double half_width = layout.runway->width / 2;
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const Point p = centre_of(x, y);
            const int i = TileMaps::index(x, y);
            // a runs along the runway from its middle, sd sideways, positive towards the taxiway
            // and apron.
            const double a = dot(p - f.centre, f.along);
            const double sd = dot(p - f.centre, f.side);
            const double aa = std::fabs(a);
            if (aa < f.half_length && std::fabs(sd) < half_width) {
                double shade = 11 + (value_noise(p.x, p.y, 4, layout.seed + 61) - 0.5) * 2;
                Material m = Material::Concrete;
                // Dashes 7 units long with 7-unit gaps, stopping 12 units short of each end.
                const bool centre_line = std::fabs(sd) < 0.8 && std::fmod(a + 4096, 14) < 7 && aa < f.half_length - 12;
                const bool threshold =
                    aa > f.half_length - 9 && aa < f.half_length - 3 && std::fmod(sd + 64, 2.6) < 1.3;
                if (centre_line || threshold) {
                    m = Material::Snow;
                    shade = 12;
                }
                c.set(i, Use::Runway, m, shade);
                // Runway pixels are final here, so the links below only show between the runway
                // edge and the taxiway.
                continue;
            }
            // A taxiway 5 units wide centred kTaxiwayOffset to the side, stopping 3.5 units short
            // of the runway ends.
            const bool taxiway = std::fabs(sd - kTaxiwayOffset) < 2.5 && aa < f.half_length - 3.5;
            const bool link =
                (std::fabs(aa - (f.half_length - 6)) < 2.5 || std::fabs(a) < 2.5) && sd > 0 && sd < kTaxiwayOffset;
            const bool apron = aa < kApronHalfLength && sd > kApronNear && sd < kApronFar;
            if (taxiway || link || apron) {
                // Concrete slab joints every 10 units, on the apron only.
                const bool joint = apron && (std::fmod(a + 4096, 10) < 0.8 || std::fmod(sd + 4096, 10) < 0.8);
                c.set(i, Use::Apron, Material::Concrete, joint ? 5 : 8);
                continue;
            }
            // Mown grass around the strips.
            if (aa < f.half_length + 10 && sd > -half_width - 10 && sd < kApronFar + 8) {
                const double stripe = std::fmod(a + 4096, 12) < 6 ? 1 : -1;
                c.set(i, Use::Open, Material::Grass,
                      9 + stripe + (value_noise(p.x, p.y, 20, layout.seed + 62) - 0.5) * 2);
            }
        }
    }
}

void paint_sea(Canvas& c, std::vector<float>& depth, const TileLayout& layout) {
    if (layout.sea.empty()) return;
    // The outline may run past the tile; fill_outline and line_distance clamp to it.
    const std::vector<std::uint8_t> inside = fill_outline(layout.sea);
    constexpr float kOpenSea = 24;  // depth beyond which the sea looks and counts the same
    const std::vector<float> coast = line_distance({layout.sea}, true, kOpenSea);
    for (int y = 0; y < kTileSize; ++y) {
        for (int x = 0; x < kTileSize; ++x) {
            const int i = TileMaps::index(x, y);
            const auto k = static_cast<std::size_t>(i);
            const Point p = centre_of(x, y);
            // Distance to the coastline, capped at kOpenSea; it serves as depth inside and as
            // beach width outside.
            const double d = std::min(coast[k], kOpenSea);
            if (inside[k]) {
                // Land pixels keep the depth of 0 set in build_tile_maps.
                depth[k] = static_cast<float>(d);
                if (d < 1.4) {
                    // A surf line within 1.4 units of the coast, drawn with the Snow material.
                    c.set(i, Use::Sea, Material::Snow, 8 + value_noise(p.x, p.y, 3, layout.seed + 71) * 3);
                } else if (d < 14) {
                    // Shallow water darkens with distance: d = 10 gives 12 - 5 = 7 before noise.
                    c.set(i, Use::Sea, Material::ShallowWater,
                          12 - d * 0.5 + (value_noise(p.x, p.y, 6, layout.seed + 72) - 0.5) * 2);
                } else {
                    const double swell =
                        std::sin(p.x * 0.35 + p.y * 0.18 + fractal_noise(p.x, p.y, 30, 2, layout.seed + 73) * 9);
                    c.set(i, Use::Sea, Material::DeepWater,
                          7 + (fractal_noise(p.x, p.y, 60, 3, layout.seed + 74) - 0.5) * 6 + swell * 0.9);
                }
            } else if (d < 3 + value_noise(p.x, p.y, 30, layout.seed + 75) * 5) {
                c.set(i, Use::Shore, Material::Sand,
                      8 + (value_noise(p.x, p.y, 4, layout.seed + 76) - 0.5) * 3 - d * 0.3);
            }
        }
    }
}

void paint_lakes(Canvas& c, const TileLayout& layout) {
    for (std::size_t n = 0; n < layout.lakes.size(); ++n) {
        const std::uint32_t seed = layout.seed + 81 + static_cast<std::uint32_t>(n);
        // A border of 3 reaches the shore ring drawn outside the lake.
        for_each_pixel_near(layout.lakes[n], 3, [&](int i, Point p) {
            const double m = ellipse_margin(layout.lakes[n], p, seed);
            if (m > 0) {
                c.set(i, Use::Lake, Material::ShallowWater,
                      9 - std::min(m, 14.0) * 0.35 + (value_noise(p.x, p.y, 5, layout.seed + 82) - 0.5) * 1.5);
            } else if (m > -2.2) {
                // A muddy ring about 2.2 units wide around the water.
                c.set(i, Use::Shore, Material::Dirt, 5);
            }
        });
    }
}

// Calls f(index, distance) for every pixel nearer than `reach` to the centre line of `path`;
// `reach` is at most the path's width, the distance worked out around it.
template <typename F>
void for_each_pixel_along(const Path& path, double reach, F f) {
    // Distances are worked out only within path.width, so any reach beyond it would find kFar; a
    // river of width 4 reaches 3.6.
    const std::vector<float> dist = line_distance({path.points}, false, path.width);
    for (int i = 0; i < kPixels; ++i) {
        const double d = dist[static_cast<std::size_t>(i)];
        if (d < reach) f(i, d);
    }
}

void paint_rivers(Canvas& c, const TileLayout& layout) {
    for (const Path& r : layout.rivers) {
        const double half = r.width / 2;
        for_each_pixel_along(r, half + 1.6, [&](int i, double d) {
            const Use under = c.at(i);
            // Rivers stop at sea and lakes, which are painted first.
            if (under == Use::Sea || under == Use::Lake) return;
            const Point p = centre_of(i % kTileSize, i / kTileSize);
            if (d < half) {
                c.set(i, Use::River, Material::ShallowWater,
                      8 - (1 - d / half) * 3 + (value_noise(p.x, p.y, 5, layout.seed + 91) - 0.5) * 1.5);
            } else if (under != Use::River) {
                c.set(i, Use::Shore, Material::Dirt, 4 + value_noise(p.x, p.y, 3, layout.seed + 92) * 2);
            }
        });
    }
}

void paint_rails(Canvas& c, const TileLayout& layout) {
    for (const Path& r : layout.rails) {
        for_each_pixel_along(r, r.width / 2, [&](int i, double d) {
            // Bridge counts as water too, so a rail over an earlier bridge stays a bridge.
            const bool over_water = is_water(c.at(i)) || c.at(i) == Use::Bridge;
            // Two rails at 0.85 to 1.75 units either side of the centre line, on ballast, or on a
            // concrete deck over water.
            if (std::fabs(d - 1.3) < 0.45)
                c.set(i, over_water ? Use::Bridge : Use::Rail, Material::Asphalt, 1);
            else
                c.set(i, over_water ? Use::Bridge : Use::Rail, over_water ? Material::Concrete : Material::Dirt,
                      over_water ? 5 : 3);
        });
    }
}

void paint_quays(Canvas& c, const TileLayout& layout) {
    for (const Path& q : layout.quays) {
        const double half = q.width / 2;
        for_each_pixel_along(q, half,
                             [&](int i, double d) { c.set(i, Use::Street, Material::Concrete, d > half - 1 ? 4 : 8); });
    }
}

void paint_roads(Canvas& c, const TileLayout& layout) {
    for (const Path& r : layout.roads) {
        const double half = r.width / 2;
        for_each_pixel_along(r, half + 1, [&](int i, double d) {
            const Use under = c.at(i);
            // Water or an existing bridge, such as a rail bridge, makes the road a bridge too.
            const bool over_water = is_water(under) || under == Use::Bridge;
            const Point p = centre_of(i % kTileSize, i / kTileSize);
            if (d < half) {
                if (over_water)
                    c.set(i, Use::Bridge, Material::Concrete, 9);
                else
                    c.set(i, Use::Road, Material::Asphalt,
                          7 + (fractal_noise(p.x, p.y, 12, 2, layout.seed + 101) - 0.5) * 2);
            } else if (over_water) {
                c.set(i, Use::Bridge, Material::Concrete, 4);  // parapet
            } else if (under != Use::Road && under != Use::Street && under != Use::Building) {
                c.set(i, Use::Road, Material::Dirt, 6);  // verge
            }
        });
    }
}

}  // namespace

// Shore and Bridge do not count as water.
bool is_water(Use u) { return u == Use::Sea || u == Use::River || u == Use::Lake; }

const std::array<Rgb, 256>& demo_palette() {
    // Built once on first use as a function-local static.
    static const std::array<Rgb, 256> palette = [] {
        // Mid-tone of each material; shades run from 55 % to 137 % of it.
        const Rgb base[kMaterialCount] = {
            {34, 74, 128},  {56, 112, 150},  {206, 190, 142}, {96, 138, 62},   {122, 158, 64}, {196, 176, 96},
            {136, 104, 72}, {44, 88, 44},    {128, 118, 106}, {218, 220, 228}, {92, 92, 94},   {150, 130, 98},
            {162, 78, 58},  {168, 164, 156}, {128, 122, 116}, {58, 94, 46},
        };
        // Indices past kMaterialCount * kShades stay black.
        std::array<Rgb, 256> p{};
        for (int m = 0; m < kMaterialCount; ++m) {
            for (int s = 0; s < kShades; ++s) {
                // Shade s scales the base by 0.55 + 0.055 * s, so a channel of 100 becomes 55 at
                // shade 0.
                const double k = 0.55 + 0.055 * s;
                // Bright shades of light materials saturate at 255.
                auto ch = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255L, std::lround(v * k))); };
                // Same index layout as Canvas::set.
                p[static_cast<std::size_t>(m * kShades + s)] = {ch(base[m].r), ch(base[m].g), ch(base[m].b)};
            }
        }
        return p;
    }();
    return palette;
}

TileMaps build_tile_maps(const TileLayout& layout) {
    Canvas c;
    // Only paint_sea writes depth; everything else stays 0.
    std::vector<float> depth(kPixels, 0.0f);
    paint_ground(c, layout);
    paint_woods(c, layout);
    paint_towns(c, layout);
    paint_airfield(c, layout);
    // The sea comes after towns and airfield so the coastline covers them where they overlap.
    paint_sea(c, depth, layout);
    paint_lakes(c, layout);
    // Rivers, then rails and roads, read the use beneath them, so they must follow the water
    // painters; roads come last so their verges can check for roads and streets.
    paint_rivers(c, layout);
    paint_rails(c, layout);
    paint_quays(c, layout);
    paint_roads(c, layout);
    TileMaps maps;
    // The canvas is not used after its arrays are moved out.
    maps.use = std::move(c.use);
    maps.colour = std::move(c.colour);
    maps.sea_depth = std::move(depth);
    return maps;
}

}  // namespace kvr::demo
