// The sample text format, reading side: the tokenizer, the number
// conversion and the rounding to single precision.
#include "sample_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors.h"
#include "extended_precision.h"

namespace tornel {

namespace {

// ---------------------------------------------------------------------------
// Byte classes

enum : uint8_t {
    kBlank = 1,       // codes 1..32
    kNumberRun = 2,   // 0-9 . E e + -
    kHexDigit = 4,    // 0-9 A-F a-f
    kIdentChar = 8,   // A-Z a-z 0-9 _
    kTypeLetter = 16, // C c D d S s
    kDigit = 32,      // 0-9
};

// What a token starting with a byte is.
enum : uint8_t {
    kStartSymbol = 0,
    kStartNul,
    kStartNumber,   // a digit or '-'
    kStartHex,      // '$'
    kStartIdent,    // A-Z a-z _
    kStartString,   // '#' or '\''
};

struct ByteTables {
    uint8_t cls[256];
    uint8_t start[256];
};

constexpr ByteTables MakeByteTables()
{
    ByteTables t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t k = 0;
        const bool digit = c >= '0' && c <= '9';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (c >= 1 && c <= 32)
            k |= kBlank;
        if (digit || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-')
            k |= kNumberRun;
        if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            k |= kHexDigit;
        if (digit || upper || lower || c == '_')
            k |= kIdentChar;
        if (c == 'C' || c == 'c' || c == 'D' || c == 'd' || c == 'S' || c == 's')
            k |= kTypeLetter;
        if (digit)
            k |= kDigit;
        t.cls[c] = k;

        uint8_t s = kStartSymbol;
        if (c == 0)
            s = kStartNul;
        else if (digit || c == '-')
            s = kStartNumber;
        else if (c == '$')
            s = kStartHex;
        else if (upper || lower || c == '_')
            s = kStartIdent;
        else if (c == '#' || c == '\'')
            s = kStartString;
        t.start[c] = s;
    }
    return t;
}

constexpr ByteTables kTables = MakeByteTables();

inline uint8_t Cls(unsigned char c) { return kTables.cls[c]; }

// ---------------------------------------------------------------------------
// Powers of ten in extended precision

// 10^0 .. 10^27 are exact in a 64-bit significand (5^27 < 2^64).
constexpr std::array<ExtFloat, 28> MakeExactPow10()
{
    std::array<ExtFloat, 28> powers{};
    uint64_t five = 1;
    for (int k = 0; k < 28; ++k, five *= 5)
        powers[k] = ExtFromParts(false, five, k);  // 10^k = 5^k 2^k
    return powers;
}
constexpr std::array<ExtFloat, 28> kExactPow10 = MakeExactPow10();

constexpr uint64_t kPow10Int[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The largest k with 10^k below the extended range's overflow threshold.
constexpr int kMaxPow10 = 4932;

// 10^k correctly rounded to extended precision for 28 <= k <= kMaxPow10.
// The table is filled in blocks of 128 powers, each on the first use of one
// of its powers (once, thread-safe).
class Pow10Table {
public:
    ExtFloat Get(int k)
    {
        const int block = k / kBlock;
        std::call_once(once_[block], [this, block] { Fill(block); });
        return value_[k];
    }

private:
    static constexpr int kBlock = 128;
    static constexpr int kBlocks = kMaxPow10 / kBlock + 1;

    void Fill(int block)
    {
        const int last = std::min(block * kBlock + kBlock - 1, kMaxPow10);
        for (int k = block * kBlock; k <= last; ++k) {
            if (k < 28) {
                value_[k] = kExactPow10[k];
                continue;
            }
            value_[k] = ExtFromExtended(PowerOfTen(k));
        }
    }

    std::once_flag once_[kBlocks];
    ExtFloat value_[kBlocks * kBlock];
};

ExtFloat Pow10(int k)
{
    if (k < 28)
        return kExactPow10[k];
    static Pow10Table table;
    return table.Get(k);
}

} // namespace

void ThrowNotAFloat(std::string_view text)
{
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message.append(text.data(), text.size());
    message += "' is not a valid floating point value";
    throw EConvertError(message);
}

// ---------------------------------------------------------------------------
// Tokenizer

Tokenizer::Tokenizer(ByteSource& source) : source_(source)
{
    std::memset(buffer_, 0, sizeof buffer_);
    Next();
}

void Tokenizer::Fail(const char* what) const
{
    throw EParserError(what, line());
}

// Keeps the unread rest (from the cut on), fills the buffer up from the
// source and cuts a full buffer just after its last LF at offsets 1..4094.
void Tokenizer::ReadBuffer()
{
    buffer_[sourceEnd_] = savedChar_;
    const size_t rest = dataEnd_ - pos_;
    bufferOffset_ += pos_;
    if (rest != 0 && pos_ != 0)
        std::memmove(buffer_, buffer_ + pos_, rest);
    dataEnd_ = rest;
    pos_ = 0;
    while (!sourceDone_ && dataEnd_ < kBufferSize) {
        const size_t n = source_.Read(buffer_ + dataEnd_, kBufferSize - dataEnd_);
        if (n == 0)
            sourceDone_ = true;
        else
            dataEnd_ += n;
    }
    sourceEnd_ = dataEnd_;
    if (dataEnd_ == kBufferSize) {
        const void* lf = memrchr(buffer_ + 1, '\n', kBufferSize - 2);
        if (lf == nullptr) {
            // Leave a consistent state behind: nothing more to tokenize.
            sourceEnd_ = 0;
            savedChar_ = buffer_[0];
            buffer_[0] = 0;
            Fail("Line too long");
        }
        sourceEnd_ = static_cast<size_t>(static_cast<const char*>(lf) - buffer_) + 1;
    }
    savedChar_ = buffer_[sourceEnd_];
    buffer_[sourceEnd_] = 0;
}

#if defined(__SSE2__)

// Bytes 1..32 of x: x + 127 lands in -128..-97 as a signed byte exactly then.
inline unsigned BlankMask(__m128i x)
{
    const __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(127));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(shifted, _mm_set1_epi8(-96))));
}

