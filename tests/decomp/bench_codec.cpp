// Speed of the decompression core against the reference libraries, measured in the same run:
// bzip2 decoding against libbz2, Blowfish against OpenSSL, CRC-32 against zlib (the way this
// processor runs it, and the table way the 32-bit Windows build runs). After the
// usual table, each pair is summarised as a speed ratio (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "bzip2_test_support.h"
#include "decomp32/blowfish.h"
#include "decomp32/bzip2_decode.h"
#include "decomp32/crc32.h"

namespace {

using bztest::Bytes;

// About 4 MB: the reference text samples, text-like records, and binary tables of small numbers.
const Bytes& bench_data() {
    // Built once, on the first call, as a function-local static, so every benchmark and the size
    // line in main share the same bytes and the generation stays out of the timed loops. The three
    // reference files come first, then 2,000,000 bytes of mixed data from seed 77, then records
    // until the total reaches at least 4,000,000.
    static const Bytes data = [] {
        Bytes d;
        for (const char* name : {"sample1.ref", "sample2.ref", "sample3.ref"}) {
            const auto part = bztest::read_file(bztest::testdata(name));
            d.insert(d.end(), part.begin(), part.end());
        }
        const auto mixed = bztest::mixed_data(2'000'000, 77);
        d.insert(d.end(), mixed.begin(), mixed.end());
        std::mt19937 rng(78);
        std::normal_distribution<double> height(500.0, 120.0);
        // Each record is 9 bytes, so the total can pass 4,000,000 by up to 8 bytes. If the first
        // parts already reach that size, no records are added.
        while (d.size() < 4'000'000) {  // records of a type byte, 16-bit positions and a float
            d.push_back(static_cast<std::uint8_t>(rng() % 24));
            const auto x = static_cast<std::uint16_t>(rng() % 2048), y = static_cast<std::uint16_t>(rng() % 2048);
            const auto h = static_cast<float>(height(rng));
            std::uint8_t rec[8];
            // The fields are copied in the host's byte order, so the data, and the compressed
            // sizes printed by main, depend on the machine.
            std::memcpy(rec, &x, 2), std::memcpy(rec + 2, &y, 2), std::memcpy(rec + 4, &h, 4);
            d.insert(d.end(), rec, rec + 8);
        }
        return d;
    }();
    return data;
}

// Compresses the benchmark data once per level, with work factor 30, and keeps the result in a
// static map; an empty entry is taken to mean not yet built. A failed compression aborts the
// process, because no bzip2 benchmark can run without the stream.
const Bytes& compressed(int level) {
    static std::map<int, Bytes> cache;
    auto& c = cache[level];
    if (c.empty()) {
        const Bytes& d = bench_data();
        // Leaves room for output larger than the input: for 4,000,000 bytes the buffer is
        // 4,000,000 + 40,000 + 600 = 4,040,600 bytes.
        c.resize(d.size() + d.size() / 100 + 600);
        auto len = static_cast<unsigned>(c.size());
        if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(c.data()), &len,
                                     reinterpret_cast<char*>(const_cast<std::uint8_t*>(d.data())),
                                     static_cast<unsigned>(d.size()), level, 0, 30) != BZ_OK)
            std::abort();
        // Shrinks the buffer to the length libbz2 wrote back through len, so callers get exactly
        // the stream.
        c.resize(len);
    }
    return c;
}

// Context shared by the two callbacks below. in and in_left advance as the decoder reads, and out
// and out_left advance as it writes, so after a complete decode out_left is the space still
// unfilled.
struct Memory {
    const std::uint8_t* in;
    std::size_t in_left;
    std::uint8_t* out;
    std::size_t out_left;
};

// Gives the decoder at most n bytes and fewer near the end; once in_left is used up it returns 0.
std::size_t read_memory(void* ctx, std::uint8_t* buf, std::size_t n) {
    auto* m = static_cast<Memory*>(ctx);
    n = std::min(n, m->in_left);
    std::memcpy(buf, m->in, n);
    m->in += n, m->in_left -= n;
    return n;
}

