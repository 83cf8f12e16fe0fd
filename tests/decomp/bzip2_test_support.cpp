/*
 * Test helpers for the bzip2 decoder tests and benchmarks: file reading, a decode() wrapper that
 * feeds the decoder through chunked callbacks, and a small bzip2 encoder built step by step.
 * plan_block turns data into a BlockPlan: the run stage, optional randomisation, the BWT through
 * sort_rotations, MTF with run digits, code lengths and MTF-coded selectors. write_stream then
 * turns one or more plans into bits through BitWriter and canonical codes. Because the two are
 * separate, a test can edit a plan, such as its code lengths, before it is written.
 */
#include "bzip2_test_support.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

#include "decomp32/bzip2_decode.h"

namespace bztest {

// Reads the whole file in 64 KiB pieces; a file that cannot be opened yields empty data.
Bytes read_file(const std::string& path) {
    Bytes data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

std::string testdata(const char* name) { return std::string(KVR_SHARED_TESTDATA) + "/bzip2/" + name; }

namespace {

// Input cursor for decode(); chunk caps every read, so a chunk of 1 feeds the decoder one byte per
// call.
struct Source {
    const Bytes* data;
    std::size_t pos, chunk;
};

std::size_t read_source(void* ctx, std::uint8_t* buf, std::size_t n) {
    auto* s = static_cast<Source*>(ctx);
    // Returns the smallest of the amount asked for, the chunk and what remains, so it gives 0 at
    // the end.
    n = std::min({n, s->chunk, s->data->size() - s->pos});
    std::copy_n(s->data->data() + s->pos, n, buf);
    s->pos += n;
    return n;
}

// Appends everything and never refuses a write.
bool write_sink(void* ctx, const std::uint8_t* data, std::size_t n) {
    auto* out = static_cast<Bytes*>(ctx);
    out->insert(out->end(), data, data + n);
    return true;
}

// Packs bits most significant first. put writes the low n bits of value from bit n-1 down, so
// put(5, 3) writes 1, 0, 1. bit starts a fresh zero byte every 8 bits, which leaves the last byte
// padded with zero bits.
class BitWriter {
public:
    void put(std::uint32_t value, unsigned n) {
        while (n--) bit((value >> n) & 1);
    }
    void bit(unsigned b) {
        if (used_ == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
        used_ = (used_ + 1) & 7;
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    unsigned used_ = 0;
};

// Sorted rotations by prefix doubling; fine for test-sized blocks, periodic ones included.
std::vector<std::uint32_t> sort_rotations(const Bytes& s) {
    // A rotation's rank starts as its first byte. Each round sorts by the pair (rank of i, rank of
    // i+k), with wrap-around, so after the round with step k the ranks reflect the first 2k bytes.
    // Rotations of periodic text that stay equal have the same last byte, so their order among
    // themselves does not change the last column.
    const std::size_t n = s.size();
    if (n == 0) return {};
    std::vector<std::uint32_t> order(n), rank(s.begin(), s.end()), next(n);
    std::iota(order.begin(), order.end(), 0u);
    for (std::size_t k = 1;; k *= 2) {
        auto key = [&](std::uint32_t i) { return std::pair(rank[i], rank[(i + k) % n]); };
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
        next[order[0]] = 0;
        // Neighbours with equal keys share a rank, otherwise the rank goes up by one; keys (a,b),
        // (a,b), (a,c) get ranks 0, 0, 1.
        for (std::size_t i = 1; i < n; ++i) next[order[i]] = next[order[i - 1]] + (key(order[i - 1]) < key(order[i]));
        rank = next;
        // Stops once the last rank is n-1, meaning every rank differs, or once k has reached n.
        if (rank[order[n - 1]] == n - 1 || k >= n) break;
    }
    return order;
}

// Complete prefix code with lengths L-1 and L for `count` symbols, each plus `depth`.
void near_uniform(std::vector<unsigned>& lengths, std::size_t from, std::size_t count, unsigned depth) {
    // A single symbol gets just depth. Otherwise bits is the smallest value with 2^bits >= count,
    // and the first 2^bits - count symbols are one bit shorter. For count 5, bits is 3: three
    // lengths of 2 and two of 3, which fill the space exactly (3/4 + 2/8 = 1).
    if (count == 1) {
        lengths[from] = depth;
        return;
    }
    unsigned bits = 0;
    while ((1u << bits) < count) ++bits;
    const std::size_t shorter = (std::size_t{1} << bits) - count;
    for (std::size_t i = 0; i < count; ++i) lengths[from + i] = depth + bits - (i < shorter ? 1 : 0);
}

// Canonical assignment: shorter lengths first, ties broken by symbol index, and each new length
// continues from the last code shifted left one bit. Symbols with length 0 or above 31 keep code
// 0.
std::vector<unsigned> canonical_codes(const std::vector<unsigned>& lengths) {
    std::vector<unsigned> codes(lengths.size());
    unsigned code = 0;
    for (unsigned len = 1; len <= 31; ++len) {
        for (std::size_t i = 0; i < lengths.size(); ++i)
            if (lengths[i] == len) codes[i] = code++;
        code <<= 1;
    }
    return codes;
}

}  // namespace

// chunk caps the size of each read the decoder receives. The decoder returns its error text, null
// on success, and d.size is the byte count it reports.
Decoded decode(const Bytes& in, std::size_t chunk) {
    Decoded d;
    Source src{&in, 0, chunk};
    d.error = decomp::bzip2_decompress(read_source, &src, write_sink, &d.out, &d.size);
    return d;
}

// Bitwise CRC, most significant bit first, with polynomial 0x04C11DB7, an all-ones start and a
// final inversion; it is computed bit by bit, with no table.
std::uint32_t bzip2_crc(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= std::uint32_t{byte} << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

BlockPlan plan_block(const Bytes& data, const PlanOptions& options) {
    BlockPlan plan;
    plan.crc = bzip2_crc(data);
    plan.groups = options.groups;

    // Runs of 4..259 equal bytes become four bytes and a count.
    Bytes s;
    // Run stage: a run of 4 to 259 equal bytes becomes four copies and a count byte from 0 to 255,
    // and longer runs are split. 300 bytes become 4 bytes plus 255, then 4 bytes plus 37.
    for (std::size_t i = 0; i < data.size() && !options.skip_run_stage;) {
        std::size_t j = i;
        while (j < data.size() && data[j] == data[i] && j - i < 259) ++j;
        const std::size_t run = j - i;
        s.insert(s.end(), std::min<std::size_t>(run, 4), data[i]);
        if (run >= 4) s.push_back(static_cast<std::uint8_t>(run - 4));
        i = j;
    }
    // skip_run_stage passes the data through unchanged.
    if (options.skip_run_stage) s = data;
    // Randomisation: to_go counts down from each table entry in turn, cycling through 512 entries,
    // and the byte at which it reaches 1 gets its low bit flipped. A gap of 3 flips the 2nd byte
    // of its stretch.
    if (options.random_gaps) {
        plan.randomised = true;
        int to_go = 0;
        unsigned next = 0;
        for (auto& byte : s) {
            if (to_go == 0) {
                to_go = options.random_gaps[next];
                next = (next + 1) & 511;
            }
            if (--to_go == 1) byte ^= 1;
        }
    }

    // BWT: the last column of the sorted rotations, and the row of the text itself.
    const auto order = sort_rotations(s);
    Bytes last(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        last[i] = s[(order[i] + s.size() - 1) % s.size()];
        if (order[i] == 0) plan.origin = static_cast<std::uint32_t>(i);
    }

    // MTF over the bytes in use; runs of the front byte in bijective base 2.
    Bytes mtf;
    // The MTF list starts as the used bytes in increasing order, the same order as the used-byte
    // bitmap that write_stream writes.
    for (std::uint8_t b : s) plan.used[b] = true;
    for (unsigned b = 0; b < 256; ++b)
        if (plan.used[b]) mtf.push_back(static_cast<std::uint8_t>(b));
    std::size_t zeros = 0;
    auto flush_zeros = [&] {  // digits RUNA = 1, RUNB = 2, least significant first
        while (zeros > 0) {
            // With zeros at 5, the first digit is 1 (leaving 2), then 2 (leaving 0): RUNA then
            // RUNB, pushed as symbols 0 and 1, since 1x1 + 2x2 = 5.
            const unsigned digit = (zeros & 1) ? 1 : 2;
            plan.symbols.push_back(digit - 1);
            zeros = (zeros - digit) / 2;
        }
    };
    for (std::uint8_t b : last) {
        const auto pos = static_cast<unsigned>(std::find(mtf.begin(), mtf.end(), b) - mtf.begin());
        if (pos == 0) {
            ++zeros;
            continue;
        }
        flush_zeros();
        // MTF positions from 1 up become symbols from 2 up, past the two run symbols; position 0
        // is only ever counted as a run.
        plan.symbols.push_back(pos + 1);
        mtf.erase(mtf.begin() + pos);
        mtf.insert(mtf.begin(), b);
    }
    flush_zeros();
    // With u used bytes, symbols 2 to u cover positions 1 to u-1, and the end-of-block symbol is
    // u+1, the last one. For 3 used bytes the symbols are 0 to 4, and 4 ends the block.
    const std::size_t alphabet = mtf.size() + 2;
    plan.symbols.push_back(static_cast<unsigned>(alphabet - 1));

    // One complete code shape, rotated differently for each table.
    std::vector<unsigned> shape(alphabet);
    // Symbols 0 to 10 get lengths 1 to 11, which use 1 - 1/2048 of the code space. near_uniform at
    // depth 11 fills exactly the 1/2048 that is left, so the code stays complete, with lengths up
    // to 19 for 258 symbols.
    if (options.long_codes && alphabet > 12) {
        for (unsigned i = 0; i < 11; ++i) shape[i] = i + 1;
        near_uniform(shape, 11, alphabet - 11, 11);
    } else {
        near_uniform(shape, 0, alphabet, 0);
    }
    for (unsigned g = 0; g < options.groups; ++g) {
        std::vector<unsigned> lengths(alphabet);
        // Each table rotates the shape by 7 times its group index. A rotation keeps the same set
        // of lengths, so every table stays complete while their codes differ.
        for (std::size_t i = 0; i < alphabet; ++i) lengths[i] = shape[(i + g * 7) % alphabet];
        plan.lengths.push_back(lengths);
    }

    // Selectors, MTF coded.
    std::vector<unsigned> order_of_groups(options.groups);
    std::iota(order_of_groups.begin(), order_of_groups.end(), 0u);
    // One selector per 50 symbols, rounded up, so 120 symbols need 3. alternate_groups cycles
    // through the groups; otherwise every selector is group 0 and is coded as 0.
    for (std::size_t i = 0; i < (plan.symbols.size() + 49) / 50; ++i) {
        const unsigned group = options.alternate_groups ? static_cast<unsigned>(i % options.groups) : 0;
        const auto pos = static_cast<unsigned>(
            std::find(order_of_groups.begin(), order_of_groups.end(), group) - order_of_groups.begin());
        plan.selector_mtf.push_back(pos);
        order_of_groups.erase(order_of_groups.begin() + pos);
        order_of_groups.insert(order_of_groups.begin(), group);
    }
    return plan;
}

Bytes write_stream(const std::vector<BlockPlan>& blocks, unsigned level, const std::uint32_t* stream_crc) {
    BitWriter w;
    // The stream header is three letters and the level digit. A given stream_crc replaces the
    // combined CRC in the trailer.
    w.put('B', 8), w.put('Z', 8), w.put('h', 8), w.put('0' + level, 8);
    std::uint32_t combined = 0;
    for (const auto& b : blocks) {
        // Combined CRC: rotate left by one bit, then xor the block's CRC, block by block in order.
        combined = (combined << 1 | combined >> 31) ^ b.crc;
        w.put(0x314159, 24), w.put(0x265359, 24), w.put(b.crc, 32);
        // One bit for randomised, then the origin row in 24 bits.
        w.put(b.randomised, 1), w.put(b.origin, 24);
        // The used-byte bitmap has two levels: a 16-bit mask of the 16-byte ranges that hold any
        // used byte, then a 16-bit mask for each marked range. Byte 0x41 sets range 4, and bit 1
        // from the top of that range's mask.
        unsigned ranges = 0;
        for (unsigned i = 0; i < 256; ++i)
            if (b.used[i]) ranges |= 0x8000u >> (i / 16);
        w.put(ranges, 16);
        for (unsigned r = 0; r < 16; ++r) {
            if (!(ranges & (0x8000u >> r))) continue;
            unsigned bits = 0;
            for (unsigned j = 0; j < 16; ++j)
                if (b.used[r * 16 + j]) bits |= 0x8000u >> j;
            w.put(bits, 16);
        }
        // put keeps only the low bits, so a group count above 7 or a selector count above 32,767
        // is written cut down to those bits.
        w.put(b.groups, 3);
        w.put(static_cast<std::uint32_t>(b.selector_mtf.size()), 15);
        std::vector<unsigned> groups_in_order(b.groups), selectors;
        std::iota(groups_in_order.begin(), groups_in_order.end(), 0u);
        // Each MTF value is written in unary, as v ones and then a zero, and replayed here into
        // the group sequence used for coding. A v past the last group is clamped only for that
        // replay; the bits still carry v.
        for (unsigned v : b.selector_mtf) {
            for (unsigned k = 0; k < v; ++k) w.bit(1);
            w.bit(0);
            const unsigned pos = std::min<unsigned>(v, b.groups - 1);
            const unsigned group = groups_in_order[pos];
            groups_in_order.erase(groups_in_order.begin() + pos);
            groups_in_order.insert(groups_in_order.begin(), group);
            selectors.push_back(group);
        }
        // Code lengths are written as deltas: a 5-bit start value, then for each symbol "10" to
        // add one, "11" to subtract one and "0" to move on. Going from 5 to 7 is written 10 10 0.
        for (const auto& lengths : b.lengths) {
            unsigned cur = lengths.empty() ? 1 : std::min(lengths[0], 31u);
            w.put(cur, 5);
            for (unsigned len : lengths) {
                for (; cur < len; ++cur) w.bit(1), w.bit(0);
                for (; cur > len; --cur) w.bit(1), w.bit(1);
                w.bit(0);
            }
        }
        std::vector<std::vector<unsigned>> codes;
        for (const auto& lengths : b.lengths) codes.push_back(canonical_codes(lengths));
        for (std::size_t i = 0; i < b.symbols.size(); ++i) {
            // Symbol i uses the table of selector i/50, the last selector if the symbols outnumber
            // them, and table 0 if there are no selectors.
            const unsigned table = selectors.empty() ? 0 : selectors[std::min(i / 50, selectors.size() - 1)];
            const unsigned sym = b.symbols[i];
            // kRawOnes writes 20 one bits, and also its code if it falls inside the table. Any
            // other symbol or table out of range writes nothing.
            if (sym == kRawOnes) w.put(0xFFFFF, 20);
            if (table < b.lengths.size() && sym < b.lengths[table].size())
                w.put(codes[table][sym], b.lengths[table][sym]);
        }
    }
    // The trailer is a 48-bit end marker followed by the 32-bit combined CRC; BitWriter pads the
    // final byte with zeros.
    w.put(0x177245, 24), w.put(0x385090, 24), w.put(stream_crc ? *stream_crc : combined, 32);
    return w.take();
}

// A stream of one block from one plan; write_stream works out the combined CRC.
Bytes make_stream(const Bytes& data, unsigned level, const PlanOptions& options) {
    return write_stream({plan_block(data, options)}, level);
}

// The same seed always gives the same bytes. About 70% of pieces are listed words plus a space,
// 20% are 12-byte records whose first four bytes are below 8, and 6% are runs of 1 to 12. The
// remaining 2% are runs of 1 to 700, and 2% are 300 random bytes. The last piece is cut so the
// result is exactly size bytes.
Bytes mixed_data(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"terrain", "tile", "object", "flak", "bridge", "airfield", "the", "of",
                                        "and", "factory", "vehicle", "orientation", "0x1F", "42", "\n", ", "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const unsigned kind = rng() % 100;
        if (kind < 70) {
            const char* w = words[rng() % std::size(words)];
            out.insert(out.end(), w, w + std::char_traits<char>::length(w));
            out.push_back(' ');
        } else if (kind < 90) {  // small binary record
            for (int i = 0; i < 12; ++i) out.push_back(static_cast<std::uint8_t>(i < 4 ? rng() % 8 : rng()));
        } else if (kind < 98) {  // a run, sometimes long
            out.insert(out.end(), 1 + rng() % (kind < 96 ? 12 : 700), static_cast<std::uint8_t>(rng()));
        } else {  // incompressible stretch
            for (int i = 0; i < 300; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    out.resize(size);
    return out;
}

}  // namespace bztest
