/*
 * Fills each demo map tile's fixed object slots from its layout and ground maps. A Placer wraps
 * one tile record, hands out slots in order, remembers every placed centre for spacing checks and
 * draws all its randomness from an Rng seeded from the tile number. place_tile_objects calls the
 * placing steps in a fixed order: airfield, bridges, town, coast, trains, traffic, hidden sites,
 * countryside and town filling. Spacing is checked only against objects already placed, so earlier
 * steps claim their ground first. make_demo_table runs this for every tile and stores each tile's
 * count of used slots.
 */
#include "tools/demo_data/demo_objects.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kvr::demo {

namespace {

using UseSet = std::uint32_t;

// Sets one bit per Use value, so every Use value must be below 32 to fit in the 32-bit set; {Open,
// Hedge} sets both those bits.
constexpr UseSet set_of(std::initializer_list<Use> uses) {
    UseSet s = 0;
    for (Use u : uses) s |= 1u << static_cast<unsigned>(u);
    return s;
}

constexpr UseSet kOpen = set_of({Use::Open});
constexpr UseSet kCountry = set_of({Use::Open, Use::Hedge});
constexpr UseSet kTreeGround = set_of({Use::Open, Use::Hedge, Use::Wood, Use::Park});
constexpr UseSet kWood = set_of({Use::Wood});
constexpr UseSet kTownBuilt = set_of({Use::Building});
constexpr UseSet kTownOpen = set_of({Use::Street, Use::Park});
constexpr UseSet kLand =
    set_of({Use::Open, Use::Hedge, Use::Wood, Use::Rock, Use::Snow, Use::Shore, Use::Park, Use::Street, Use::Building});
constexpr UseSet kSea = set_of({Use::Sea});
constexpr UseSet kRoad = set_of({Use::Road});
constexpr UseSet kRail = set_of({Use::Rail});

constexpr int kMargin = 5;  // objects keep off the very edge of the tile

struct Pose {
    Point at;
    Point dir;  // unit heading
};

// Sums the segment lengths; a path with fewer than two points has length 0.
double path_length(const Path& path) {
    double len = 0;
    for (std::size_t i = 1; i < path.points.size(); ++i) len += length(path.points[i] - path.points[i - 1]);
    return len;
}

// Walks the segments, subtracting each length until the distance falls within one. Zero-length
// segments are skipped, and the clamp puts distances past the end on the last point and negative
// ones on the first. For (0,0), (10,0), (10,10) and distance 15 the second segment is hit with t =
// 0.5, giving (10,5) heading (0,1). A path with no usable segment gives its first point, or the
// origin, heading (0,-1).
Pose pose_along(const Path& path, double distance) {
    const auto& pts = path.points;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const Point d = pts[i] - pts[i - 1];
        const double len = length(d);
        if (len == 0) continue;
        if (distance <= len || i + 1 == pts.size()) {
            const double t = std::clamp(distance / len, 0.0, 1.0);
            return {pts[i - 1] + d * t, d * (1.0 / len)};
        }
        distance -= len;
    }
    return {pts.empty() ? Point{} : pts.front(), {0, -1}};
}

// Reverses a heading by half a turn.
Point turned(Point d) { return {-d.x, -d.y}; }

