// CRC-32 as in zip and zlib (reflected polynomial 0xEDB88320): crc32_update(0, "123456789")
// is 0xCBF43926. Start with 0 and feed the running value back in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decomp {

// The fastest way this processor has (table or carry-less folding).
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t len);

// The table way alone: what the 32-bit Windows build always runs. The same sums.
std::uint32_t crc32_update_portable(std::uint32_t crc, const std::uint8_t* data, std::size_t len);

// Whether crc32_update folds long runs on this processor (for the benchmark's report).
bool crc32_uses_folding();

}  // namespace decomp
