#pragma once
// The sample text format: the tokenizer, the conversion of number tokens to
// values, rounding to single precision and the "%1.8f" number format.
#include <cstddef>
#include <string_view>

#include "byte_source.h"

namespace tornel {

// Splits a byte stream into tokens. The text is read through a 4096-byte
// buffer that is cut after the last LF it holds, so a line that does not fit
// stops the reading with "Line too long on line N".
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
    // The line counter: 1 plus the number of LF characters skipped so far.
    int line() const { return line_; }
    void Next();

private:
    static constexpr size_t kBufferSize = 4096;

    void SkipBlanks();
    void ReadBuffer();
    [[noreturn]] void Fail(const char* what) const;

    ByteSource& source_;
    char buffer_[kBufferSize + 1];
    size_t dataEnd_ = 0;    // bytes of buffer_ holding text read so far
    size_t sourceEnd_ = 0;  // end of the part being tokenized (the cut)
    size_t pos_ = 0;        // next unread byte
    int line_ = 1;
    Kind kind_ = Kind::End;
    std::string_view text_;
};

// Converts the text of a number token (type letter removed) to its value in
// extended precision; an invalid text raises EConvertError
// "'<text>' is not a valid floating point value".
long double ConvertNumber(std::string_view text);

// Rounds to the nearest float, ties to even; a magnitude of 2^128 - 2^103 or
// more raises EOverflow.
float RoundToSingle(long double value);

// Longest text FormatFixed8 writes.
constexpr size_t kMaxFormattedLength = 32;

// Writes value with "%1.8f" (see the format rules in sample_text.cpp) to out,
// which must hold kMaxFormattedLength bytes; returns the length written.
size_t FormatFixed8(double value, char* out);

} // namespace tornel
