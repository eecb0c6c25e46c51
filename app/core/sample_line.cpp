/*
 * Formats one sample as a text line in the caller's buffer; one template serves both precisions,
 * so float parts reach FormatFixed8 without widening to double.
 */
#include "sample_line.h"

#include <charconv>

namespace tornel {

namespace {

template <typename Real>
char* WriteLine(char* out, bool numbered, int k, Real re, Real im)
{
    char* p = out;
    if (numbered) {
        // An int takes at most 11 characters, so 16 suffice and to_chars cannot fail.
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

size_t SampleLineLength(bool numbered, int lastNumber, size_t partLength)
{
    size_t numberLength = 0;
    if (numbered) {
        char digits[16];
        numberLength = static_cast<size_t>(std::to_chars(digits, digits + 16, lastNumber).ptr - digits) + 1;
    }
    // The 3 covers the TAB between the parts, CR and LF: lastNumber 4096 and partLength 10 give 5
    // + 20 + 3 = 28.
    return numberLength + 2 * partLength + 3;
}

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
    // The returned end bounds the append, since WriteLine adds no terminating NUL.
    text.append(line, WriteSampleLine(line, numbered, k, re, im));
}

} // namespace tornel
