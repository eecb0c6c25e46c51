// Placeholder until the formatter lands.
#include <cstdio>
#include "sample_text.h"
namespace tornel {
size_t FormatFixed8(double value, char* out) { return static_cast<size_t>(std::snprintf(out, kMaxFormattedLength, "%1.8f", value)); }
} // namespace tornel
