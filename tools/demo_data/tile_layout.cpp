#include "tools/demo_data/tile_layout.h"

#include <type_traits>

#include "editor/data/object_table.h"

namespace kvr::demo {

namespace {

// Paths enter and leave at the middle of an edge, a little past it, so that rivers and roads
// of neighbouring tiles meet.
constexpr Point kNorth{128, -12};
constexpr Point kSouth{128, 268};
constexpr Point kWest{-12, 128};
constexpr Point kEast{268, 128};

// A road or railway as sketched: the points it passes through, smoothed when laid out.
struct Route {
    std::vector<Point> through;
    double width = 5;
};

// A river as sketched. Laid out, it is smoothed and meanders up to `wander` either side;
// `seed_step` keeps two rivers of one tile from meandering alike.
struct Stream {
    std::vector<Point> through;
    double width = 12;
    double wander = 9;
    std::uint32_t seed_step = 0;
};

// A tile as drawn by hand: its layout with the paths and the shore still coarse. Every member
// has a default, so that a sketch names only what its tile holds.
struct TileSketch {
    Ground ground = Ground::Grass;
    double field_size = 48;
    std::vector<Point> sea{};     // closed outline; empty: no sea
    double shore_roughness = 12;  // how far the shore strays from the outline; 0: not at all
    std::vector<Stream> rivers{};
    std::vector<Route> roads{};
    std::vector<Route> rails{};
    std::vector<Path> quays{};  // straight, as sketched
    std::vector<Ellipse> lakes{};
    std::vector<Ellipse> towns{};
    double street_angle = 0;
    std::vector<Ellipse> woods{};
    std::vector<Ellipse> clearings{};
    std::vector<Mountain> mountains{};
    std::optional<Runway> runway{};
    ObjectPlan objects = ObjectPlan::Usual;
};

// A square well past the tile: the whole tile is sea.
std::vector<Point> open_sea() { return {{-200, -200}, {456, -200}, {456, 456}, {-200, 456}}; }

// The shore of two tiles, a coast and a river mouth.
std::vector<Point> sea_to_north() {
    return {{-60, -60}, {316, -60}, {316, 94}, {200, 106}, {120, 86}, {40, 100}, {-60, 96}};
}

const TileSketch& sketch_of(int tile) {
    // clang-format off
    static const TileSketch sketches[] = {
        // 0 Field8: farmland with an airfield
        {.ground = Ground::Fields, .field_size = 50,
         .roads = {Route{{{-12, 236}, {100, 226}, {180, 238}, {268, 224}}},
                   Route{{{200, 234}, {192, 205}, {170, 178}, {159, 166}}, 3}},
         .woods = {{{40, 60}, 34, 24}, {{226, 34}, 30, 20}},
         .runway = Runway{{52, 172}, {204, 84}, 12}},
        // 1 Grass
        {.roads = {Route{{kWest, {80, 112}, {150, 128}, {268, 104}}, 3}},
         .lakes = {{{100, 175}, 22, 15}},
         .woods = {{{60, 70}, 30, 22}, {{190, 185}, 40, 26}, {{205, 60}, 18, 14}},
         .objects = ObjectPlan::Parachutists},
        // 2 Water
        {.sea = open_sea(), .shore_roughness = 0, .objects = ObjectPlan::Convoy},
        // 3 Coast1: sea to the north
        {.ground = Ground::Fields, .field_size = 44, .sea = sea_to_north(),
         .roads = {Route{{{-12, 172}, {128, 160}, {268, 176}}}},
         .woods = {{{210, 222}, 30, 20}}},
        // 4 Coast3: sea in the north-east corner
        {.sea = {{100, -60}, {316, -60}, {316, 160}, {268, 150}, {190, 100}, {130, 40}, {110, -12}},
         .roads = {Route{{kWest, {90, 140}, kSouth}}},
         .woods = {{{60, 190}, 35, 25}}},
        // 5 Coast2: sea to the west
        {.ground = Ground::Fields, .field_size = 46,
         .sea = {{-60, -60}, {92, -60}, {96, -12}, {80, 80}, {105, 150}, {90, 268}, {85, 316}, {-60, 316}},
         .roads = {Route{{kNorth, {160, 128}, kSouth}}}},
        // 6 Field1
        {.ground = Ground::Fields, .field_size = 38,
         .roads = {Route{{{-12, 90}, {128, 104}, {268, 110}}, 3}},
         .woods = {{{60, 200}, 22, 16}}},
        // 7 Field2
        {.ground = Ground::Fields, .field_size = 56,
         .roads = {Route{{kNorth, {110, 128}, {60, 268}}, 3}},
         .woods = {{{200, 200}, 30, 24}},
         .objects = ObjectPlan::Parachutists},
        // 8 Field5
        {.ground = Ground::Fields, .field_size = 44,
         .roads = {Route{{kNorth, {128, 128}, kSouth}, 4}},
         .woods = {{{200, 70}, 26, 20}}},
        // 9 Field4
        {.ground = Ground::Fields, .field_size = 60,
         .roads = {Route{{kWest, {128, 170}, kEast}, 3}},
         .lakes = {{{70, 80}, 24, 18}}},
        // 10 City1: a city on a river
        {.rivers = {Stream{{kWest, {128, 146}, {268, 118}}, 12, 5}},
         .roads = {Route{{{112, -12}, {114, 128}, {118, 268}}, 6}, Route{{{-12, 72}, {128, 78}, {268, 84}}, 6}},
         .rails = {Route{{{-12, 218}, {128, 210}, {268, 202}}, 6}},
         .towns = {{{128, 128}, 122, 112}}, .street_angle = 0.0,
         .objects = ObjectPlan::FullTown},
        // 11 City2: a railway town
        {.ground = Ground::Fields, .field_size = 44,
         .roads = {Route{{kNorth, {128, 128}, kSouth}, 6}},
         .rails = {Route{{{-12, 190}, {128, 170}, {268, 150}}, 6}},
         .towns = {{{128, 118}, 100, 86}}, .street_angle = 0.3},
        // 12 City3: an industrial town
        {.ground = Ground::Fields, .field_size = 40,
         .roads = {Route{{kWest, kEast}, 6}},
         .rails = {Route{{{-12, 60}, {128, 70}, {268, 40}}, 6}},
         .towns = {{{140, 140}, 94, 92}}, .street_angle = -0.2,
         .objects = ObjectPlan::Industry},
        // 13 City4: a town at a crossroads
        {.ground = Ground::Fields, .field_size = 48,
         .roads = {Route{{kNorth, kSouth}, 6}, Route{{kWest, kEast}, 6}},
         .towns = {{{128, 128}, 74, 70}}, .street_angle = 0.0},
        // 14 River1
        {.rivers = {Stream{{kNorth, {110, 90}, {150, 170}, kSouth}}},
         .woods = {{{40, 60}, 30, 40}, {{210, 200}, 35, 30}}},
        // 15 River2
        {.ground = Ground::Fields, .field_size = 50,
         .rivers = {Stream{{kWest, {90, 110}, {170, 150}, kEast}}}},
        // 16 River9: a wide meander
        {.rivers = {Stream{{kWest, {60, 90}, {110, 50}, {150, 110}, {160, 200}, {215, 190}, kEast}, 11, 4}},
         .woods = {{{60, 200}, 40, 30}}},
        // 17 River4: from north to east
        {.ground = Ground::Fields, .field_size = 46,
         .rivers = {Stream{{kNorth, {128, 90}, {170, 128}, kEast}}}},
        // 18 River5: from east to south
        {.rivers = {Stream{{kEast, {170, 128}, {128, 170}, kSouth}}},
         .woods = {{{60, 60}, 40, 36}}},
        // 19 River6: from south to west
        {.ground = Ground::Fields, .field_size = 52,
         .rivers = {Stream{{kSouth, {128, 170}, {86, 128}, kWest}}}},
        // 20 River7: from west to north
        {.rivers = {Stream{{kWest, {86, 128}, {128, 86}, kNorth}}},
         .rails = {Route{{{40, 268}, {70, 120}, {120, -12}}, 6}},
         .woods = {{{190, 190}, 45, 35}}},
        // 21 River8: a river with a road bridge
        {.ground = Ground::Fields, .field_size = 48,
         .rivers = {Stream{{kNorth, {140, 100}, {118, 170}, kSouth}}},
         .roads = {Route{{kWest, {128, 140}, kEast}, 5}}},
        // 22 Mount1: one tall peak
        {.ground = Ground::Mountain,
         .mountains = {{{128, 118}, 1.0, 62}, {{60, 200}, 0.55, 40}, {{210, 60}, 0.45, 36}}},
        // 23 Mount4: a ridge with a pass road
        {.ground = Ground::Mountain,
         .roads = {Route{{kSouth, {150, 180}, {150, 90}, {128, 40}, kNorth}, 4}},
         .mountains = {{{30, 92}, 0.8, 44}, {{110, 78}, 1.0, 46}, {{200, 100}, 0.85, 44}}},
        // 24 Mount3: two peaks and a valley
        {.ground = Ground::Mountain,
         .roads = {Route{{{-12, 230}, {90, 170}, {160, 90}, {268, 40}}, 4}},
         .mountains = {{{70, 78}, 0.9, 52}, {{190, 182}, 0.95, 56}},
         .objects = ObjectPlan::None},
        // 25 Mount2: a ridge from north-west to south-east
        {.ground = Ground::Mountain,
         .mountains = {{{40, 40}, 0.8, 42}, {{100, 100}, 1.0, 46}, {{170, 160}, 0.9, 44}, {{232, 222}, 0.7, 40}}},
        // 26 Forst4: forest in the north, fields in the south
        {.ground = Ground::Fields, .field_size = 46,
         .woods = {{{128, 50}, 170, 80}}},
        // 27 Forst1: unbroken forest
        {.ground = Ground::Forest},
        // 28 Forst5: copses on grassland
        {.woods = {{{50, 50}, 40, 32}, {{170, 60}, 44, 32}, {{90, 172}, 48, 36}, {{212, 198}, 34, 40}},
         .objects = ObjectPlan::None},
        // 29 Forst6: forest around a lake
        {.ground = Ground::Forest,
         .lakes = {{{150, 110}, 36, 26}},
         .clearings = {{{150, 110}, 50, 40}}},
        // 30 Forst3: forest with a road through
        {.ground = Ground::Forest,
         .roads = {Route{{kWest, {128, 120}, kEast}, 5}},
         .objects = ObjectPlan::V1SiteByRoad},
        // 31 Forst2: forest with a clearing and a track
        {.ground = Ground::Forest,
         .roads = {Route{{kSouth, {130, 180}, {128, 150}}, 3}},
         .clearings = {{{128, 128}, 52, 42}},
         .objects = ObjectPlan::V1SitesInClearing},
        // 32 Coast4: sea in the south-west corner
        {.sea = {{-60, 120}, {-12, 118}, {60, 150}, {120, 210}, {140, 268}, {140, 316}, {-60, 316}},
         .roads = {Route{{kNorth, {190, 150}, kEast}, 4}},
         .woods = {{{180, 70}, 40, 30}}},
        // 33 Coast5: only the north-west corner is land
        {.ground = Ground::Fields, .field_size = 40,
         .sea = {{316, -60}, {316, 316}, {-60, 316}, {-60, 150}, {-12, 150}, {80, 120}, {140, 70}, {160, -12},
                 {165, -60}},
         .objects = ObjectPlan::None},
        // 34 Road1: north to south
        {.ground = Ground::Fields, .field_size = 48,
         .roads = {Route{{kNorth, {120, 128}, kSouth}}}},
        // 35 Road2: west to east
        {.roads = {Route{{kWest, {128, 136}, kEast}}},
         .woods = {{{60, 60}, 30, 22}, {{190, 210}, 36, 24}}},
        // 36 Road6: crossroads
        {.ground = Ground::Fields, .field_size = 44,
         .roads = {Route{{kNorth, kSouth}}, Route{{kWest, kEast}}}},
        // 37 Road4: a bend from north to east
        {.ground = Ground::Fields, .field_size = 52,
         .roads = {Route{{kNorth, {128, 100}, {156, 128}, kEast}}}},
        // 38 Field7
        {.ground = Ground::Fields, .field_size = 34,
         .woods = {{{190, 70}, 28, 20}}},
        // 39 Road8: a T-junction
        {.ground = Ground::Fields, .field_size = 46,
         .roads = {Route{{kWest, kEast}}, Route{{{128, 128}, kSouth}}}},
        // 40 Road9: a bend from west to south
        {.roads = {Route{{kWest, {100, 140}, kSouth}}},
         .woods = {{{200, 60}, 40, 30}},
         .objects = ObjectPlan::None},
        // 41 Forst7: forest with a river
        {.ground = Ground::Forest,
         .rivers = {Stream{{kNorth, {110, 100}, {140, 170}, kSouth}, 10}}},
        // 42 City5: a town on a river
        {.rivers = {Stream{{kNorth, {120, 128}, kSouth}, 12, 4}},
         .roads = {Route{{kWest, {128, 100}, kEast}, 6}, Route{{kWest, {128, 180}, kEast}, 6}},
         .rails = {Route{{{-12, 236}, {128, 226}, {268, 232}}, 6}},
         .towns = {{{128, 128}, 104, 100}}, .street_angle = 0.15},
        // 43 RivrND: a river ending in a lake
        {.rivers = {Stream{{kNorth, {120, 70}, {128, 130}}, 10}},
         .lakes = {{{130, 155}, 44, 32}},
         .woods = {{{40, 210}, 30, 30}}},
        // 44 Coast6: sea to the east with a bay
        {.sea = {{170, -60}, {316, -60}, {316, 316}, {160, 316}, {165, 268}, {150, 200}, {110, 150}, {120, 100},
                 {165, 60}, {160, -12}},
         .roads = {Route{{{-12, 140}, {60, 130}, {90, 60}, {100, -12}}}}},
        // 45 Road10: a road beside a railway
        {.ground = Ground::Fields, .field_size = 50,
         .roads = {Route{{kWest, {128, 118}, kEast}}},
         .rails = {Route{{{-12, 150}, {128, 140}, {268, 150}}, 6}}},
        // 46 City9: a large city
        {.roads = {Route{{kNorth, kSouth}, 6}, Route{{kWest, kEast}, 6}},
         .rails = {Route{{{-12, 40}, {128, 30}, {268, 40}}, 6}},
         .towns = {{{128, 128}, 124, 120}}, .street_angle = 0.1,
         .objects = ObjectPlan::Industry},
        // 47 Field6
        {.ground = Ground::Fields, .field_size = 50, .objects = ObjectPlan::None},
        // 48 City7: a small town in fields
        {.ground = Ground::Fields, .field_size = 42,
         .roads = {Route{{kWest, {150, 100}, kEast}, 5}},
         .towns = {{{140, 110}, 78, 64}}, .street_angle = -0.3},
        // 49 City8: a town on two roads
        {.ground = Ground::Fields, .field_size = 46,
         .roads = {Route{{kWest, {100, 150}, kEast}, 5}, Route{{kNorth, {100, 150}, kSouth}, 5}},
         .towns = {{{100, 150}, 72, 56}}, .street_angle = 0.2},
        // 50 CostU1: a bay opening to the north
        {.sea = {{70, -60}, {72, -12}, {80, 110}, {128, 165}, {180, 110}, {186, -12}, {190, -60}},
         .shore_roughness = 8,
         .roads = {Route{{kWest, {128, 205}, kEast}}},
         .quays = {{{{56, 70}, {104, 70}}, 6}},
         .woods = {{{30, 70}, 25, 35}},
         .objects = ObjectPlan::Harbour},
        // 51 CostU2: a peninsula from the south
        {.sea = {{-60, -60}, {316, -60}, {316, 316}, {195, 316}, {190, 268}, {180, 150}, {128, 85}, {76, 150},
                 {66, 268}, {61, 316}, {-60, 316}},
         .shore_roughness = 8,
         .roads = {Route{{kSouth, {128, 130}}, 3}}},
        // 52 CostBR: a road bridge over a sea inlet
        {.ground = Ground::Fields, .field_size = 44,
         .sea = {{-60, 316}, {-60, 190}, {-12, 192}, {90, 180}, {112, 120}, {118, 40}, {120, -12}, {122, -60},
                 {140, -60}, {142, -12}, {144, 40}, {150, 120}, {170, 180}, {268, 185}, {316, 185}, {316, 316}},
         .shore_roughness = 4,
         .roads = {Route{{kWest, {128, 96}, kEast}}}},
        // 53 RivrBR: road and rail bridges
        {.ground = Ground::Fields, .field_size = 48,
         .rivers = {Stream{{kNorth, {128, 128}, kSouth}, 12, 5}},
         .roads = {Route{{{-12, 118}, {128, 122}, {268, 130}}}},
         .rails = {Route{{{-12, 176}, {128, 170}, {268, 164}}, 6}}},
        // 54 RivrFK: two rivers joining
        {.rivers = {Stream{{kNorth, {120, 60}, {128, 128}}, 11},
                    Stream{{{128, 128}, {84, 190}, {40, 268}}, 9, 9, 1},
                    Stream{{{128, 128}, {180, 196}, {200, 268}}, 9, 9, 2}},
         .woods = {{{40, 80}, 30, 36}, {{215, 90}, 30, 26}}},
        // 55 CostRV: a river mouth
        {.ground = Ground::Fields, .field_size = 46, .sea = sea_to_north(),
         .rivers = {Stream{{kSouth, {140, 180}, {120, 60}}, 11}}},
        // 56 RivrTR: a river between woods
        {.rivers = {Stream{{kWest, {90, 120}, {170, 136}, kEast}, 11}},
         .woods = {{{60, 70}, 50, 34}, {{190, 70}, 56, 30}, {{100, 200}, 60, 32}, {{220, 200}, 40, 30}}},
        // 57 CostCT: a harbour town
        {.sea = {{170, -60}, {316, -60}, {316, 316}, {172, 316}, {168, 268}, {180, 170}, {165, 80}, {175, -12}},
         .shore_roughness = 6,
         .roads = {Route{{kWest, {150, 128}}, 6}},
         .rails = {Route{{{-12, 200}, {100, 196}, {150, 190}}, 6}},
         .quays = {{{{148, 128}, {210, 128}}, 8}, {{{150, 80}, {204, 84}}, 7}, {{{146, 176}, {200, 172}}, 7}},
         .towns = {{{84, 128}, 90, 112}}, .street_angle = 0.05,
         .objects = ObjectPlan::Harbour},
        // 58 CostTR: forest down to the shore
        {.ground = Ground::Forest,
         .sea = {{-60, 316}, {-60, 170}, {-12, 172}, {80, 190}, {170, 165}, {268, 180}, {316, 178}, {316, 316}}},
    };
    // clang-format on
    static_assert(std::extent_v<decltype(sketches)> == kTileCount, "one sketch per tile");
    if (tile < 0 || tile >= kTileCount) index_out_of_range("tile", tile, kTileCount);
    return sketches[tile];
}

Path laid_out(const Route& route) { return {smooth_path(route.through, 10), route.width}; }

Path laid_out(const Stream& stream, std::uint32_t tile_seed) {
    return {meander(smooth_path(stream.through, 14), stream.wander, tile_seed + stream.seed_step), stream.width};
}

}  // namespace

RunwayFrame runway_frame(const Runway& r) {
    RunwayFrame f;
    const Point d = r.b - r.a;
    const double len = length(d);
    f.centre = (r.a + r.b) * 0.5;
    f.along = d * (1.0 / len);
    f.side = {-f.along.y, f.along.x};
    f.half_length = len / 2;
    return f;
}

TileLayout tile_layout(int tile) {
    const TileSketch& sketch = sketch_of(tile);
    TileLayout layout;
    layout.tile = tile;
    layout.seed = 0x5EED0000u + static_cast<std::uint32_t>(tile) * 7919u;
    layout.ground = sketch.ground;
    layout.field_size = sketch.field_size;
    layout.sea = sketch.shore_roughness > 0 && !sketch.sea.empty()
                     ? roughen_outline(sketch.sea, sketch.shore_roughness, 5, layout.seed)
                     : sketch.sea;
    for (const Stream& stream : sketch.rivers) layout.rivers.push_back(laid_out(stream, layout.seed));
    for (const Route& road : sketch.roads) layout.roads.push_back(laid_out(road));
    for (const Route& rail : sketch.rails) layout.rails.push_back(laid_out(rail));
    layout.quays = sketch.quays;
    layout.lakes = sketch.lakes;
    layout.towns = sketch.towns;
    layout.street_angle = sketch.street_angle;
    layout.woods = sketch.woods;
    layout.clearings = sketch.clearings;
    layout.mountains = sketch.mountains;
    layout.runway = sketch.runway;
    layout.objects = sketch.objects;
    return layout;
}

}  // namespace kvr::demo
