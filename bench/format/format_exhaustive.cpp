// Checks the "%1.8f" formatter against the exact reference in bulk, on all
// cores:
//
//   format_exhaustive floats [FIRST LAST]   every finite float whose bit
//       pattern lies in FIRST..LAST (inclusive, hex or decimal; default
//       0..0xffffffff, both signs), through the float and the double overload
//   format_exhaustive doubles COUNT [SEED]  COUNT doubles, in equal shares:
//       random bit patterns, powers of ten and their neighbours, halves at the
//       eighth decimal and their neighbours, 10^15 to 10^19 where the
//       scientific form begins, and negative values that round to -0
//   -j N   threads (default: all cores)
//
// Every ten seconds it prints the count checked, the rate, the time left and
// the mismatches; for floats also the pattern below which everything is
// checked, from where an interrupted run resumes. It ends with the totals and
// exits with 1 when anything differed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format_reference.h"
#include "sample_text.h"

namespace {

using tornel::FormatFixed8;
using tornel::kMaxFormattedLength;
using tornel::testing_reference::FormatFixed8ReferenceFast;

constexpr uint64_t kChunk = uint64_t(1) << 20;  // items a thread takes at a time
constexpr int kMaxReported = 20;

struct Totals {
    std::atomic<uint64_t> checked{0};
    std::atomic<uint64_t> mismatches{0};
    std::mutex reportLock;
};

template <typename T>
void Expect(const std::string& expected, T value, Totals& totals)
{
    char out[kMaxFormattedLength];
    if (std::string(out, FormatFixed8(value, out)) == expected)
        return;
    if (totals.mismatches.fetch_add(1) < kMaxReported) {
        std::lock_guard<std::mutex> lock(totals.reportLock);
        std::printf("MISMATCH %s %a: expected %s, got %s\n", sizeof(T) == 4 ? "float" : "double",
                    static_cast<double>(value), expected.c_str(),
                    std::string(out, FormatFixed8(value, out)).c_str());
    }
}

uint64_t SplitMix64(uint64_t x)
{
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t ToBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A positive double moved by steps units in the last place.
double Neighbour(double value, int64_t steps)
{
    return FromBits(ToBits(value) + static_cast<uint64_t>(steps));
}

// The double of index i: family i % 5, the rest drawn from the seed and i.
double StructuredDouble(uint64_t i, uint64_t seed)
{
    const uint64_t r = SplitMix64(seed ^ SplitMix64(i));
    const double sign = (r >> 63) ? -1.0 : 1.0;
    const int64_t steps = static_cast<int64_t>((r >> 20) & 0xffff) - 0x8000;
    switch (i % 5) {
    case 0:
        return FromBits(r);
    case 1: {  // 10^-30 .. 10^29 and up to 2^15 units around them
        const int k = static_cast<int>(r % 60) - 30;
        return sign * Neighbour(std::pow(10.0, k), steps);
    }
    case 2: {  // (n + 1/2) 10^-8 for n up to 10^17, within 8 units
        const uint64_t n = (r >> 8) % static_cast<uint64_t>(std::pow(10.0, 1 + (r % 17)));
        const long double half = (2.0L * static_cast<long double>(n) + 1.0L) / 2e8L;
        return sign * Neighbour(static_cast<double>(half), steps % 9);
    }
    case 3: {  // 10^15 .. 10^19, bit patterns uniform
        const uint64_t low = ToBits(1e15), high = ToBits(1e19);
        return sign * FromBits(low + (r >> 1) % (high - low));
    }
    default: {  // -5.0000001e-9 .. 0, bit patterns uniform: most round to -0
        const uint64_t high = ToBits(5.0000001e-9);
        return -FromBits((r >> 1) % high);
    }
    }
}

// Runs work(first, last) on chunks of [begin, end) on every thread, printing
// progress until all is done.
template <typename Work>
void RunParallel(uint64_t begin, uint64_t end, int threads, Totals& totals, const char* unit,
                 Work work)
{
    const uint64_t chunks = (end - begin + kChunk - 1) / kChunk;
    std::atomic<uint64_t> next{0};
    std::vector<std::atomic<bool>> done(chunks);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> finished{false};

    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (uint64_t c; (c = next.fetch_add(1)) < chunks;) {
                const uint64_t first = begin + c * kChunk;
                work(first, std::min(end, first + kChunk));
                done[c] = true;
            }
        });
    std::thread progress([&] {
        while (!finished) {
            for (int tick = 0; tick < 100 && !finished; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (finished)
                break;
            uint64_t prefix = 0;
            while (prefix < chunks && done[prefix])
                ++prefix;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double fraction = static_cast<double>(next.load()) / static_cast<double>(chunks);
            std::printf("%.0f s: %" PRIu64 " checked (%.2f M/s), %.1f %% taken, about %.0f s left, "
                        "%" PRIu64 " mismatches; all below %s 0x%" PRIx64 " done\n",
                        seconds, totals.checked.load(), totals.checked.load() / seconds / 1e6,
                        100 * std::min(1.0, fraction),
                        fraction > 0 ? seconds / std::min(1.0, fraction) - seconds : 0.0,
                        totals.mismatches.load(), unit, begin + prefix * kChunk);
            std::fflush(stdout);
        }
    });
    for (std::thread& thread : pool)
        thread.join();
    finished = true;
    progress.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("done: %" PRIu64 " checked, %" PRIu64 " mismatches, %.0f s on %d threads\n",
                totals.checked.load(), totals.mismatches.load(), seconds, threads);
}

void CheckFloats(uint64_t first, uint64_t last, int threads, Totals& totals)
{
    RunParallel(first, last + 1, threads, totals, "pattern", [&](uint64_t from, uint64_t to) {
        uint64_t count = 0;
        for (uint64_t bits = from; bits < to; ++bits) {
            const uint32_t pattern = static_cast<uint32_t>(bits);
            float value;
            std::memcpy(&value, &pattern, sizeof value);
            if (!std::isfinite(value))
                continue;
            const std::string expected = FormatFixed8ReferenceFast(value);
            Expect(expected, value, totals);
            Expect(expected, static_cast<double>(value), totals);
            ++count;
        }
        totals.checked += count;
    });
}

void CheckDoubles(uint64_t count, uint64_t seed, int threads, Totals& totals)
{
    RunParallel(0, count, threads, totals, "index", [&](uint64_t from, uint64_t to) {
        uint64_t checked = 0;
        for (uint64_t i = from; i < to; ++i) {
            const double value = StructuredDouble(i, seed);
            if (!std::isfinite(value))
                continue;
            Expect(FormatFixed8ReferenceFast(value), value, totals);
            ++checked;
        }
        totals.checked += checked;
    });
}

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: format_exhaustive [-j N] floats [FIRST LAST]\n"
                         "       format_exhaustive [-j N] doubles COUNT [SEED]\n");
    std::exit(2);
}

uint64_t ParseNumber(const char* text)
{
    char* end = nullptr;
    const uint64_t value = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0')
        Usage();
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<const char*> args(argv + 1, argv + argc);
    if (args.size() >= 2 && std::strcmp(args[0], "-j") == 0) {
        threads = static_cast<int>(std::max<uint64_t>(1, ParseNumber(args[1])));
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        Usage();
    Totals totals;
    const std::string mode = args[0];
    if (mode == "floats" && (args.size() == 1 || args.size() == 3)) {
        const uint64_t first = args.size() == 3 ? ParseNumber(args[1]) : 0;
        const uint64_t last = args.size() == 3 ? ParseNumber(args[2]) : 0xffffffff;
        if (first > last || last > 0xffffffff)
            Usage();
        CheckFloats(first, last, threads, totals);
    } else if (mode == "doubles" && (args.size() == 2 || args.size() == 3)) {
        CheckDoubles(ParseNumber(args[1]), args.size() == 3 ? ParseNumber(args[2]) : 1, threads,
                     totals);
    } else {
        Usage();
    }
    return totals.mismatches == 0 ? 0 : 1;
}
