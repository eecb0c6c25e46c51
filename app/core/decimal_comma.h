#pragma once
// Decimal commas, digit grouping and Unicode minus signs. The sample text
// format reads a comma as a separator, so "0,435" copied from a spreadsheet
// becomes the two numbers 0 and 435, and "1 234,5" becomes three; it skips a
// "−" as any other symbol, so "−1.5" reads as 1.5. The detectors tell when a
// text likely holds such numbers; the filters read a comma between two
// digits as a decimal point, and such a minus as '-', when the user asks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "large_buffer.h"
#include "sample_text.h"

namespace tornel {

// What a text looks like it holds.
enum class CommaVerdict { Plain, DecimalCommas, DigitGrouping, UnicodeMinus };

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

// The first minus sign that the tokenizer skips, so that the number after
// it reads as positive: U+2212 (UTF-8) or an en dash (UTF-8, or Windows-1251
// after an ASCII byte) directly before a digit, as text copied from papers
// and web pages has them. Its verdict is UnicodeMinus; Plain when none.
CommaFinding FindUnicodeMinus(std::string_view text);

// Reads another source with each of those signs turned into '-'.
class UnicodeMinusSource : public ByteSource {
public:
    explicit UnicodeMinusSource(ByteSource& inner) : inner_(inner) {}
    size_t Read(char* dst, size_t n) override;

private:
    ByteSource& inner_;
    char buffer_[65536];
    size_t begin_ = 0;  // next byte to deliver
    size_t end_ = 0;
    int previous_ = -1;  // the byte of the text before buffer_[begin_]
    bool innerDone_ = false;
};

// Reads another source with its decimal commas turned into points, exactly
// as if the text had them replaced; it keeps one byte of look-behind and
// reads one byte ahead when a read ends in a comma. The last kRecent bytes
// it delivered stay at hand as they were before the replacement, so that a
// message can name a token as the user wrote it.
class DecimalCommaSource : public ByteSource {
public:
    explicit DecimalCommaSource(ByteSource& inner) : inner_(inner) {}
    size_t Read(char* dst, size_t n) override;

    // The text delivered at offset as the inner source had it; delivered is
    // returned when it is no longer at hand.
    std::string Original(uint64_t offset, std::string_view delivered) const;

    static constexpr size_t kRecent = 8192;

private:
    ByteSource& inner_;
    int previous_ = -1;      // the last byte delivered
    char peeked_ = 0;        // read ahead, to deliver first on the next call
    bool hasPeeked_ = false;
    bool innerDone_ = false;
    uint64_t deliveredCount_ = 0;
    char recent_[kRecent];   // byte i of the text at recent_[i % kRecent]
};

// ConvertToSingle of the tokenizer's current number, which it reads from
// commas; an invalid one is named as the text has it, with its commas.
float ConvertCommaToken(const Tokenizer& tokens, const DecimalCommaSource& commas);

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
