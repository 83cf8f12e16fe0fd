// The bzip2 decoder on the reference samples, on streams from our own test encoder (every
// structural corner, several blocks and streams), and on malformed input of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bzip2_test_support.h"
#include "decomp32/bzip2_decode.h"

namespace {

using namespace bztest;

// Copies the characters before the terminating null, so text("") is an empty vector and the null
// itself is never part of the bytes.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Joins the parts in the given order; whole streams joined this way are how the tests build input
// with several streams.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The ASSERT on the error leaves the helper before the output checks, so a failed decode reports
// its message once rather than also a size and content mismatch.
void expect_decodes_to(const Bytes& stream, const Bytes& expected, std::size_t chunk = 1 << 20) {
    const auto d = decode(stream, chunk);
    ASSERT_EQ(d.error, nullptr) << d.error;
    EXPECT_EQ(d.size, expected.size());
    EXPECT_TRUE(d.out == expected) << "output differs (" << d.out.size() << " vs " << expected.size() << " bytes)";
}

// Only checks that the message contains the fragment, so each test names the part of the error
// that tells the cases apart.
void expect_error(const Bytes& stream, const char* fragment) {
    const auto d = decode(stream);
    ASSERT_NE(d.error, nullptr) << "accepted a stream that should fail with: " << fragment;
    EXPECT_NE(std::strstr(d.error, fragment), nullptr) << "error was: " << d.error;
}

// ---- reference samples -------------------------------------------------------------

TEST(Bzip2Samples, DecodeToTheirReferences) {
    // Each sample is a .bz2 with its decoded .ref beside it; both must have content, or the
    // comparison would prove nothing.
    for (const char* name : {"sample1", "sample2", "sample3"}) {
        SCOPED_TRACE(name);
        const auto stream = read_file(testdata((std::string(name) + ".bz2").c_str()));
        const auto ref = read_file(testdata((std::string(name) + ".ref").c_str()));
        ASSERT_FALSE(stream.empty());
        ASSERT_FALSE(ref.empty());
        expect_decodes_to(stream, ref);
    }
}

TEST(Bzip2Samples, SmallReadsGiveTheSameOutput) {
    const auto s3 = read_file(testdata("sample3.bz2"));
    // Reads of 1, 7 and 4093 bytes put read boundaries inside headers, inside codes and at odd
    // offsets, and the output must not depend on where they fall.
    expect_decodes_to(s3, read_file(testdata("sample3.ref")), 1);
    const auto s2 = read_file(testdata("sample2.bz2"));
    expect_decodes_to(s2, read_file(testdata("sample2.ref")), 7);
    expect_decodes_to(s2, read_file(testdata("sample2.ref")), 4093);
}

TEST(Bzip2Samples, RandomisedBlocksFileHoldsTheTextOfSample1) {
    const auto stream = read_file(testdata("randomized-blocks.bin"));
    ASSERT_FALSE(stream.empty());
    // Offset 14 is the byte after the 4-byte "BZh" header, the 6-byte block signature and the
    // 4-byte block CRC; its top bit is the randomised flag, so the check shows the file really
    // goes through de-randomising.
    ASSERT_EQ(stream[4 + 6 + 4] & 0x80, 0x80) << "first block is not marked randomised";
    expect_decodes_to(stream, read_file(testdata("sample1.ref")));
}

// ---- valid streams from the test encoder ---------------------------------------------

TEST(Bzip2Valid, EmptyStreamsAndTinyBlocks) {
    const auto empty = write_stream({}, 9);
    // An empty stream is the 4-byte header, the 6-byte end-of-stream signature and the 4-byte
    // combined CRC: 4 + 6 + 4 = 14 bytes.
    EXPECT_EQ(empty.size(), 14u);
    expect_decodes_to(empty, {});
    // Two empty streams back to back, with different block-size digits, must still give one empty
    // output.
    expect_decodes_to(concat({empty, write_stream({}, 1)}), {});
    expect_decodes_to(make_stream(text("x"), 1), text("x"));
    // With skip_run_stage the bytes enter the block as they are, so the block ends right after
    // four equal bytes, where a count byte would normally follow; the decoder must end the run
    // there rather than wait for a count.
    expect_decodes_to(make_stream(text("xyaaaa"), 1, {.skip_run_stage = true}), text("xyaaaa"));  // ends after 4 equal bytes
    Bytes all;
    // Ascending then descending values mark every byte value as used, so the block carries the
    // largest alphabet there is.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    for (int i = 255; i >= 0; --i) all.push_back(static_cast<std::uint8_t>(i));
    expect_decodes_to(make_stream(all, 1), all);
}

TEST(Bzip2Valid, RunLengthsAroundTheRunStageLimits) {
    // The short lengths straddle four equal bytes, where the run-length stage starts writing a
    // count byte; the larger ones lie around the points where one run has to be split into several
    // pieces.
    for (std::size_t len : {1, 2, 3, 4, 5, 6, 8, 200, 258, 259, 260, 261, 262, 263, 517, 518, 519, 1000, 5000}) {
        SCOPED_TRACE(len);
        const Bytes run(len, 'z');
        // Each length is tried between other bytes, alone, and twice around one other byte, so
        // runs at the start, middle and end of a block are all covered.
        expect_decodes_to(make_stream(concat({text("ab"), run, text("cd")}), 1), concat({text("ab"), run, text("cd")}));
        expect_decodes_to(make_stream(run, 1), run);
        expect_decodes_to(make_stream(concat({run, text("q"), run}), 1), concat({run, text("q"), run}));
    }
}

TEST(Bzip2Valid, ManyTablesLongCodesSeveralBlocksAndStreams) {
    const Bytes a = mixed_data(30000, 1), b = mixed_data(20000, 2), c = mixed_data(5000, 3);
    // Two to six tables is the whole range the format allows; alternating selectors and long codes
    // make every table decode symbols.
    for (unsigned groups = 2; groups <= 6; ++groups) {
        SCOPED_TRACE(groups);
        expect_decodes_to(make_stream(a, 1, {.groups = groups, .alternate_groups = true, .long_codes = true}), a);
    }
    // The two blocks of one stream use different table counts, so selectors and code lengths must
    // be set up afresh for each block.
    const auto two_blocks = write_stream({plan_block(a, {.long_codes = true}), plan_block(b, {.groups = 3})}, 1);
    const auto third = make_stream(c, 9, {.groups = 5, .alternate_groups = true});
    // An empty stream of another block size sits between the two streams and must add nothing.
    expect_decodes_to(concat({two_blocks, write_stream({}, 4), third}), concat({a, b, c}));
    // Reads of 3 bytes split every stream and block header across read calls.
    expect_decodes_to(concat({two_blocks, third}), concat({a, b, c}), 3);
}

TEST(Bzip2Valid, SelectorCountUpToTheFieldMaximum) {
    // Some encoders write more selectors than the symbols need; 32767 is the most the field holds.
    const Bytes data = mixed_data(3000, 4);
    auto plan = plan_block(data, {.groups = 3, .alternate_groups = true});
    // The added selectors are all MTF index 1 and come after those the symbols use, so they change
    // no decoded symbol.
    plan.selector_mtf.resize(32767, 1);
    expect_decodes_to(write_stream({plan}, 1), data);
    // With three tables the valid MTF indexes are 0 to 2, so 3 is out of range.
    plan.selector_mtf.back() = 3;  // even unused selectors must name an existing table
    expect_error(write_stream({plan}, 1), "selector out of range");
}

TEST(Bzip2Valid, IncompleteCodesAreAcceptedWhileTheirGapsAreNotUsed) {
    const Bytes data = text("incomplete codes leave room at the top");
    auto plan = plan_block(data);
    // Every symbol gets an 8-bit code; with far fewer than 256 symbols the codes take the lowest
    // 8-bit patterns and leave the rest unassigned, which the decoder must allow.
    plan.lengths[0].assign(plan.lengths[0].size(), 8);
    expect_decodes_to(write_stream({plan}, 1), data);
    // Twenty 1 bits begin with 11111111, an 8-bit pattern no symbol has here, so decoding must
    // stop at that gap.
    plan.symbols.insert(plan.symbols.begin() + 3, kRawOnes);
    expect_error(write_stream({plan}, 1), "bad Huffman code");
}

// ---- malformed streams -----------------------------------------------------------------

TEST(Bzip2Malformed, EmptyInputAndWrongHeaders) {
    // Empty input gets its own error, not a header complaint.
    expect_error({}, "input is empty");
    const auto good = make_stream(text("header checks"), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        auto bad = good;
        // XOR with 0x20 changes the letter case of one signature byte, e.g. 'B' (0x42) becomes 'b'
        // (0x62).
        bad[i] ^= 0x20;
        expect_error(bad, "not a bzip2 stream");
    }
    // '0' and ':' lie just outside '1'..'9', 'a' is a letter, and '\xB9' is '9' with the top bit
    // set.
    for (char digit : {'0', ':', 'a', '\xB9'}) {
        auto bad = good;
        bad[3] = static_cast<std::uint8_t>(digit);
        expect_error(bad, "bad block size");
    }
    auto bad = good;
    bad[4] ^= 1;  // block signature
    expect_error(bad, "bad block signature");
    // The three signature bytes alone leave the block-size digit unread.
    expect_error(text("BZh"), "unexpected end");
}

TEST(Bzip2Malformed, EveryTruncationFails) {
    const auto s3 = read_file(testdata("sample3.bz2"));
    // Every prefix, the empty one included, must be refused; none may pass as a complete stream.
    for (std::size_t len = 0; len < s3.size(); ++len) {
        const Bytes cut(s3.begin(), s3.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_NE(decode(cut).error, nullptr) << "length " << len;
    }
    const auto s1 = read_file(testdata("sample1.bz2"));
    // Only every 509th prefix length of the larger sample is tried, fed in reads of 1000 bytes.
    for (std::size_t len = 1; len < s1.size(); len += 509) {
        const Bytes cut(s1.begin(), s1.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_NE(decode(cut, 1000).error, nullptr) << "length " << len;
    }
}

TEST(Bzip2Malformed, EveryFlippedBitFailsOrIsHarmless) {
    // A few flips are harmless: the block size digit (to a larger size), the final padding
    // bits, and a code length that no decoded symbol depends on. Any accepted flip must give
    // the original output, and such flips must be rare. Every bit of a small stream with two
    // blocks and several tables, and every fifth bit of a reference sample.
    const Bytes a = mixed_data(700, 8), b = mixed_data(300, 9);
    const auto small = write_stream({plan_block(a, {.groups = 3, .alternate_groups = true}),
                                     plan_block(b, {.alternate_groups = true})},
                                    1);
    const auto sample = read_file(testdata("sample3.bz2"));
    struct Case {
        const Bytes& stream;
        Bytes ref;
        std::size_t step;
    } cases[] = {{small, concat({a, b}), 1}, {sample, read_file(testdata("sample3.ref")), 5}};
    for (const auto& c : cases) {
        std::size_t flips = 0, accepted = 0;
        bool level_digit_accepted = false;
        for (std::size_t bit = 0; bit < c.stream.size() * 8; bit += c.step, ++flips) {
            auto bad = c.stream;
            // Bits count from the top of each byte, matching the format's MSB-first order: bit 0
            // is 0x80 of byte 0, bit 9 is 0x40 of byte 1.
            bad[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            const auto d = decode(bad);
            if (d.error) continue;
            ++accepted;
            // Byte 3 is the block-size digit, the one place where an accepted flip is expected.
            level_digit_accepted |= bit / 8 == 3;
            EXPECT_TRUE(d.out == c.ref) << "flip at bit " << bit << " changed the output";
        }
        // Accepted flips must stay under 1%: of 8000 flips at most 79 may be accepted.
        EXPECT_LT(accepted * 100, flips) << accepted << " of " << flips << " flips accepted";
        if (c.step == 1) {
            // Only the small stream, written at level 1, is checked: its digit '1' (0x31) becomes
            // '3', '5' or '9' when bit 0x02, 0x04 or 0x08 flips, all larger sizes its blocks still
            // fit.
            EXPECT_TRUE(level_digit_accepted) << "a larger block size should be accepted";
        }
    }
}

TEST(Bzip2Malformed, CrcMismatches) {
    const Bytes data = mixed_data(4000, 5);
    auto plan = plan_block(data);
    // Flips bit 16 of the recorded block CRC while the data stay the same.
    plan.crc ^= 0x00010000;
    expect_error(write_stream({plan}, 1), "block CRC mismatch");
    // With a single block the combined stream CRC equals that block's CRC, so flipping its low bit
    // leaves the block check passing and only the stream check failing.
    const std::uint32_t wrong = bzip2_crc(data) ^ 1;
    expect_error(write_stream({plan_block(data)}, 1, &wrong), "stream CRC mismatch");
}

TEST(Bzip2Malformed, BadTablesAndSelectors) {
    const Bytes data = mixed_data(2000, 6);
    const auto good = plan_block(data, {.groups = 3, .alternate_groups = true});
    auto p = good;
    // The second selector names MTF index 3, beyond the 0 to 2 that three tables allow.
    p.selector_mtf[1] = 3;
    expect_error(write_stream({p}, 1), "selector out of range");
    p = good;
    // One table and seven tables lie just outside the two-to-six range.
    p.groups = 1;
    p.lengths.resize(1);
    expect_error(write_stream({p}, 1), "bad number of Huffman tables");
    p = good;
    p.groups = 7;
    expect_error(write_stream({p}, 1), "bad number of Huffman tables");
    p = good;
    // A block needs at least one selector.
    p.selector_mtf.clear();
    expect_error(write_stream({p}, 1), "no selectors");
    p = good;
    // Code lengths must lie between 1 and 20, so 0 and 21 are each refused.
    p.lengths[1][5] = 0;
    expect_error(write_stream({p}, 1), "bad Huffman code length");
    p = good;
    p.lengths[2][0] = 21;
    expect_error(write_stream({p}, 1), "bad Huffman code length");
    p = good;
    // With more than two symbols, 1-bit codes for all of them cannot fit: their Kraft sum n/2
    // exceeds 1.
    p.lengths[0].assign(p.lengths[0].size(), 1);  // over-subscribed
    expect_error(write_stream({p}, 1), "bad Huffman code");
    // An empty block marks no byte value as used.
    expect_error(write_stream({plan_block({})}, 1), "no byte values");
}

TEST(Bzip2Malformed, BadSymbolsAndBlockSizes) {
    const Bytes data = text("symbols and sizes");
    const auto good = plan_block(data);
    auto p = good;
    // The origin pointer must be below the block length; data.size() is one past the last valid
    // position.
    p.origin = static_cast<std::uint32_t>(data.size());
    expect_error(write_stream({p}, 1), "bad origin pointer");
    // 0xFFFFFF is the largest value the 24-bit field holds.
    p.origin = 0xFFFFFF;
    expect_error(write_stream({p}, 1), "bad origin pointer");

    p = good;  // a run of 2^18 - 2 bytes does not fit a 100k block
    // RUNB in position k adds 2^(k+1), so 17 leading RUNBs give 2 + 4 + ... + 2^17 = 2^18 - 2 =
    // 262142 bytes, above 100000.
    p.symbols.insert(p.symbols.begin(), 17, 1);
    // One selector covers 50 symbols, so the count rounds up: 120 symbols need 3 selectors.
    p.selector_mtf.resize((p.symbols.size() + 49) / 50, 0);
    expect_error(write_stream({p}, 1), "block longer than its size");
    p = good;
    // Forty leading RUNAs give 2^40 - 1 bytes, far beyond even a level-9 block of 900000.
    p.symbols.insert(p.symbols.begin(), 40, 0);
    p.selector_mtf.resize((p.symbols.size() + 49) / 50, 0);
    expect_error(write_stream({p}, 9), "run longer than the block");

    p = good;  // no end-of-block symbol before the selectors run out
    // Without the end-of-block symbol, and with the count padded to a multiple of 50, decoding
    // uses up every selector and still wants more.
    p.symbols.pop_back();
    while (p.symbols.size() % 50) p.symbols.push_back(2);
    expect_error(write_stream({p}, 1), "more symbols than selectors");

    // 100001 literal bytes in a block of 100000.
    p = good;
    // Each symbol 2 is an MTF value giving one byte, so these decode to 100001 bytes, one more
    // than a level-1 block holds.
    p.symbols.assign(100001, 2);
    // The end-of-block symbol is the last of the alphabet, one less than the number of code
    // lengths.
    p.symbols.push_back(static_cast<unsigned>(p.lengths[0].size() - 1));
    p.selector_mtf.assign((p.symbols.size() + 49) / 50, 0);
    expect_error(write_stream({p}, 1), "block longer than its size");
    // The unedited plan still decodes, so each error above comes from its edit alone.
    expect_decodes_to(write_stream({good}, 1), data);
}

TEST(Bzip2Malformed, DataAfterTheStream) {
    const auto good = make_stream(text("trailing"), 2);
    expect_error(concat({good, text("junk")}), "data after the end");
    // A new header after the stream is taken as the start of another stream, which then ends too
    // soon.
    expect_error(concat({good, text("BZh9")}), "unexpected end");
    // Even a single zero byte after the stream is refused.
    expect_error(concat({good, Bytes{0}}), "data after the end");
}

// ---- the callbacks ---------------------------------------------------------------------

struct CountingSink {
    int calls = 0;
    // The write call, counted from 1, that returns false; e.g. 2 lets the first write through and
    // fails the second.
    int fail_at = 1;
};

bool failing_write(void* ctx, const std::uint8_t*, std::size_t) {
    auto* s = static_cast<CountingSink*>(ctx);
    // The count also shows whether the decoder writes again after a failure.
    return ++s->calls < s->fail_at;
}

struct FlakySource {
    const Bytes* data;
    std::size_t pos = 0, fail_at = 0;
};

// Reports the end with 0 before looking at fail_at, so a fail_at at or past the end never gives an
// error; otherwise reads stop short of fail_at, at most 1000 bytes each, and the next read returns
// kReadError. With fail_at 5000, pos 4500 and n 65536 it hands over 500 bytes, then the error.
std::size_t flaky_read(void* ctx, std::uint8_t* buf, std::size_t n) {
    auto* s = static_cast<FlakySource*>(ctx);
    if (s->pos >= s->data->size()) return 0;
    if (s->pos >= s->fail_at) return decomp::kReadError;
    n = std::min({n, s->fail_at - s->pos, std::size_t{1000}});
    std::memcpy(buf, s->data->data() + s->pos, n);
    s->pos += n;
    return n;
}

bool discard(void*, const std::uint8_t*, std::size_t) { return true; }

TEST(Bzip2Callbacks, AFailedWriteStopsTheDecoder) {
    const auto stream = read_file(testdata("sample1.bz2"));
    for (int fail_at : {1, 2}) {
        // fail_at is the stream length, so reads never fail and only the sink does.
        FlakySource src{&stream, 0, stream.size()};
        CountingSink sink{0, fail_at};
        std::uint64_t size = 0;
        const char* error = decomp::bzip2_decompress(flaky_read, &src, failing_write, &sink, &size);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::strstr(error, "could not be written"), nullptr) << error;
        // No write follows the failing one.
        EXPECT_EQ(sink.calls, fail_at);
    }
}

TEST(Bzip2Callbacks, AReadErrorIsReportedAsSuch) {
    const auto stream = read_file(testdata("sample2.bz2"));
    // Failures at the first read, inside the header, in mid-stream and one byte before the end.
    for (std::size_t fail_at : {std::size_t{0}, std::size_t{2}, std::size_t{5000}, stream.size() - 1}) {
        FlakySource src{&stream, 0, fail_at};
        std::uint64_t size = 12345;
        const char* error = decomp::bzip2_decompress(flaky_read, &src, discard, nullptr, &size);
        ASSERT_NE(error, nullptr) << "failing at " << fail_at;
        EXPECT_NE(std::strstr(error, "read error"), nullptr) << error;
        EXPECT_LT(size, 212340u);
    }
    // A null read callback must give an error too.
    EXPECT_NE(decomp::bzip2_decompress(nullptr, nullptr, discard, nullptr), nullptr);
}

}  // namespace
