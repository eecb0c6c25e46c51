// Transforms per second of AsmFFT at every size, forward and inverse, with
// and without reordering, and of the optional peers on the same sizes. All
// transforms use the same sign convention as AsmFFT: forward is the positive
// exponent. Mflops counts 5 N log2 N per transform.
//
// On a shared machine compare engines from one run with repetitions in
// random order and take the fastest repetition of each (see ratios.py):
//   bench_asm_fft --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                 --benchmark_min_time=0.05 --benchmark_format=json > run.json
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asm_fft.h"
#include "asm_path.h"

#ifdef TORNEL_BENCH_FFTW
#include <fftw3.h>
#endif
#ifdef TORNEL_BENCH_KISSFFT
#include <kissfft/kiss_fft.h>
#endif

namespace {

constexpr int MinSize = 2, MaxSize = 16384;

std::vector<TAsmComplex> RandomInput(int n)
{
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<TAsmComplex> input(n);
    for (TAsmComplex& value : input)
        value = {uniform(generator), uniform(generator)};
    return input;
}

void CountFlops(benchmark::State& state, int n)
{
    state.counters["Mflops"] = benchmark::Counter(5.0 * n * std::log2(n) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// AsmFFT works in place and an unscaled forward transform grows the values,
// so every iteration starts again from the same input; the copy is timed
// with it. The reordering goes through a scratch block of the caller's, as
// in the run. The vector path reports the share of stored values it left to the
// x87 evaluation.
void AsmTransform(benchmark::State& state, AsmPath path, bool inverse, bool reorder)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<TAsmComplex> input = RandomInput(n);
    std::vector<TAsmComplex> block(n), scratch(n);
    UseAsmPath(path);
    ResetVectorPathCounts();
    for (auto _ : state) {
        std::memcpy(block.data(), input.data(), n * sizeof(TAsmComplex));
        AsmFFT(block.data(), n, inverse, true, reorder, scratch.data());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    CountFlops(state, n);
    if (path != AsmPath::X87) {
        const VectorPathCounts counts = VectorPathCountsOfThisThread();
        const uint64_t stored = counts.certified + counts.fallbacks;
        state.counters["fallback_rate"] = stored == 0 ? 0.0 : double(counts.fallbacks) / stored;
    }
}

#ifdef TORNEL_BENCH_FFTW
void FftwTransform(benchmark::State& state, bool inverse)
{
    const int n = static_cast<int>(state.range(0));
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    fftwf_plan plan =
        fftwf_plan_dft_1d(n, in, out, inverse ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_MEASURE);
    const std::vector<TAsmComplex> input = RandomInput(n);
    std::memcpy(in, input.data(), n * sizeof(TAsmComplex));
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    CountFlops(state, n);
}
#endif

#ifdef TORNEL_BENCH_KISSFFT
void KissTransform(benchmark::State& state, bool inverse)
{
    const int n = static_cast<int>(state.range(0));
    kiss_fft_cfg config = kiss_fft_alloc(n, inverse ? 0 : 1, nullptr, nullptr);
    const std::vector<TAsmComplex> input = RandomInput(n);
    std::vector<kiss_fft_cpx> in(n), out(n);
    std::memcpy(in.data(), input.data(), n * sizeof(TAsmComplex));
    for (auto _ : state) {
        kiss_fft(config, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    kiss_fft_free(config);
    CountFlops(state, n);
}
#endif

template <class Function>
void Register(const std::string& name, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->RangeMultiplier(2)
        ->Range(MinSize, MaxSize)
        ->ComputeStatistics("min", [](const std::vector<double>& times) {
            return *std::min_element(times.begin(), times.end());
        });
}

// Registered direction by direction, so that the sizes of each engine stand
// next to those of its peers in the report.
const bool registered = [] {
    InitAsmFFT();
    for (bool inverse : {false, true}) {
        const std::string direction = inverse ? "inverse" : "forward";
        for (AsmPath path : {AsmPath::X87, AsmPath::Avx2, AsmPath::Avx512}) {
            if (!AsmPathAvailable(path))
                continue;
            const std::string engine = path == AsmPath::X87    ? "AsmFFT/"
                                       : path == AsmPath::Avx2 ? "AsmFFTAvx2/"
                                                               : "AsmFFTAvx512/";
            Register(engine + direction, [=](benchmark::State& state) {
                AsmTransform(state, path, inverse, false);
            });
            Register(engine + direction + "_reorder", [=](benchmark::State& state) {
                AsmTransform(state, path, inverse, true);
            });
        }
#ifdef TORNEL_BENCH_FFTW
        Register("FFTW/" + direction,
                 [=](benchmark::State& state) { FftwTransform(state, inverse); });
#endif
#ifdef TORNEL_BENCH_KISSFFT
        Register("KissFFT/" + direction,
                 [=](benchmark::State& state) { KissTransform(state, inverse); });
#endif
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
