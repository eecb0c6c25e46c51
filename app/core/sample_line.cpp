#include "sample_line.h"

#include <charconv>

#include "sample_text.h"

namespace tornel {

void AppendSampleLine(std::string& text, bool numbered, int k, double re, double im)
{
    char line[16 + 2 * kMaxFormattedLength + 4];
    char* p = line;
    if (numbered) {
        p = std::to_chars(p, line + 16, k).ptr;
        *p++ = '\t';
    }
    p += FormatFixed8(re, p);
    *p++ = '\t';
    p += FormatFixed8(im, p);
    *p++ = '\r';
    *p++ = '\n';
    text.append(line, p);
}

} // namespace tornel
