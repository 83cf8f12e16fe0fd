/*
 * Holds the name lists as constant arrays indexed by code and derives names from tile entries.
 * DialogObjectTypeNames is a copy of ObjectTypeNames with two entries replaced, built once at
 * start-up by dialog_type_names. tile_name and the picture functions all go through entry_of,
 * which checks the tile number, and name_in_entry, which cuts the "NN - " prefix.
 * picture_file_name then respells the city names and adds "bn" in front and ".pcx" at the end.
 */
#include "editor/ui/vocabularies.h"

namespace kvr::ui {

// std::to_array takes its size from the entries, so a list one entry short or long of its
// count does not compile.
const std::array<const char*, kObjectTypeCount> ObjectTypeNames = std::to_array<const char*>({
    "0 - ???", "1 - Oil plant", "2 - Ball bearing plant", "3 - Chemical plant",
    "4 - Aircraft factory", "5 - Airfield", "6 - Armaments factory", "7 - RR station",
    "8 - Shipyard", "9 - U-boat pen", "10 - V-1 site", "11 - Road Bridge Stone",
    "12 - Road Bridge Wood", "13 - Road Bridge Iron", "14 - Rail Bridge Stone",
    "15 - Rail Bridge Wood", "16 - Rail Bridge Iron", "17 - Flak", "18 - Light flak",
    "19 - Oil tank", "20 - Radar station", "21 - Radar tower", "22 - 3D forest", "23 - Fort",
    "24 - Airfield fuel dump", "25 - Control tower", "26 - Airfield ammo bunker", "27 - Hangar",
    "28 - Airfield barracks", "29 - Airfield mess", "30 - Airfield O-club", "31 - Briefing hut",
    "32 - Tree", "33 - Trees", "34 - Tree", "35 - Trees", "36 - Tree", "37 - Trees", "38 - Tree",
    "39 - Trees", "40 - 3D forest", "41 - Warehouse", "42 - 3D forest", "43 - Train Engine",
    "44 - Train Tender", "45 - Train Boxcar", "46 - Train Oil Tanker", "47 - Train Flatbed",
    "48 - Train Flatbed Tanks", "49 - Train Flatbed Guns", "50 - Fuel Truck", "51 - Truck",
    "52 - Truck", "53 - Half-track", "54 - Kubelwagen", "55 - Panther Tank", "56 - Sherman Tank",
    "57 - Freighter", "58 - Church", "59 - City1", "60 - City2", "61 - City3", "62 - City4",
    "63 - Cathedral", "64 - Farm", "65 - Manor house", "66 - Chateau", "67 - Windmill",
    "68 - House", "69 - Parachutist", "70 - People Milling", "71 - People Marching",
    "72 - Destroyer",
});

namespace {

// Copies the main list and overwrites only entries 70 and 71; every other entry points at the same
// string as in ObjectTypeNames.
std::array<const char*, kObjectTypeCount> dialog_type_names() {
    std::array<const char*, kObjectTypeCount> names = ObjectTypeNames;
    names[70] = "70 - ???";
    names[71] = "71 - ???";
    return names;
}

}  // namespace

const std::array<const char*, kObjectTypeCount> DialogObjectTypeNames = dialog_type_names();

const std::array<const char*, kTileCount> TileNames = std::to_array<const char*>({
    "00 - Field8", "01 - Grass",  "02 - Water",  "03 - Coast1", "04 - Coast3", "05 - Coast2",
    "06 - Field1", "07 - Field2", "08 - Field5", "09 - Field4", "10 - City1",  "11 - City2",
    "12 - City3",  "13 - City4",  "14 - River1", "15 - River2", "16 - River9", "17 - River4",
    "18 - River5", "19 - River6", "20 - River7", "21 - River8", "22 - Mount1", "23 - Mount4",
    "24 - Mount3", "25 - Mount2", "26 - Forst4", "27 - Forst1", "28 - Forst5", "29 - Forst6",
    "30 - Forst3", "31 - Forst2", "32 - Coast4", "33 - Coast5", "34 - Road1",  "35 - Road2",
    "36 - Road6",  "37 - Road4",  "38 - Field7", "39 - Road8",  "40 - Road9",  "41 - Forst7",
    "42 - City5",  "43 - RivrND", "44 - Coast6", "45 - Road10", "46 - City9",  "47 - Field6",
    "48 - City7",  "49 - City8",  "50 - CostU1", "51 - CostU2", "52 - CostBR", "53 - RivrBR",
    "54 - RivrFK", "55 - CostRV", "56 - RivrTR", "57 - CostCT", "58 - CostTR",
});

namespace {

// A tile entry without its number and dash ("00 - ").
std::string_view name_in_entry(std::string_view tile_entry) {
    // The prefix is five characters wide in every entry. An entry of five characters or fewer
    // gives an empty name, which picture_file_name turns into "bn.pcx".
    return tile_entry.size() > 5 ? tile_entry.substr(5) : std::string_view{};
}

const char* entry_of(int tile) {
    // The number is checked before indexing, so a bad tile goes to index_out_of_range instead of
    // reading past the array.
    if (tile < 0 || tile >= kTileCount) index_out_of_range("tile", tile, kTileCount);
    return TileNames[static_cast<std::size_t>(tile)];
}

}  // namespace

std::string_view tile_name(int tile) { return name_in_entry(entry_of(tile)); }

std::string picture_file_name(std::string_view tile_entry) {
    std::string name(name_in_entry(tile_entry));
    // Matches only names made of "City" plus exactly one character. "City5" of entry 42 becomes
    // "alcty5" and so "bnalcty5.pcx", while "Field8" or "CostCT" pass through unchanged.
    if (!name.empty() && std::string_view(name).substr(0, name.size() - 1) == "City") {
        name = "alcty" + name.substr(name.size() - 1);
        if (name == "alcty1") name = "alcty";
    }
    return "bn" + name + ".pcx";
}

std::string tile_picture_file_name(int tile) { return picture_file_name(entry_of(tile)); }

std::string tile_picture_path(const std::string& folder, int tile) {
    return folder + "\\" + tile_picture_file_name(tile);
}

std::string trim_blanks(std::string_view text) {
    // Only spaces count as blanks here, not tabs, and an empty or all-space text gives an empty
    // string. "  ab " gives first 2 and last 3, so a substring of length 2, "ab".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace kvr::ui