// Bytes of x in the number run 0-9 . E e + -.
inline unsigned NumberRunMask(__m128i x)
{
    // '0'..'9' + 80 lands in -128..-119 as a signed byte exactly then.
    const __m128i digit =
        _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(80)), _mm_set1_epi8(-118));
    const __m128i e = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('+')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('-')));
    const __m128i point = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, e), _mm_or_si128(sign, point))));
}

#endif

// Skips the blanks from p and counts the LFs among them into line; returns
// the first byte that is not a blank (the part's terminator stops it).
inline const char* SkipBlankRun(const char* p, uint32_t& line)
{
#if defined(__SSE2__)
    // 16 bytes at a time; the padding after the terminator keeps the loads
    // inside the buffer.
    for (;;) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stop = ~BlankMask(x) & 0xFFFFu;
        unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
        if (stop != 0) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(stop));
            lf &= (1u << k) - 1;
            for (; lf != 0; lf &= lf - 1)
                ++line;
            return p + k;
        }
        for (; lf != 0; lf &= lf - 1)
            ++line;
        p += 16;
    }
#else
    unsigned char c;
    while ((c = static_cast<unsigned char>(*p)) - 1u < 32u) {
        if (c == '\n')
            ++line;
        ++p;
    }
    return p;
#endif
}

// Called at a NUL byte: the terminator of the part (refill, then skip on),
// a NUL in the text (an error) or the end of the text (buffer_[0] stays 0).
void Tokenizer::SkipBlanks()
{
    while (buffer_[pos_] == 0) {
        if (pos_ < sourceEnd_)
            Fail("NUL character in text");
        ReadBuffer();
        if (sourceEnd_ == 0)
            return;
        pos_ = static_cast<size_t>(SkipBlankRun(buffer_, line_) - buffer_);
    }
}

void Tokenizer::Next()
{
#if defined(__SSE2__)
    // The common case in one load: the blanks before a number and the
    // number itself within the next sixteen bytes.
    {
        const char* const here = buffer_ + pos_;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here));
        const unsigned stop = ~BlankMask(x) & 0xFFFFu;
        const unsigned k = stop == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(stop));
        if (k < 15 && kTables.start[static_cast<unsigned char>(here[k])] == kStartNumber) {
            // Bytes after the first that end the number, within the sixteen.
            const unsigned after = ~NumberRunMask(x) & (0xFFFFu << (k + 1)) & 0xFFFFu;
            if (after != 0) {
                unsigned lf = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')))) & ((1u << k) - 1);
                for (; lf != 0; lf &= lf - 1)
                    ++line_;
                const unsigned end = static_cast<unsigned>(__builtin_ctz(after));
                const unsigned typeLetter = (Cls(static_cast<unsigned char>(here[end])) & kTypeLetter) != 0;
                kind_ = Kind::Number;
                text_ = std::string_view(here + k, end - k);
                pos_ += end + typeLetter;
                return;
            }
        }
    }