// Refuses a write that would go past the output buffer, returning false rather than copying part
// of it.
bool write_memory(void* ctx, const std::uint8_t* data, std::size_t n) {
    auto* m = static_cast<Memory*>(ctx);
    if (n > m->out_left) return false;
    std::memcpy(m->out, data, n);
    m->out += n, m->out_left -= n;
    return true;
}

// Decodes the same cached stream on every iteration into a buffer exactly as large as the original
// data, so a non-zero out_left means the output came up short. The Memory context is rebuilt each
// iteration because the callbacks advance it. A non-null result from bzip2_decompress counts as
// failure.
void bzip2_ours(benchmark::State& state, int level) {
    const Bytes& in = compressed(level);
    Bytes out(bench_data().size());
    for (auto _ : state) {
        Memory m{in.data(), in.size(), out.data(), out.size()};
        if (decomp::bzip2_decompress(read_memory, &m, write_memory, &m) || m.out_left) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // The full comparison with the original runs once after the loop, which keeps it out of the
    // timing.
    if (out != bench_data()) state.SkipWithError("wrong output");
    // Throughput counts decoded bytes, not compressed ones, so both implementations at a given
    // level report on the same scale.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// The reference path uses libbz2's one-call buffer decoder on the same cached stream. len is reset
// on every iteration because the call overwrites it with the output length. Unlike bzip2_ours,
// this path does not compare its output with the original.
void bzip2_libbz2(benchmark::State& state, int level) {
    const Bytes& in = compressed(level);
    Bytes out(bench_data().size());
    for (auto _ : state) {
        auto len = static_cast<unsigned>(out.size());
        if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &len,
                                       reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data())),
                                       static_cast<unsigned>(in.size()), 0, 0) != BZ_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// 1 MiB, a multiple of the 8-byte block size, so the ECB loops below never meet a partial block.
constexpr std::size_t kCipherBytes = 1 << 20;
// One fixed 16-byte key, given to both Blowfish implementations so that they do the same key setup
// and work.
const std::uint8_t kKey[] = {0x5B, 0xE7, 0x13, 0x9C, 0x2D, 0xA1, 0x74, 0x42, 0x10, 0x99, 0x3E, 0x01, 0xC4, 0x7A, 0x55, 0x68};

// Encrypts the first 1 MiB of the benchmark data in place, over and over, so each iteration works
// on the previous iteration's ciphertext. The output is not compared with OpenSSL's here.
void blowfish_ours(benchmark::State& state) {
    decomp::Blowfish bf;
    decomp::blowfish_set_key(bf, kKey, sizeof kKey);
    Bytes buf(bench_data().begin(), bench_data().begin() + kCipherBytes);
    for (auto _ : state) {
        for (std::size_t i = 0; i < buf.size(); i += 8) {  // ECB, halves big-endian
            std::uint8_t* p = buf.data() + i;
            // Packs each 8-byte block into two 32-bit halves, first byte most significant. p[0] is
            // widened first so that its shift by 24 happens in unsigned 32-bit arithmetic; p[1] to
            // p[3] promote to int and stay below the sign bit.
            std::uint32_t l = std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
            std::uint32_t r = std::uint32_t{p[4]} << 24 | p[5] << 16 | p[6] << 8 | p[7];
            decomp::blowfish_encrypt(bf, l, r);
            // Writes the halves back in the same big-endian order: byte k takes bits 24-8k to
            // 31-8k, so k = 0 gets the top byte.
            for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(l >> (24 - 8 * k)), p[4 + k] = static_cast<std::uint8_t>(r >> (24 - 8 * k));
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}

// OpenSSL's ECB call on each 8-byte block in place, with the same key, data and size as
// blowfish_ours.
void blowfish_openssl(benchmark::State& state) {
    BF_KEY key;
    BF_set_key(&key, sizeof kKey, kKey);
    Bytes buf(bench_data().begin(), bench_data().begin() + kCipherBytes);
    for (auto _ : state) {
        for (std::size_t i = 0; i < buf.size(); i += 8) BF_ecb_encrypt(buf.data() + i, buf.data() + i, &key, BF_ENCRYPT);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}

// CRC-32 of the whole benchmark data, starting from 0. Passing the result to DoNotOptimize keeps
// the call from being removed.
void crc32_ours(benchmark::State& state) {
    const Bytes& d = bench_data();
    for (auto _ : state) benchmark::DoNotOptimize(decomp::crc32_update(0, d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

// The table way alone, as the 32-bit Windows build runs it.
void crc32_portable(benchmark::State& state) {
    const Bytes& d = bench_data();
    for (auto _ : state) benchmark::DoNotOptimize(decomp::crc32_update_portable(0, d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

// zlib's crc32 takes a uInt length, so the 4 MB size is narrowed to fit.
void crc32_zlib(benchmark::State& state) {
    const Bytes& d = bench_data();
    for (auto _ : state) benchmark::DoNotOptimize(::crc32(0, d.data(), static_cast<uInt>(d.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}

// Keeps the console table and remembers each benchmark's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // For each benchmark name, keeps the smallest adjusted CPU time among plain iteration runs
    // without errors, so aggregate rows are left out. A value of 0 marks a name not yet seen. The
    // base reporter still prints the usual table afterwards.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                auto& t = times_[run.benchmark_name()];
                const double v = run.GetAdjustedCPUTime();  // single-threaded: CPU time is steadier on a busy machine
                t = t == 0 ? v : std::min(t, v);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints the reference time divided by ours, so 2.00 means ours took half as long. If either
    // name has no recorded time, because it was filtered out or failed, no line is printed.
    void print_ratio(const std::string& ours, const std::string& reference) const {
        const auto a = times_.find(ours), b = times_.find(reference);
        if (a == times_.end() || b == times_.end()) return;
        std::printf("%-28s speed ratio ours / %-22s = %.2f\n", ours.c_str(), reference.c_str(), b->second / a->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

// Registers each implementation next to its reference and sets the units shown in the table.
int main(int argc, char** argv) {
    for (int level : {9, 1}) {
        const std::string l = std::to_string(level);
        benchmark::RegisterBenchmark(("bzip2_decode/level" + l + "/ours").c_str(), bzip2_ours, level)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("bzip2_decode/level" + l + "/libbz2").c_str(), bzip2_libbz2, level)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("blowfish_ecb_1MB/ours", blowfish_ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("blowfish_ecb_1MB/openssl", blowfish_openssl)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("crc32_4MB/ours", crc32_ours)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("crc32_4MB/portable", crc32_portable)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("crc32_4MB/zlib", crc32_zlib)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    // Exits with status 1 if any arguments remain that the library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Calling bench_data and compressed here does their one-time setup before
    // RunSpecifiedBenchmarks, so none of it lands in a timing.
    std::printf("data: %zu bytes; bzip2 -9: %zu bytes, -1: %zu bytes\n", bench_data().size(), compressed(9).size(),
                compressed(1).size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names must match the registered names exactly; a benchmark that did not run just
    // produces no ratio line.
    for (int level : {9, 1}) {
        const std::string p = "bzip2_decode/level" + std::to_string(level) + "/";
        reporter.print_ratio(p + "ours", p + "libbz2");
    }
    reporter.print_ratio("blowfish_ecb_1MB/ours", "blowfish_ecb_1MB/openssl");
    reporter.print_ratio("crc32_4MB/ours", "crc32_4MB/zlib");
    reporter.print_ratio("crc32_4MB/portable", "crc32_4MB/zlib");
    // Shows which CRC path crc32_ours took on this processor, since its ratio against zlib depends
    // on it.
    std::printf("crc32 ours: %s\n", decomp::crc32_uses_folding() ? "carry-less folding" : "tables (no folding here)");
    benchmark::Shutdown();
    return 0;
}