// Slots fill strictly in order from slot 0 and are never freed, so used_ is both the count and the
// next free slot.
class Placer {
public:
    Placer(const TileLayout& layout, const TileMaps& maps, TileRecord& tile)
        : layout(layout),
          maps(maps),
          rng(0xD3A0'0000ull + static_cast<std::uint64_t>(layout.tile) * 104729ull),
          tile_(tile) {}

    // Full when every one of kSlotCount slots has been used.
    bool full() const { return used_ == kSlotCount; }
    int count() const { return used_; }

    // Puts an object into the next free slot; false when the tile is full or the place is
    // off the tile.
    bool add(std::uint8_t type, Point p, std::uint8_t orientation) {
        // Rounding p - 0.5 picks the pixel that contains p: 12.5 and 12.9 both give 12. The stored
        // centre is then 12.5. A rejected place uses no slot and is not remembered.
        const long x = std::lround(p.x - 0.5);
        const long y = std::lround(p.y - 0.5);
        if (full() || x < kMargin || y < kMargin || x > kTileSize - 1 - kMargin || y > kTileSize - 1 - kMargin)
            return false;
        ObjectRecord& r = tile_.object(used_++);
        r.type = type;
        r.orientation = orientation;
        r.x = static_cast<std::uint8_t>(x);
        r.y = static_cast<std::uint8_t>(y);
        r.in_use = true;
        placed_.push_back({x + 0.5, y + 0.5});
        return true;
    }

    // Points are floored to a pixel; anything off the maps counts as unsuitable ground.
    bool ground_is(Point p, UseSet ok) const {
        const int x = static_cast<int>(std::floor(p.x));
        const int y = static_cast<int>(std::floor(p.y));
        return TileMaps::inside(x, y) && (ok >> static_cast<unsigned>(maps.use_at(x, y)) & 1u);
    }

    // True when every pixel within `radius` of p is one of `ok`.
    bool ground_around(Point p, double radius, UseSet ok) const {
        // Samples the disc on a 1.5-pixel grid rather than each pixel; radius 0 tests only p
        // itself.
        for (double dy = -radius; dy <= radius; dy += 1.5)
            for (double dx = -radius; dx <= radius; dx += 1.5)
                if (dx * dx + dy * dy <= radius * radius && !ground_is(p + Point{dx, dy}, ok)) return false;
        return true;
    }

    // The opposite test on a coarser 2-pixel grid: true as soon as any sample in the disc lies on
    // `wanted` ground.
    bool ground_near(Point p, double radius, UseSet wanted) const {
        for (double dy = -radius; dy <= radius; dy += 2)
            for (double dx = -radius; dx <= radius; dx += 2)
                if (dx * dx + dy * dy <= radius * radius && ground_is(p + Point{dx, dy}, wanted)) return true;
        return false;
    }

    bool clear_of_others(Point p, double gap) const {
        return std::all_of(placed_.begin(), placed_.end(), [&](Point q) { return length(p - q) >= gap; });
    }

    // A random free spot on ground `ok`, at least `gap` from every placed object and passing `extra`.
    std::optional<Point> find(UseSet ok, double gap, const std::function<bool(Point)>& extra = {}, int tries = 800) {
        // Candidates are pixel centres inside the margin. Each try draws two numbers whether or
        // not it succeeds, and after `tries` failures the result is empty.
        for (int n = 0; n < tries; ++n) {
            const Point p{rng.between(kMargin, kTileSize - 1 - kMargin) + 0.5,
                          rng.between(kMargin, kTileSize - 1 - kMargin) + 0.5};
            if (ground_is(p, ok) && clear_of_others(p, gap) && (!extra || extra(p))) return p;
        }
        return std::nullopt;
    }

    std::optional<Point> find_near(Point centre, double radius, UseSet ok, double gap) {
        return find(ok, gap, [&](Point p) { return length(p - centre) <= radius; });
    }

    // Headings are bytes where 256 is a full turn and 64 a quarter turn.
    std::uint8_t any_heading() { return static_cast<std::uint8_t>(rng.between(0, 255)); }

    // A type listed twice, as the truck and boxcar lists do, owns two of the indices that can be
    // drawn.
    std::uint8_t pick(std::initializer_list<std::uint8_t> types) {
        return *(types.begin() + rng.between(0, static_cast<int>(types.size()) - 1));
    }

    // Up to `n` objects of the given types on ground `ok`; returns how many were placed.
    int scatter(std::initializer_list<std::uint8_t> types, int n, UseSet ok, double gap,
                const std::function<bool(Point)>& extra = {}) {
        int done = 0;
        for (int k = 0; k < n && !full(); ++k) {
            const auto p = find(ok, gap, extra);
            if (p && add(pick(types), *p, any_heading())) ++done;
        }
        return done;
    }

    // A building's heading: square to the town's streets.
    std::uint8_t street_heading() {
        // The base heading follows the street angle, plus 0 to 3 random quarter turns. The byte
        // cast wraps, so 250 + 64 becomes 58.
        const double a = layout.street_angle;
        return static_cast<std::uint8_t>(orientation_of({std::sin(a), -std::cos(a)}) + 64 * rng.between(0, 3));
    }

    const TileLayout& layout;
    const TileMaps& maps;
    Rng rng;

private:
    TileRecord& tile_;
    int used_ = 0;
    std::vector<Point> placed_;
};

// Bridges where a road or railway crosses water: one at the middle of each stretch of
// bridge deck along the path, turned along the path.
void place_bridges(Placer& placer, const std::vector<Path>& paths, bool rail) {
    for (const Path& path : paths) {
        const double len = path_length(path);
        double start = -1;
        for (double d = 0; d <= len + 0.5; d += 0.5) {
            const bool deck = d <= len && placer.ground_is(pose_along(path, d).at, set_of({Use::Bridge}));
            if (deck && start < 0) start = d;
            if (!deck && start >= 0) {
                const Pose mid = pose_along(path, (start + d - 0.5) / 2);
                const double span = d - start;
                const std::uint8_t type = rail ? placer.pick({kRailBridgeStone, kRailBridgeWood, kRailBridgeIron})
                                               : placer.pick({kRoadBridgeStone, kRoadBridgeWood, kRoadBridgeIron});
                if (placer.ground_is(mid.at, set_of({Use::Bridge}))) {
                    placer.add(type, mid.at, orientation_of(mid.dir));
                    // Bridges are targets: light flak on the banks.
                    if (span > 8)
                        placer.scatter({kLightFlak}, 1, kLand, 10, [&](Point p) { return length(p - mid.at) < 26; });
                }
                start = -1;
            }
        }
    }
}

// A train on the railway: engine, tender and a few wagons, all heading the same way.
void place_train(Placer& placer, const Path& rail) {
    const double len = path_length(rail);
    const int wagons = placer.rng.between(2, 5);
    const double spacing = 7;
    const double train = spacing * (wagons + 1);
    for (int attempt = 0; attempt < 30; ++attempt) {
        const double head = placer.rng.range(train + 10, len - 10);
        const bool forwards = placer.rng.chance(0.5);
        std::vector<Pose> cars;
        bool ok = true;
        for (int k = 0; k < wagons + 2 && ok; ++k) {
            const double d = forwards ? head - k * spacing : len - head + k * spacing;
            Pose pose = pose_along(rail, d);
            if (!forwards) pose.dir = turned(pose.dir);
            ok = placer.ground_is(pose.at, kRail) && placer.clear_of_others(pose.at, 5);
            cars.push_back(pose);
        }
        if (!ok) continue;
        const std::uint8_t heading = orientation_of(cars.front().dir);
        placer.add(kTrainEngine, cars[0].at, heading);
        placer.add(kTrainTender, cars[1].at, heading);
        for (std::size_t k = 2; k < cars.size(); ++k)
            placer.add(placer.pick({kTrainBoxcar, kTrainBoxcar, kTrainOilTanker, kTrainFlatbed, kTrainFlatbedTanks,
                                    kTrainFlatbedGuns}),
                       cars[k].at, heading);
        return;
    }
}

// Vehicles on a road: now a single one, now a short column, now a marching troop.
void place_traffic(Placer& placer, const Path& road) {
    const double len = path_length(road);
    const int groups = road.width >= 5 ? placer.rng.between(1, 3) : placer.rng.between(0, 1);
    for (int g = 0; g < groups; ++g) {
        const int column = road.width >= 5 ? placer.rng.between(1, 4) : 1;
        const bool forwards = placer.rng.chance(0.5);
        const double spacing = 6;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const double first = placer.rng.range(10, std::max(11.0, len - 10 - column * spacing));
            std::vector<Pose> poses;
            bool ok = true;
            for (int k = 0; k < column && ok; ++k) {
                Pose pose = pose_along(road, first + k * spacing);
                if (!forwards) pose.dir = turned(pose.dir);
                ok = placer.ground_is(pose.at, kRoad) && placer.clear_of_others(pose.at, 5);
                poses.push_back(pose);
            }
            if (!ok) continue;
            // Only columns of two or more can become marching troops, with a 20 % chance.
            const bool troops = column > 1 && placer.rng.chance(0.2);
            for (const Pose& pose : poses) {
                const std::uint8_t type = troops ? std::uint8_t{kPeopleMarching}
                                                 : placer.pick({kFuelTruck, kTruck, kTruckB, kTruck, kHalfTrack,
                                                                kKubelwagen, kPantherTank, kShermanTank});
                placer.add(type, pose.at, orientation_of(pose.dir));
            }
            break;
        }
    }
}

