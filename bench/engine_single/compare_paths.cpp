// The long comparison of the engine's two paths: transforms random blocks of
// every size, both directions, with and without reordering, on the x87 path
// and on the vector path, on every core, and compares the results bit for
// bit. Prints the number of values compared, the mismatches (there must be
// none), the share of values the vector path left to the x87 evaluation and
// the time.
//
// Usage: compare_paths [values [threads [seed [path [seconds]]]]]
//   values: stored floats to compare, at least (default 1e10)
//   threads: default all cores
//   path: avx2 or avx512, default the widest vector path the processor has
//   seconds: stop earlier when this time is up (default none), for a machine
//            too busy to finish; the report says how far it came
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "asm_fft.h"
#include "asm_path.h"

namespace {

constexpr int Sizes = 14;

// splitmix64: fast and good enough to spread test blocks.
struct Random {
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1), or, for wide blocks, times 2^e with e in [-40, 40).
    float Value(bool wide)
    {
        const uint64_t bits = Next();
        const float unit = static_cast<float>(static_cast<int32_t>(bits)) * 0x1p-31f;
        return wide ? std::ldexp(unit, static_cast<int>((bits >> 32) % 80) - 40) : unit;
    }
};

// Per kind of block: uniform in [-1, 1), or spread over 80 binary orders.
struct Totals {
    uint64_t compared = 0;
    uint64_t mismatches = 0;
    uint64_t certified[2] = {0, 0};
    uint64_t fallbacks[2] = {0, 0};
};

// Set when the time limit is up; every worker stops at its next block.
std::atomic<bool> TimeIsUp{false};

void Compare(uint64_t values, uint64_t seed, AsmPath path, Totals& totals)
{
    Random random{seed};
    std::vector<TAsmComplex> input(16384), x87(16384), vector(16384);
    for (uint64_t round = 0; totals.compared < values && !TimeIsUp; ++round) {
        const int n = 2 << (round % Sizes);
        const bool inverse = (round / Sizes) % 2, reorder = (round / Sizes / 2) % 2;
        const bool wide = (round / Sizes / 4) % 2;
        for (int j = 0; j < n; ++j)
            input[j] = {random.Value(wide), random.Value(wide)};
        std::memcpy(x87.data(), input.data(), n * sizeof(TAsmComplex));
        std::memcpy(vector.data(), input.data(), n * sizeof(TAsmComplex));
        UseAsmPath(AsmPath::X87);
        AsmFFT(x87.data(), n, inverse, true, reorder, nullptr);
        UseAsmPath(path);
        ResetVectorPathCounts();
        AsmFFT(vector.data(), n, inverse, true, reorder, nullptr);
        const VectorPathCounts counts = VectorPathCountsOfThisThread();
        totals.certified[wide] += counts.certified;
        totals.fallbacks[wide] += counts.fallbacks;
        if (std::memcmp(x87.data(), vector.data(), n * sizeof(TAsmComplex)) != 0) {
            for (int j = 0; j < n; ++j)
                totals.mismatches += std::memcmp(&x87[j], &vector[j], sizeof(TAsmComplex)) != 0;
        }
        totals.compared += 2 * static_cast<uint64_t>(n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const uint64_t values = argc > 1 ? static_cast<uint64_t>(std::atof(argv[1])) : 10000000000u;
    const unsigned threads =
        argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::thread::hardware_concurrency();
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const double limit = argc > 5 ? std::atof(argv[5]) : 0;
    InitAsmFFT();
    AsmPath path = CurrentAsmPath();
    if (argc > 4)
        path = std::strcmp(argv[4], "avx2") == 0 ? AsmPath::Avx2 : AsmPath::Avx512;
    if (path == AsmPath::X87 || !AsmPathAvailable(path)) {
        std::puts("no such vector path on this processor: nothing to compare");
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<Totals> totals(threads);
    std::vector<std::thread> workers;
    std::atomic<unsigned> finished{0};
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Compare((values + threads - 1) / threads, seed * 1000 + t, path, totals[t]);
            ++finished;
        });
    }
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (limit > 0 && finished < threads && !TimeIsUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        TimeIsUp = elapsed() > limit;
    }
    for (std::thread& worker : workers)
        worker.join();
    const double seconds = elapsed();
    if (TimeIsUp)
        std::printf("stopped by the time limit of %.0f s\n", limit);
    Totals sum;
    for (const Totals& part : totals) {
        sum.compared += part.compared;
        sum.mismatches += part.mismatches;
        for (int wide : {0, 1}) {
            sum.certified[wide] += part.certified[wide];
            sum.fallbacks[wide] += part.fallbacks[wide];
        }
    }
    std::printf("compared %llu values of the x87 and the %s path on %u threads in %.1f s\n",
                static_cast<unsigned long long>(sum.compared),
                path == AsmPath::Avx2 ? "AVX2" : "AVX-512", threads, seconds);
    std::printf("mismatching complex values: %llu\n",
                static_cast<unsigned long long>(sum.mismatches));
    for (int wide : {0, 1}) {
        const uint64_t stored = sum.certified[wide] + sum.fallbacks[wide];
        std::printf("%s blocks: the vector code stored %llu values within the transforms, "
                    "%llu of them by fallback (rate %.3g)\n",
                    wide ? "wide-range" : "uniform", static_cast<unsigned long long>(stored),
                    static_cast<unsigned long long>(sum.fallbacks[wide]),
                    stored == 0 ? 0.0 : static_cast<double>(sum.fallbacks[wide]) / stored);
    }
    return sum.mismatches == 0 ? 0 : 1;
}
