// Time of one forward SimFFT at the window's sizes (powers of two from 2 to
// 16384) and at mixed lengths, and of FFTW's double-precision transform
// (FFTW_ESTIMATE) at the same lengths when it is built in. Both work in place
// and start every iteration from the same input, a copy timed with them, since
// an unscaled forward transform grows the values. After the runs a table
// gives SimFFT's time as a multiple of FFTW's, from CPU time, which a busy
// machine disturbs less than wall time; on a shared machine run it with
// --benchmark_repetitions=5 and the table takes the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim_fft.h"

#ifdef TORNEL_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<int32_t> Lengths()
{
    std::vector<int32_t> lengths;
    for (int32_t n = 2; n <= 16384; n *= 2)
        lengths.push_back(n);
    for (const int32_t n : {1000, 1001, 2000, 1021})
        lengths.push_back(n);
    return lengths;
}

TSimComplexArray RandomInput(int32_t n)
{
    std::mt19937 generator(42);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    TSimComplexArray input(n);
    for (TSimComplex& value : input)
        value = {uniform(generator), uniform(generator)};
    return input;
}

void SimForward(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const TSimComplexArray input = RandomInput(n);
    TSimComplexArray block(n);
    for (auto _ : state) {
        block = input;
        SimFFT(n, block, false);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
}

#ifdef TORNEL_BENCH_FFTW
void FftwForward(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const TSimComplexArray input = RandomInput(n);
    fftw_complex* block = fftw_alloc_complex(n);
    fftw_plan plan = fftw_plan_dft_1d(n, block, block, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), reinterpret_cast<TSimComplex*>(block));
        fftw_execute(plan);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(block);
}
#endif

// Console output as usual, plus each benchmark's CPU time per iteration kept
// by name: the median when --benchmark_repetitions asks for several runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {} // plain text, also in a file

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
    }

    void PrintRatios() const
    {
        std::printf("\nCPU time per transform, ns\n%8s %14s %14s %8s\n", "N", "SimFFT", "FFTW",
                    "ratio");
        for (const int32_t n : Lengths()) {
            const auto sim = times_.find("SimFFT/" + std::to_string(n));
            const auto fftw = times_.find("FFTW/" + std::to_string(n));
            if (sim == times_.end() || fftw == times_.end())
                continue;
            std::printf("%8d %14.1f %14.1f %8.2f\n", n, sim->second, fftw->second,
                        sim->second / fftw->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    for (const int32_t n : Lengths()) {
        benchmark::RegisterBenchmark("SimFFT", SimForward)->Arg(n);
#ifdef TORNEL_BENCH_FFTW
        benchmark::RegisterBenchmark("FFTW", FftwForward)->Arg(n);
#endif
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