// An airfield: the field itself on the runway, its buildings beside the apron, aircraft
// shelters along it and flak round the ends.
void place_airfield(Placer& placer) {
    // `at(along, side)` places a point in the runway's own frame. Nothing here is checked against
    // ground or spacing; this runs first, so later steps keep clear of these objects instead.
    const RunwayFrame f = runway_frame(*placer.layout.runway);
    auto at = [&](double along, double side) { return f.centre + f.along * along + f.side * side; };
    const std::uint8_t runway_heading = orientation_of(f.along);
    const std::uint8_t facing_runway = orientation_of(turned(f.side));
    placer.add(kAirfield, f.centre, runway_heading);
    for (double a : {-24.0, -8.0, 8.0, 24.0}) placer.add(kHangar, at(a, kApronFar - 6), facing_runway);
    placer.add(kControlTower, at(kApronHalfLength + 8, kApronNear + 4), facing_runway);
    placer.add(kBriefingHut, at(kApronHalfLength + 8, kApronFar - 2), facing_runway);
    placer.add(kFuelDump, at(-kApronHalfLength - 10, kApronNear + 6), runway_heading);
    placer.add(kAmmoBunker, at(-kApronHalfLength - 12, kApronFar + 4), runway_heading);
    placer.add(kBarracks, at(-14, kApronFar + 12), facing_runway);
    placer.add(kMess, at(2, kApronFar + 12), facing_runway);
    placer.add(kOfficersClub, at(18, kApronFar + 12), facing_runway);
    placer.add(kFuelTruck, at(-28, kApronNear + 4), orientation_of(f.along) + 64);
    // Heavy flak off both ends of the runway, light flak along its sides.
    for (double end : {-1.0, 1.0}) {
        for (double side : {-22.0, 22.0}) placer.add(kFlak, at(end * (f.half_length + 8), side), placer.any_heading());
        placer.add(kLightFlak, at(end * (f.half_length * 0.5), -18), placer.any_heading());
    }
}