#endif
    const char* start = SkipBlankRun(buffer_ + pos_, line_);
    if (*start == 0) {
        pos_ = static_cast<size_t>(start - buffer_);
        SkipBlanks();
        start = buffer_ + pos_;
        if (*start == 0) {
            kind_ = Kind::End;
            text_ = std::string_view();
            return;
        }
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(start);
    const uint8_t what = kTables.start[*p];
    if (what == kStartNumber) {
        ++p;
#if defined(__SSE2__)
        for (;;) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned stop = ~NumberRunMask(x) & 0xFFFFu;
            if (stop != 0) {
                p += __builtin_ctz(stop);
                break;
            }
            p += 16;
        }
#else
        while (Cls(*p) & kNumberRun)
            ++p;
#endif
        const size_t length = static_cast<size_t>(reinterpret_cast<const char*>(p) - start);
        if (Cls(*p) & kTypeLetter)
            ++p;
        kind_ = Kind::Number;
        text_ = std::string_view(start, length);
        pos_ = static_cast<size_t>(reinterpret_cast<const char*>(p) - buffer_);
        return;
    }
    switch (what) {
    case kStartHex:
        ++p;
        while (Cls(*p) & kHexDigit)
            ++p;
        kind_ = Kind::HexNumber;
        break;
    case kStartIdent:
        ++p;
        while (Cls(*p) & kIdentChar)
            ++p;
        kind_ = Kind::Identifier;
        break;
    case kStartString:
        for (;;) {
            if (*p == '#') {
                ++p;
                while (Cls(*p) & kDigit)
                    ++p;
            } else if (*p == '\'') {
                ++p;
                for (;;) {
                    const unsigned char c = *p;
                    if (c == 0 || c == '\n' || c == '\r')
                        Fail("Invalid string constant");
                    ++p;
                    if (c == '\'') {
                        if (*p != '\'')
                            break;
                        ++p;  // two quotes stand for one
                    }
                }
            } else {
                break;
            }
        }
        kind_ = Kind::String;
        break;
    default:
        ++p;
        kind_ = Kind::Symbol;
        break;
    }
    text_ = std::string_view(start, static_cast<size_t>(reinterpret_cast<const char*>(p) - start));
    pos_ = static_cast<size_t>(reinterpret_cast<const char*>(p) - buffer_);
}

// ---------------------------------------------------------------------------
// Number conversion

