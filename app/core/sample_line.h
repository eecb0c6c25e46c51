#pragma once
// One line of the sample text format: [k TAB] Re TAB Im CR LF, each part
// written with "%1.8f".
#include <string>

namespace tornel {

// Appends the line of a sample; the number k is written when numbered is set.
void AppendSampleLine(std::string& text, bool numbered, int k, double re, double im);

} // namespace tornel