// Only the first town ellipse is used. in_town(share) tests the ellipse with both radii scaled by
// share, so 0.3 is the inner core and 1.3 reaches past the edge. `size` is the smaller radius: 60
// gives 6 blocks, over 80 adds a second church and more flak, over 100 makes the first church a
// cathedral.
void place_town(Placer& placer) {
    const Ellipse& town = placer.layout.towns.front();
    const double size = std::min(town.rx, town.ry);
    const auto in_town = [&](double share) {
        return [&town, share](Point p) {
            const double dx = (p.x - town.centre.x) / town.rx;
            const double dy = (p.y - town.centre.y) / town.ry;
            return dx * dx + dy * dy < share * share;
        };
    };
    // A church or a cathedral near the middle.
    if (auto p = placer.find(kTownBuilt, 10, in_town(0.3)))
        placer.add(size > 100 ? kCathedral : kChurch, *p, placer.street_heading());
    const int blocks = static_cast<int>(size / 10);
    for (int k = 0; k < blocks && !placer.full(); ++k)
        if (auto p = placer.find(kTownBuilt, 12, in_town(0.8)))
            placer.add(placer.pick({kCityBlock1, kCityBlock2, kCityBlock3, kCityBlock4}), *p, placer.street_heading());
    if (size > 80)
        if (auto p = placer.find(kTownBuilt, 10, in_town(0.9))) placer.add(kChurch, *p, placer.street_heading());
    // Industry stands towards the edge of town.
    const bool industrial = placer.layout.objects == ObjectPlan::Industry;
    // Industry tiles get 5 works; others 2 in large towns or 1.
    const int works = industrial ? 5 : (size > 80 ? 2 : 1);
    for (int k = 0; k < works && !placer.full(); ++k)
        if (auto p = placer.find(kTownBuilt | kTownOpen, 14, in_town(1.0)))
            placer.add(placer.pick({kOilPlant, kBallBearingPlant, kChemicalPlant, kAircraftFactory, kArmamentsFactory}),
                       *p, placer.street_heading());
    if (industrial) {
        // The oil plant gets up to 4 tanks within 22 of it, at least 6 apart.
        if (auto plant = placer.find(kTownBuilt | kTownOpen | kOpen, 12, in_town(1.0))) {
            placer.add(kOilPlant, *plant, placer.street_heading());
            for (int k = 0; k < 4; ++k)
                if (auto p = placer.find_near(*plant, 22, kTownBuilt | kTownOpen | kOpen, 6))
                    placer.add(kOilTank, *p, 0);
        }
    }
    placer.scatter({kWarehouse}, industrial ? 3 : 1, kTownBuilt, 10);
    // A station beside the railway.
    for (const Path& rail : placer.layout.rails) {
        // A point qualifies when segment_distance puts it closer than 10 to some segment of this
        // railway; each railway gets its own try at a station.
        const auto near_rail = [&](Point p) {
            for (std::size_t i = 1; i < rail.points.size(); ++i)
                if (segment_distance(p, rail.points[i - 1], rail.points[i]) < 10) return true;
            return false;
        };
        if (auto p = placer.find(kTownBuilt | kTownOpen, 10, near_rail))
            placer.add(kRailStation, *p, placer.street_heading());
    }
    placer.scatter({kFlak}, size > 80 ? 4 : 2, kTownOpen | kOpen, 18, in_town(1.1));
    placer.scatter({kLightFlak}, 2, kTownOpen, 14, in_town(1.0));
    placer.scatter({kPeopleMilling}, 2, set_of({Use::Street}), 10, in_town(0.6));
    placer.scatter({kHouse}, 3, kCountry | kTownBuilt, 10, in_town(1.3));
}