namespace {

// The general conversion: any number of digits, exponents, huge powers.
ExtFloat ConvertGeneral(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();

    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* const afterSign = p;

    // v := v * 10 + digit in extended precision, every step rounded. Up to 19
    // significant digits the value stays below 2^64 and is exact, so a 64-bit
    // integer gives the same; leading zeros leave v at zero.
    uint64_t integer = 0;
    int significant = 0;
    bool extended = false;
    ExtFloat v = 0;
    long long fractionDigits = 0;

    auto accumulate = [&](unsigned digit) {
        if (!extended) {
            if (significant < 19) {
                integer = integer * 10 + digit;
                if (integer != 0)
                    ++significant;
                return;
            }
            extended = true;
            v = ExtFloat(integer);
        }
        v = v * ExtFloat(10);
        v = v + ExtFloat(digit);
    };

    while (p != end && static_cast<unsigned>(*p - '0') < 10u) {
        accumulate(static_cast<unsigned>(*p - '0'));
        ++p;
    }
    if (p != end && *p == '.') {
        ++p;
        while (p != end && static_cast<unsigned>(*p - '0') < 10u) {
            accumulate(static_cast<unsigned>(*p - '0'));
            ++fractionDigits;
            ++p;
        }
    }
    if (p == afterSign)
        ThrowNotAFloat(text);

    long long exponent = 0;
    if (p != end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        // Digits are taken while the value is below 500; the one that brings
        // it to 500 or more is still taken.
        while (p != end && exponent < 500 && static_cast<unsigned>(*p - '0') < 10u) {
            exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    if (p != end)
        ThrowNotAFloat(text);

    const long long power = exponent - fractionDigits;

    if (!extended) {
        if (integer == 0)
            return negative ? -ExtFloat(0) : ExtFloat(0);
        v = ExtFloat(integer);
        if (power >= -27 && power <= 27) {
            // Both operands exact: one correctly rounded operation.
            if (power > 0)
                v = v * kExactPow10[power];
            else if (power < 0)
                v = v / kExactPow10[-power];
            return negative ? -v : v;
        }
    } else if (ExtIsInf(v)) {
        ThrowNotAFloat(text);  // the digits alone overflow the extended range
    }

    if (power > 0) {
        if (power > kMaxPow10)
            ThrowNotAFloat(text);  // v >= 1, so v * 10^power overflows
        v = v * Pow10(static_cast<int>(power));
        if (ExtIsInf(v))
            ThrowNotAFloat(text);
    } else if (power < 0) {
        // 10^|power| may itself overflow the extended range: divide in steps;
        // the result is then far below anything single precision holds.
        long long k = -power;
        while (k > kMaxPow10 && v != 0) {
            v = v / Pow10(kMaxPow10);
            k -= kMaxPow10;
        }
        if (v != 0)
            v = v / Pow10(static_cast<int>(k));
    }
    return negative ? -v : v;
}

// The value of the first n bytes of w as decimal digits (n = 1..8; the first
// byte of the text in the low byte of w, already less '0').
inline uint64_t SwarValue(uint64_t digits, unsigned n)
{
    uint64_t v = digits << (64 - 8 * n);  // right-aligned: leading zero digits
    v = (v * 10) + (v >> 8);               // pairs in bytes 0, 2, 4, 6
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
    return v;
}

// Accumulates the decimal digits from p into value (wrapping past 2^64, which
// the caller detects by the digit count); returns the end of the digits.
// Eight bytes at a time without data-dependent branches where the text has
// eight bytes left.
inline const char* ScanDigits(const char* p, const char* end, uint64_t& value)
{
    uint64_t v = value;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        const uint64_t x = w ^ 0x3030303030303030ull;  // digits become 0..9
        // A byte is no digit when its high bit is set or its low seven bits
        // are 10 or more (+ 0x76 sets the high bit then, without carry).
        const uint64_t nonDigit =
            (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
        const unsigned n = nonDigit == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(nonDigit)) / 8;
        if (n == 0)
            break;
        v = v * kPow10Int[n] + SwarValue(x, n);
        p += n;
        if (n < 8) {
            value = v;
            return p;
        }
    }
    unsigned d;
    while (p != end && (d = static_cast<unsigned>(*p - '0')) < 10u) {
        v = v * 10 + d;
        ++p;
    }
    value = v;
    return p;
}

} // namespace

namespace {

// The common form [-|+]digits[.digits] with at most 19 digits and no
// exponent: its digits as one exact integer and the number of fraction
// digits. Returns false for every other text.
struct PlainDecimal {
    bool negative = false;
    uint64_t digits = 0;
    size_t fraction = 0;
};

inline bool ScanPlainDecimal(std::string_view text, PlainDecimal& number)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p != end && (*p == '-' || *p == '+')) {
        number.negative = *p == '-';
        ++p;
    }
    const char* const first = p;
    p = ScanDigits(p, end, number.digits);
    size_t count = static_cast<size_t>(p - first);
    if (p != end && *p == '.') {
        ++p;
        const char* const fractionStart = p;
        p = ScanDigits(p, end, number.digits);
        number.fraction = static_cast<size_t>(p - fractionStart);
        count += number.fraction;
    }
    // Nothing may follow; at least the point or one digit must be there; up
    // to 19 digits the integer has not wrapped.
    return p == end && p != first && count <= 19;
}

// The doubles nearest 10^0 .. 10^-19.
constexpr double kInversePow10Double[20] = {
    1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
    1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19,
};

} // namespace

ExtFloat ConvertNumber(std::string_view text)
{
    // The digits and the power of ten are exact, so one division gives the
    // result.
    PlainDecimal number;
    if (!ScanPlainDecimal(text, number))
        return ConvertGeneral(text);
    if (number.digits == 0)
        return number.negative ? -ExtFloat(0) : ExtFloat(0);
    ExtFloat v = ExtFloat(number.digits);
    if (number.fraction != 0)
        v = v / kExactPow10[number.fraction];
    return number.negative ? -v : v;
}

float ConvertToSingle(std::string_view text)
{
    PlainDecimal number;
    if (ScanPlainDecimal(text, number) && number.digits < (uint64_t(1) << 53)) {
        // digits times the double nearest 10^-fraction is two roundings of
        // 2^-53 from the exact quotient, less than two double units (a
        // multiplication instead of a division, which takes several times
        // longer). Rounded to float it gives what the extended quotient gives
        // unless it lies within one double unit of a halfway point between
        // two floats (the low 29 bits of its significand near 2^28): then the
        // exact quotient is still on the same side. The few others take the
        // extended path.
        const double q = static_cast<double>(number.digits) * kInversePow10Double[number.fraction];
        uint64_t bits;
        std::memcpy(&bits, &q, sizeof bits);
        const uint64_t dropped = bits & ((uint64_t(1) << 29) - 1);
        if (dropped - ((uint64_t(1) << 28) - 1) > 2) {
            const float f = static_cast<float>(q);
            return number.negative ? -f : f;
        }
    }
    return RoundToSingle(ConvertNumber(text));
}

// ---------------------------------------------------------------------------
// Rounding to single precision

void ThrowFloatOverflow()
{
    throw EOverflow();
}

} // namespace tornel
