// CRC-32 of zip and zlib: reflected polynomial 0xEDB88320.
//
// Two ways to the same sum. The table way runs everywhere (the 32-bit Windows build uses only
// it): sixteen bytes per step ("slicing by sixteen"), 16 KB of tables built on first use
// rather than stored, which keeps them out of the library file. On x86-64 processors with
// carry-less multiplication, long runs are folded 64 bytes per step instead and only the
// last few bytes go through the tables.
//
// Inside, the running sum is kept without its final inversion ("raw"), with bit i standing
// for x^(31-i): the form the tables work in.
#include "decomp32/crc32.h"

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DECOMP_CRC_FOLDING 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define DECOMP_CRC_FOLDING 0
#endif

namespace decomp {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Zero until first used: the tables stay out of the library file (a table the compiler
// could compute would be stored in it).
std::uint32_t g_tables[16][256];
std::atomic<bool> g_tables_ready{false};

const std::uint32_t (&tables())[16][256] {
    if (g_tables_ready.load(std::memory_order_acquire)) return g_tables;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        g_tables[0][i] = c;
    }
    // t[k][b]: the sum of byte b followed by k zero bytes.
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i) g_tables[k][i] = (g_tables[k - 1][i] >> 8) ^ g_tables[0][g_tables[k - 1][i] & 0xFF];
    // Two threads that both get here write the same values.
    g_tables_ready.store(true, std::memory_order_release);
    return g_tables;
}

inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint32_t table_update(std::uint32_t raw, const std::uint8_t* data, std::size_t len) {
    const auto& t = tables();
    for (; len >= 16; data += 16, len -= 16) {
        const std::uint32_t w0 = raw ^ load_le32(data), w1 = load_le32(data + 4), w2 = load_le32(data + 8),
                            w3 = load_le32(data + 12);
        raw = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
              t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
              t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    }
    for (; len; --len) raw = t[0][(raw ^ *data++) & 0xFF] ^ (raw >> 8);
    return raw;
}

#if DECOMP_CRC_FOLDING

// x^n modulo the polynomial, in the sum's own bit order.
constexpr std::uint64_t x_power(unsigned n) {
    std::uint32_t v = 0x80000000u;  // x^0
    for (; n; --n) v = (v & 1) ? (v >> 1) ^ kPolynomial : v >> 1;
    return v;
}

// Sixteen message bytes loaded little-endian are the polynomial whose x^127 term is bit 0:
// the first half (low lane) holds the higher powers. Moving such a block d bits further on
// multiplies its first half by x^(d+64) and its second by x^d. A carry-less product of two
// lanes read this way comes out multiplied by x once more, and a constant sits in its lane
// as a 32-bit sum times x^32; so each constant is x^(d + 64 - 33) and x^(d - 33).
constexpr std::uint64_t kBy512First = x_power(512 + 64 - 33), kBy512Second = x_power(512 - 33);
constexpr std::uint64_t kBy128First = x_power(128 + 64 - 33), kBy128Second = x_power(128 - 33);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i block, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00), _mm_clmulepi64_si128(block, constants, 0x11));
}

// len >= 64. Folds the message down to one 16-byte block congruent to it; the tables finish.
__attribute__((target("pclmul,sse2"))) std::uint32_t folding_update(std::uint32_t raw, const std::uint8_t* data,
                                                                   std::size_t len) {
    const __m128i by512 = _mm_set_epi64x(std::int64_t(kBy512Second), std::int64_t(kBy512First));
    const __m128i by128 = _mm_set_epi64x(std::int64_t(kBy128Second), std::int64_t(kBy128First));
    auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The running sum enters as if added to the first four message bytes.
    __m128i a0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(raw)));
    __m128i a1 = load(data + 16), a2 = load(data + 32), a3 = load(data + 48);
    data += 64;
    len -= 64;
    for (; len >= 64; data += 64, len -= 64) {
        a0 = _mm_xor_si128(fold(a0, by512), load(data));
        a1 = _mm_xor_si128(fold(a1, by512), load(data + 16));
        a2 = _mm_xor_si128(fold(a2, by512), load(data + 32));
        a3 = _mm_xor_si128(fold(a3, by512), load(data + 48));
    }
    __m128i a = _mm_xor_si128(fold(a0, by128), a1);
    a = _mm_xor_si128(fold(a, by128), a2);
    a = _mm_xor_si128(fold(a, by128), a3);
    for (; len >= 16; data += 16, len -= 16) a = _mm_xor_si128(fold(a, by128), load(data));
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), a);
    return table_update(table_update(0, rest, sizeof rest), data, len);
}

bool has_folding() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) && (edx & bit_SSE2);
}

#endif

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
#if DECOMP_CRC_FOLDING
    static const bool folding = has_folding();
    if (folding && len >= 64) return ~folding_update(~crc, data, len);
#endif
    return ~table_update(~crc, data, len);
}

std::uint32_t crc32_update_portable(std::uint32_t crc, const std::uint8_t* data, std::size_t len) {
    return ~table_update(~crc, data, len);
}

bool crc32_uses_folding() {
#if DECOMP_CRC_FOLDING
    return has_folding();
#else
    return false;
#endif
}

}  // namespace decomp
