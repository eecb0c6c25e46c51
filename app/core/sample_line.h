#pragma once
// One line of the sample text format: [k TAB] Re TAB Im CR LF, each part
// written with "%1.8f".
#include <cstddef>
#include <string>

#include "sample_text.h"

namespace tornel {

// Room WriteSampleLine needs: the number, two formatted parts, two TABs,
// CR LF.
constexpr size_t kMaxSampleLineLength = 16 + 2 * kMaxFormattedLength + 4;

// Room the line of a sample needs when its number is at most lastNumber
// and each part's text at most partLength bytes long.
size_t SampleLineLength(bool numbered, int lastNumber, size_t partLength);

// Writes the line of a sample to out (kMaxSampleLineLength bytes of room);
// the number k is written when numbered is set. Returns the end of the line.
char* WriteSampleLine(char* out, bool numbered, int k, double re, double im);
char* WriteSampleLine(char* out, bool numbered, int k, float re, float im);

// Appends the line of a sample to text.
void AppendSampleLine(std::string& text, bool numbered, int k, double re, double im);

} // namespace tornel
