#pragma once
// Decimal commas and digit grouping. The sample text format reads a comma as
// a separator, so "0,435" copied from a spreadsheet becomes the two numbers 0
// and 435, and "1 234,5" becomes three. The detector tells when a text likely
// holds such numbers; the filter reads a comma between two digits as a
// decimal point when the user asks for it.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "large_buffer.h"

namespace tornel {

// What a text looks like it holds.
enum class CommaVerdict { Plain, DecimalCommas, DigitGrouping };

struct CommaFinding {
    CommaVerdict verdict = CommaVerdict::Plain;
    int line = 0;          // line of the example, counted from 1 like the tokenizer
    std::string example;   // the example's text (at most kMaxExample bytes of its line)
    std::string readAs;    // the numbers the tokenizer reads from it, joined by " | "
};

inline constexpr size_t kMaxExample = 60;

// One pass over text (any ASCII-compatible encoding: Windows-1251 or UTF-8).
//
// The rule. A comma number is a word "[-]digits,digits": a comma with a digit
// on each side, whose digit runs are bounded by neither '.', ',', a letter
// nor '_', and which no bracket encloses ("(1,2)", "[1,2]"). A line is read
// as decimal commas when it holds two comma numbers, or one that a TAB or ';'
// separates from a neighbouring number ("0,5<TAB>1").
// Separator use anywhere in the text vetoes every such line: a comma between
// digits next to a '.' or another such comma ("1.5,2.5", "1,2,3"), or a comma
// after a digit that a blank, a sign or the end follows ("1, 2", "1,-2").
// So "1,2" alone on each line, "1,2,3,4" and "1.5, -2.5" never count.
// Digit grouping is either a no-break space (U+00A0 as byte A0 or UTF-8 C2 A0,
// or U+202F as UTF-8 E2 80 AF) between a digit and exactly three digits, which
// no veto cancels, or a decimal-comma line whose comma number's integer part
// is exactly three digits after a single space and one to three digits
// ("1 234,5"). The finding is the first line that shows either, as digit
// grouping when that line shows grouping; Plain when none does.
CommaFinding DetectDecimalCommas(std::string_view text);

// Turns every comma of data[0, size) that has a digit on both sides into '.';
// before and after are the bytes around the range (-1: none).
void ReplaceDecimalCommas(char* data, size_t size, int before, int after);

// Reads another source with its decimal commas turned into points, exactly
// as if the text had them replaced; it keeps one byte of look-behind and
// reads one byte ahead when a read ends in a comma.
class DecimalCommaSource : public ByteSource {
public:
    explicit DecimalCommaSource(ByteSource& inner) : inner_(inner) {}
    size_t Read(char* dst, size_t n) override;

private:
    ByteSource& inner_;
    int previous_ = -1;      // the last byte delivered
    char peeked_ = 0;        // read ahead, to deliver first on the next call
    bool hasPeeked_ = false;
    bool innerDone_ = false;
};

// The part of the bytes read ahead of a text that the check looks at: all of
// them when the text ends there, else those up to their last LF (all when
// they hold none).
std::string_view WholeLinesAhead(std::string_view head, bool textGoesOn);

// Reads up to limit bytes of another source at once, so that they can be
// examined before they are passed on unchanged, followed by the rest. A read
// error while reading ahead is raised where the reading reaches it.
class LookAheadSource : public ByteSource {
public:
    LookAheadSource(ByteSource& inner, size_t limit);  // limit 0: reads nothing ahead
    // The bytes read ahead; when the source goes on, up to their last LF.
    std::string_view Head() const;
    size_t Read(char* dst, size_t n) override;

private:
    ByteSource& inner_;
    LargeBuffer head_;
    size_t headSize_ = 0;   // bytes read into head_
    size_t delivered_ = 0;  // bytes of head_ already read
    bool innerDone_ = false;
    std::exception_ptr error_;  // raised by the inner source after head_
};

} // namespace tornel