void place_coast(Placer& placer) {
    // deep(depth, hull) wants the depth map at the truncated pixel to be at least `depth` and sea
    // on the sampled disc of radius `hull` around the point.
    const auto deep = [&](double depth, double hull) {
        return [&placer, depth, hull](Point p) {
            return placer.maps.depth_at(static_cast<int>(p.x), static_cast<int>(p.y)) >= depth &&
                   placer.ground_around(p, hull, kSea);
        };
    };
    if (placer.layout.objects == ObjectPlan::Convoy) {
        // A convoy: freighters in rows, destroyers on the flanks, all on one heading.
        const double heading = 40;
        // Heading 40 of 256 is turned into radians for the direction vector; `beam` is that
        // direction turned a quarter.
        const Point ahead = {-std::sin(heading / 256 * 2 * kPi), -std::cos(heading / 256 * 2 * kPi)};
        const Point beam = {-ahead.y, ahead.x};
        const Point middle{128, 128};
        // Three rows 36 apart of three freighters about 30 apart, with ±3 jitter across; no ground
        // test is made for the convoy.
        for (int row = -1; row <= 1; ++row)
            for (int col = -1; col <= 1; ++col)
                placer.add(kFreighter, middle + ahead * (row * 36.0) + beam * (col * 30.0 + placer.rng.range(-3, 3)),
                           static_cast<std::uint8_t>(heading));
        // Flank destroyers sit 66 out with headings 34 and 46; the pair ahead sits 72 forward, 24
        // to either side.
        for (int side : {-1, 1}) {
            placer.add(kDestroyer, middle + beam * (side * 66.0) + ahead * 10.0,
                       static_cast<std::uint8_t>(heading + side * 6));
            placer.add(kDestroyer, middle + ahead * 72.0 + beam * (side * 24.0), static_cast<std::uint8_t>(heading));
        }
        placer.scatter({kFreighter}, 2, kSea, 40);
        return;
    }
    const bool harbour = placer.layout.objects == ObjectPlan::Harbour;
    placer.scatter({kFreighter}, harbour ? 3 : placer.rng.between(0, 2), kSea, 24, deep(harbour ? 8 : 14, 5));
    placer.scatter({kDestroyer}, placer.rng.between(0, 1), kSea, 24, deep(16, 4));
    // by_the_sea(r) accepts points with sea anywhere within r.
    const auto by_the_sea = [&](double r) { return [&placer, r](Point p) { return placer.ground_near(p, r, kSea); }; };
    if (harbour) {
        placer.scatter({kShipyard}, 1, kLand, 16, by_the_sea(6));
        placer.scatter({kUBoatPen}, 2, kLand, 14, by_the_sea(5));
        placer.scatter({kWarehouse}, 2, kLand, 10, by_the_sea(14));
        placer.scatter({kOilTank}, 3, kLand, 7, by_the_sea(22));
    }
    if (placer.rng.chance(0.7)) placer.scatter({kRadarStation, kRadarTower}, 1, kLand, 14, by_the_sea(30));
    if (placer.rng.chance(0.4)) placer.scatter({kFort}, 1, kLand, 14, by_the_sea(10));
    placer.scatter({kFlak, kLightFlak}, placer.rng.between(1, 2), kLand, 16, by_the_sea(20));
}

