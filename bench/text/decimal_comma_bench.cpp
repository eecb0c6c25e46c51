// The decimal-comma detector beside the transform run over the same text,
// for a plain text ('.' and TAB), a decimal-comma text (the detector's
// slowest case: a comma in every number, scanned to the end for separator
// use) and a comma-separated text; and the run reading decimal commas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "asm_fft.h"
#include "byte_source.h"
#include "decimal_comma.h"
#include "sample_text.h"
#include "transform_run.h"

namespace {

// Sample lines "Re<TAB>Im<CR><LF>" of random values from -1000 to 1000, with
// the decimal point and the TAB replaced as given.
std::string SampleText(char point, char separator)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::string text;
    char number[tornel::kMaxFormattedLength];
    for (int line = 0; line < (1 << 18); ++line) {
        text.append(number, tornel::FormatFixed8(static_cast<float>(value(random)), number));
        text += '\t';
        text.append(number, tornel::FormatFixed8(static_cast<float>(value(random)), number));
        text += "\r\n";
    }
    std::replace(text.begin(), text.end(), '.', point);
    std::replace(text.begin(), text.end(), '\t', separator);
    return text;
}

const std::string& Text(int kind)
{
    static const std::string texts[] = {SampleText('.', '\t'), SampleText(',', '\t'), SampleText('.', ',')};
    return texts[kind];
}

const char* const kKindNames[] = {"plain", "decimal_commas", "comma_separated"};

void BM_Detect(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tornel::DetectDecimalCommas(text));
    state.SetLabel(kKindNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Detect)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

struct NullSink : tornel::OutputSink {
    size_t bytes = 0;
    void AppendBlock(std::string_view text) override { bytes += text.size(); }
};

// A run at N = 1024 over the text; range(1) set reads decimal commas.
void BM_Run(benchmark::State& state)
{
    InitAsmFFT();
    const std::string& text = Text(static_cast<int>(state.range(0)));
    tornel::RunOptions options;
    options.blockSize = 1024;
    options.decimalComma = state.range(1) != 0;
    for (auto _ : state) {
        tornel::StringSource source(text);
        NullSink sink;
        tornel::RunTransform(options, source, sink);
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetLabel(std::string(kKindNames[state.range(0)]) + (options.decimalComma ? ", read as points" : ""));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Run)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Unit(benchmark::kMillisecond);

} // namespace
