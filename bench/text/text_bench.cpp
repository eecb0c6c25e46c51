// Benchmarks of the sample text format: the reader (tokenizer,
// number conversion, rounding to single precision) in bytes per second and
// the "%1.8f" formatter in numbers per second, with strtod, printf("%.8f")
// and std::to_chars on the same data for orientation.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "byte_source.h"
#include "sample_text.h"

namespace {

using tornel::ConvertNumber;
using tornel::FormatFixed8;
using tornel::kMaxFormattedLength;
using tornel::RoundToSingle;
using tornel::StringSource;
using tornel::Tokenizer;

// A realistic mix of values as a transform run writes them: single-precision
// values of magnitudes from 1e-3 to 1e5 with random signs, a few exact zeros
// and small integers.
std::vector<double> SampleValues(size_t count)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> exponent(-3.0, 5.0);
    std::vector<double> values;
    values.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned kind = static_cast<unsigned>(random() % 20);
        double v;
        if (kind == 0)
            v = 0.0;
        else if (kind == 1)
            v = static_cast<double>(random() % 1000);
        else
            v = std::pow(10.0, exponent(random));
        if (random() & 1)
            v = -v;
        values.push_back(static_cast<float>(v));
    }
    return values;
}

// Sample lines "Re<TAB>Im<CR><LF>" (or "k<TAB>Re<TAB>Im<CR><LF>").
std::string SampleText(size_t lines, bool numbered)
{
    const std::vector<double> values = SampleValues(2 * lines);
    std::string text;
    text.reserve(lines * 40);
    char number[kMaxFormattedLength];
    for (size_t i = 0; i < lines; ++i) {
        if (numbered) {
            text += std::to_string(i % 1024);
            text += '\t';
        }
        text.append(number, FormatFixed8(values[2 * i], number));
        text += '\t';
        text.append(number, FormatFixed8(values[2 * i + 1], number));
        text += "\r\n";
    }
    return text;
}

const std::string& Text()
{
    static const std::string text = SampleText(1 << 18, false);  // about 5 MB
    return text;
}

const std::string& NumberedText()
{
    static const std::string text = SampleText(1 << 18, true);
    return text;
}

void ReadAll(benchmark::State& state, const std::string& text)
{
    size_t numbers = 0;
    for (auto _ : state) {
        StringSource source(text);
        Tokenizer tokens(source);
        float sum = 0;
        for (; tokens.kind() != Tokenizer::Kind::End; tokens.Next()) {
            if (tokens.kind() == Tokenizer::Kind::Number) {
                sum += RoundToSingle(ConvertNumber(tokens.text()));
                ++numbers;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["numbers/s"] =
        benchmark::Counter(static_cast<double>(numbers), benchmark::Counter::kIsRate);
}

// The reader: tokenizer, conversion and rounding, as the transform run uses it.
void BM_Read(benchmark::State& state) { ReadAll(state, Text()); }
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_ReadNumbered(benchmark::State& state) { ReadAll(state, NumberedText()); }
BENCHMARK(BM_ReadNumbered)->Unit(benchmark::kMillisecond);

// The tokenizer alone.
void BM_TokenizeOnly(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) {
        StringSource source(text);
        Tokenizer tokens(source);
        size_t count = 0;
        for (; tokens.kind() != Tokenizer::Kind::End; tokens.Next())
            count += tokens.text().size();
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

// The line-break normaliser over the sample text with CR LF, LF or CR line
// breaks, read in pieces of 4096 bytes as the tokenizer reads.
void BM_NormalizeLineBreaks(benchmark::State& state)
{
    static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
    const char* const lineBreak = kBreaks[state.range(0)];
    std::string text;
    for (size_t start = 0; start < Text().size();) {
        const size_t end = Text().find("\r\n", start);
        text.append(Text(), start, end - start);
        text += lineBreak;
        start = end + 2;
    }
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        StringSource source(text);
        tornel::LineBreakNormalizer normalized(source);
        size_t count = 0;
        while (const size_t n = normalized.Read(buffer.data(), buffer.size()))
            count += n;
        benchmark::DoNotOptimize(count);
    }
    state.SetLabel(state.range(0) == 0 ? "CR LF" : state.range(0) == 1 ? "LF" : "CR");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NormalizeLineBreaks)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// For orientation: strtod over the same text, rounded to float.
void BM_Strtod(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) {
        const char* p = text.c_str();
        float sum = 0;
        for (;;) {
            char* end;
            const double v = std::strtod(p, &end);
            if (end == p)
                break;
            sum += static_cast<float>(v);
            p = end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Strtod)->Unit(benchmark::kMillisecond);

const std::vector<double>& Values()
{
    static const std::vector<double> values = SampleValues(1 << 16);
    return values;
}

// Formats every value with format(value, out) -> length, once per iteration.
template <typename Format>
void FormatAll(benchmark::State& state, const std::vector<double>& values, Format format)
{
    char out[400];
    for (auto _ : state) {
        size_t total = 0;
        for (const double v : values) {
            total += format(v, out);
            benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// The two formatters: for the floats of the default engine and the
// doubles of the double-precision one.
size_t FormatFloat(double value, char* out)
{
    return FormatFixed8(static_cast<float>(value), out);
}

size_t FormatDouble(double value, char* out)
{
    return FormatFixed8(value, out);
}

void BM_FormatFixed8(benchmark::State& state)
{
    FormatAll(state, Values(), FormatFloat);
}
BENCHMARK(BM_FormatFixed8);

// The same floats through the double formatter.
void BM_FormatFixed8FloatsAsDoubles(benchmark::State& state)
{
    FormatAll(state, Values(), FormatDouble);
}
BENCHMARK(BM_FormatFixed8FloatsAsDoubles);

// Outputs of a double-precision run: full 53-bit values.
void BM_FormatFixed8Doubles(benchmark::State& state)
{
    std::vector<double> values = Values();
    std::mt19937_64 random(3);
    for (double& v : values)
        v *= 1.0 + static_cast<double>(random() % 1000000) * 1e-13;
    FormatAll(state, values, FormatDouble);
}
BENCHMARK(BM_FormatFixed8Doubles);

// For orientation: glibc's printf("%.8f") and std::to_chars fixed 8, which do
// not implement the rules (no 18-digit step, ties to even at the 8th decimal).
void BM_PrintfFixed8(benchmark::State& state)
{
    FormatAll(state, Values(), [](double v, char* out) {
        return static_cast<size_t>(std::snprintf(out, 400, "%.8f", v));
    });
}
BENCHMARK(BM_PrintfFixed8);

void BM_ToCharsFixed8(benchmark::State& state)
{
    FormatAll(state, Values(), [](double v, char* out) {
        return static_cast<size_t>(std::to_chars(out, out + 400, v, std::chars_format::fixed, 8).ptr - out);
    });
}
BENCHMARK(BM_ToCharsFixed8);

} // namespace