void place_countryside(Placer& placer) {
    const TileLayout& layout = placer.layout;
    if (layout.ground == Ground::Forest) {
        placer.scatter({kForest3D, kForest3DB, kForest3DC}, placer.rng.between(5, 9), kWood, 22);
        placer.scatter({kTree, kTrees, kTreeB, kTreesB, kTreeC, kTreesC, kTreeD, kTreesD}, placer.rng.between(3, 6),
                       kWood, 12);
    } else if (layout.ground == Ground::Mountain) {
        placer.scatter({kFort}, 1, set_of({Use::Rock}), 20);
        placer.scatter({kRadarStation, kRadarTower}, 1, set_of({Use::Snow, Use::Rock}), 20);
        placer.scatter({kTree, kTrees, kTreeC, kTreesC}, placer.rng.between(3, 6), set_of({Use::Wood}), 12);
        placer.scatter({kHouse}, placer.rng.between(0, 2), kOpen, 16);
    } else {
        // Farmland and grass; round a town the town itself is the settlement.
        const bool town = !layout.towns.empty();
        const int farms = town ? 0 : placer.rng.between(0, 2);
        for (int k = 0; k < farms && !placer.full(); ++k) {
            if (auto farm = placer.find(kCountry, 30)) {
                placer.add(kFarm, *farm, placer.any_heading());
                if (auto p = placer.find_near(*farm, 14, kTreeGround, 5))
                    placer.add(placer.pick({kTree, kTreeB, kTrees}), *p, placer.any_heading());
                if (auto p = placer.find_near(*farm, 16, kCountry, 6)) placer.add(kHouse, *p, placer.any_heading());
            }
        }
        if (!town && placer.rng.chance(0.35)) placer.scatter({kManorHouse, kChateau}, 1, kCountry, 30);
        if (!town && placer.rng.chance(0.35)) placer.scatter({kWindmill}, 1, kOpen, 24);
        placer.scatter({kHouse}, town ? 0 : placer.rng.between(0, 2), kCountry, 18);
        placer.scatter({kTree, kTrees, kTreeB, kTreesB, kTreeC, kTreesC, kTreeD, kTreesD}, placer.rng.between(1, 5),
                       set_of({Use::Hedge, Use::Open}), 14);
        // Stands of 3D forest in proportion to the wooded ground.
        const auto wooded = std::count(placer.maps.use.begin(), placer.maps.use.end(), Use::Wood);
        if (wooded > 0)
            placer.scatter({kForest3D, kForest3DB, kForest3DC}, 1 + static_cast<int>(wooded / 2500), kWood, 24);
        if (layout.objects == ObjectPlan::Parachutists) placer.scatter({kParachutist}, 3, kOpen, 10);
    }
    // Trees along the banks of rivers.
    if (!layout.rivers.empty())
        placer.scatter({kTree, kTrees, kTreeD, kTreesD}, 3, kTreeGround, 12,
                       [&placer](Point p) { return placer.ground_near(p, 7, set_of({Use::River})); });
}

