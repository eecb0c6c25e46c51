#pragma once
// The sample text format: the tokenizer, the conversion of number tokens to
// values, rounding to single precision and the "%1.8f" number format.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_source.h"
#include "extended_precision.h"

namespace tornel {

// Splits a byte stream into tokens. The text is read through a 4096-byte
// buffer that is cut after the last LF it holds, so a line that does not fit
// stops the reading with "Line too long on line N".
//
// Rules: bytes 1..32 are blanks (the line counter grows per LF);
// a number starts with a digit or '-' and runs over [0-9.eE+-] with at most
// one type letter [cCdDsS] after it (not part of text()); '$' and hex digits
// form a HexNumber; identifiers are [A-Za-z_][A-Za-z0-9_]*; strings are runs
// of '#digits' and quoted parts (a quoted part reaching CR, LF or the end of
// the text raises "Invalid string constant on line N"); every other byte,
// 128..255 included, is a one-byte Symbol. A NUL byte where a token would
// start raises "NUL character in text on line N": the text is never cut
// silently.
class Tokenizer {
public:
    enum class Kind { End, Number, HexNumber, Identifier, String, Symbol };

    // Reads the first token at once; errors are EParserError.
    explicit Tokenizer(ByteSource& source);
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    Kind kind() const { return kind_; }
    // The token's text; for a number, without its type letter. Valid until
    // the next call of Next.
    std::string_view text() const { return text_; }
    // The line counter: 1 plus the number of LF characters skipped so far
    // (a 32-bit count that wraps the way the platform's Integer did).
    int line() const { return static_cast<int>(line_); }
    // Where the current token starts: the count of source bytes before it.
    uint64_t offset() const
    {
        return bufferOffset_ + static_cast<uint64_t>(text_.data() - buffer_);
    }
    void Next();

private:
    static constexpr size_t kBufferSize = 4096;
    // Room after the terminator for 16-byte loads that scan up to it.
    static constexpr size_t kScanPadding = 16;

    void SkipBlanks();
    void ReadBuffer();
    [[noreturn]] void Fail(const char* what) const;

    ByteSource& source_;
    char buffer_[kBufferSize + 1 + kScanPadding];
    size_t dataEnd_ = 0;    // bytes of buffer_ holding text read so far
    size_t sourceEnd_ = 0;  // end of the part being tokenized (the cut)
    size_t pos_ = 0;        // next unread byte
    char savedChar_ = 0;    // the byte at sourceEnd_, replaced by a NUL
    bool sourceDone_ = false;  // the source's Read has returned 0
    uint32_t line_ = 1;
    uint64_t bufferOffset_ = 0;  // source bytes before buffer_[0]
    Kind kind_ = Kind::End;
    std::string_view text_;
};

// Converts the text of a number token (type letter removed) to its value in
// extended precision; an invalid text raises EConvertError
// "'<text>' is not a valid floating point value".
ExtFloat ConvertNumber(std::string_view text);

// Raises that EConvertError for a token whose text is given.
[[noreturn]] void ThrowNotAFloat(std::string_view text);

// ConvertNumber followed by RoundToSingle, faster for the common forms.
float ConvertToSingle(std::string_view text);

// Raises EOverflow ("Floating point overflow"); out of line so that
// RoundToSingle stays small enough to inline.
[[noreturn]] void ThrowFloatOverflow();

// Rounds to the nearest float, ties to even; a magnitude of 2^128 - 2^103 or
// more raises EOverflow. Subnormal results and zero (with its sign) pass.
inline float RoundToSingle(ExtFloat value)
{
    // 2^128 - 2^103: halfway between FLT_MAX and 2^128; from there on the
    // nearest float would be infinite.
    constexpr ExtFloat kOverflow = ExtFromParts(false, (uint64_t(1) << 25) - 1, 103);
    if (!(value < kOverflow && value > -kOverflow))
        ThrowFloatOverflow();
    return static_cast<float>(value);
}

// Longest text FormatFixed8 writes.
constexpr size_t kMaxFormattedLength = 32;

// Longest text FormatFixed8 writes for a value of at most this magnitude.
size_t FormattedLengthBound(double magnitude);

// Writes value with "%1.8f" (see the format rules in number_format.cpp) to
// out, which must hold kMaxFormattedLength bytes; returns the length written
// (a NUL is stored after the text, within the kMaxFormattedLength bytes).
size_t FormatFixed8(double value, char* out);
// The same for a float, faster for the magnitudes a transform writes.
size_t FormatFixed8(float value, char* out);

} // namespace tornel
