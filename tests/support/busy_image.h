// The benchmarks' busy data file: every tile about half full, the same bytes in every run.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "editor/data/kvr_file.h"

namespace kvr::test {

inline std::vector<std::uint8_t> busy_file_image() {
    std::mt19937 gen(3);
    ObjectTable t;
    for (int tile = 0; tile < kTileCount; ++tile)
        for (int k = 0; k < kSlotCount; ++k)
            if (gen() % 2)
                t.object(tile, k) = {static_cast<std::uint8_t>(1 + gen() % 72), static_cast<std::uint8_t>(gen()),
                                     static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen()), true};
    return build_save_image(t);
}

}  // namespace kvr::test