// The V-1 sites hidden in the forest tiles.
void place_hidden_sites(Placer& placer) {
    if (placer.layout.objects == ObjectPlan::V1SitesInClearing) {
        placer.scatter({kV1Site}, 2, kOpen, 20);
        placer.scatter({kLightFlak}, 2, kOpen, 16);
        placer.scatter({kTruck, kHalfTrack}, 2, kOpen, 10);
        placer.scatter({kPeopleMilling}, 1, kOpen, 10);
    } else if (placer.layout.objects == ObjectPlan::V1SiteByRoad) {
        placer.scatter({kV1Site}, 1, kWood, 20, [&placer](Point p) { return placer.ground_near(p, 14, kRoad); });
    }
}

// Fills every remaining slot: city blocks, houses, trees and people wherever they fit,
// closer together as the free room runs out.
void fill_town(Placer& placer) {
    // Fills at gap 10, then 8, 6, 4 and 2, dropping to the next gap only when 300 tries find no
    // spot.
    for (double gap = 10; !placer.full() && gap >= 2; gap -= 2) {
        while (!placer.full()) {
            const auto p = placer.find(kTownBuilt | kTownOpen, gap, {}, 300);
            if (!p) break;
            // Built ground gets buildings turned to the streets; open town ground gets people,
            // trees or light flak at any heading.
            const bool built = placer.ground_is(*p, kTownBuilt);
            placer.add(built ? placer.pick({kCityBlock1, kCityBlock2, kCityBlock3, kCityBlock4, kHouse, kWarehouse})
                             : placer.pick({kPeopleMilling, kTree, kTrees, kLightFlak}),
                       *p, built ? placer.street_heading() : placer.any_heading());
        }
    }
}

}  // namespace

// True when the tile's layout plans no objects.
bool demo_tile_is_empty(int tile) { return tile_layout(tile).objects == ObjectPlan::None; }

// A tile planned with no objects is left untouched. Convoy tiles skip the countryside and only
// FullTown tiles are packed to the last slot.
void place_tile_objects(const TileLayout& layout, const TileMaps& maps, TileRecord& out) {
    if (layout.objects == ObjectPlan::None) return;
    Placer placer(layout, maps, out);
    // Fixed structures first, so the scattered objects keep clear of them.
    if (layout.runway) place_airfield(placer);
    place_bridges(placer, layout.roads, false);
    place_bridges(placer, layout.rails, true);
    if (!layout.towns.empty()) place_town(placer);
    if (!layout.sea.empty()) place_coast(placer);
    for (const Path& rail : layout.rails) place_train(placer, rail);
    for (const Path& road : layout.roads) place_traffic(placer, road);
    place_hidden_sites(placer);
    if (layout.objects != ObjectPlan::Convoy) place_countryside(placer);
    if (layout.objects == ObjectPlan::FullTown) fill_town(placer);
}

// The stored count is taken from the in_use flags over all slots of the tile.
ObjectTable make_demo_table() {
    ObjectTable table;
    for (int t = 0; t < kTileCount; ++t) {
        const TileLayout layout = tile_layout(t);
        const TileMaps maps = build_tile_maps(layout);
        TileRecord& tile = table.tile(t);
        place_tile_objects(layout, maps, tile);
        int n = 0;
        for (const ObjectRecord& r : tile.objects) n += r.in_use ? 1 : 0;
        tile.object_count = static_cast<std::uint8_t>(n);
    }
    return table;
}

}  // namespace kvr::demo
