#include "sample_line.h"

#include <charconv>

namespace tornel {

namespace {

template <typename Real>
char* WriteLine(char* out, bool numbered, int k, Real re, Real im)
{
    char* p = out;
    if (numbered) {
        p = std::to_chars(p, p + 16, k).ptr;
        *p++ = '\t';
    }
    p += FormatFixed8(re, p);
    *p++ = '\t';
    p += FormatFixed8(im, p);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

} // namespace

char* WriteSampleLine(char* out, bool numbered, int k, double re, double im)
{
    return WriteLine(out, numbered, k, re, im);
}

char* WriteSampleLine(char* out, bool numbered, int k, float re, float im)
{
    return WriteLine(out, numbered, k, re, im);
}

void AppendSampleLine(std::string& text, bool numbered, int k, double re, double im)
{
    char line[kMaxSampleLineLength];
    text.append(line, WriteSampleLine(line, numbered, k, re, im));
}

} // namespace tornel
