#include "decimal_comma.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "errors.h"
#include "sample_text.h"
#include "sse2.h"

namespace tornel {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(int c)
{
    return c >= 1 && c <= 32;
}

bool IsLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsOneOf(int c, const char* set)
{
    return c > 0 && std::strchr(set, c) != nullptr;
}

// A byte that glues onto a digit run and changes what it means.
bool JoinsNumber(int c)
{
    return IsDigit(c) || IsLetter(c) || c == '.' || c == ',';
}

// The position of the next byte at or after from that may start a finding:
// a comma (unless commas no longer matter), or the last byte of a no-break
// space (A0, C2 A0, E2 80 AF).
size_t NextMark(const unsigned char* t, size_t from, size_t n, bool commas)
{
    const __m128i comma = _mm_set1_epi8(commas ? ',' : static_cast<char>(0xA0));
    const __m128i a0 = _mm_set1_epi8(static_cast<char>(0xA0));
    const __m128i af = _mm_set1_epi8(static_cast<char>(0xAF));
    size_t p = from;
    for (; n - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, comma),
                                          _mm_or_si128(_mm_cmpeq_epi8(bytes, a0), _mm_cmpeq_epi8(bytes, af)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return p + static_cast<size_t>(__builtin_ctz(mask));
    }
    while (p < n && !(commas && t[p] == ',') && t[p] != 0xA0 && t[p] != 0xAF)
        ++p;
    return p;
}

// The number tokens the tokenizer reads from text, joined by " | ".
std::string NumbersRead(const std::string& text)
{
    std::string numbers;
    try {
        StringSource source(text);
        for (Tokenizer tokens(source); tokens.kind() != Tokenizer::Kind::End; tokens.Next()) {
            if (tokens.kind() != Tokenizer::Kind::Number && tokens.kind() != Tokenizer::Kind::HexNumber)
                continue;
            if (!numbers.empty())
                numbers += " | ";
            numbers += tokens.text();
        }
    } catch (const std::exception&) {
        // An example cut inside a quoted part: the numbers before it stand.
    }
    return numbers;
}

// The finding of the line that starts at lineStart; when the line is too long
// for an example, the example starts at pieceStart.
CommaFinding Describe(const unsigned char* t, size_t n, CommaVerdict verdict, size_t lineStart,
                      size_t pieceStart)
{
    size_t lineEnd = lineStart;
    while (lineEnd < n && t[lineEnd] != '\n')
        ++lineEnd;
    while (lineEnd > lineStart && IsBlank(t[lineEnd - 1]))
        --lineEnd;
    size_t begin = lineStart;
    while (begin < lineEnd && IsBlank(t[begin]))
        ++begin;
    size_t end = lineEnd;
    if (end - begin > kMaxExample) {
        // A window from the example on, cut after a whole word and never
        // inside a UTF-8 sequence.
        begin = pieceStart;
        end = std::min(lineEnd, begin + kMaxExample);
        if (end < lineEnd) {
            size_t cut = end;
            while (cut > begin && !IsBlank(t[cut]))
                --cut;
            if (cut > begin)
                end = cut;
            while (end > begin && (t[end] & 0xC0) == 0x80)
                --end;
            while (end > begin && IsBlank(t[end - 1]))
                --end;
        }
    }
    CommaFinding finding;
    finding.verdict = verdict;
    finding.line = 1 + static_cast<int>(std::count(t, t + lineStart, '\n'));
    finding.example.assign(reinterpret_cast<const char*>(t + begin), end - begin);
    finding.readAs = NumbersRead(finding.example);
    return finding;
}

// A comma number "[-]digits,digits" found in the text.
struct CommaNumber {
    size_t start = kNone;  // its sign or first digit
    size_t end = 0;        // just after its last digit
    bool grouped = false;  // "1 234,5": three integer digits after a space and a group
};

class Detector {
public:
    explicit Detector(std::string_view text)
        : t_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size())
    {
    }

    CommaFinding Run()
    {
        bool skimmed = false;
        for (size_t p = NextMark(t_, 0, n_, true); p < n_;) {
            if (t_[p] == ',')
                Comma(p);
            else if (groupStart_ == kNone)
                NoBreakSpace(p);
            if (vetoed_ && groupStart_ != kNone)
                break;
            size_t next = p + 1;
            if (!skimmed && commaStart_ != kNone && !vetoed_) {
                skimmed = true;
                next = SkimForVetoes(next);
            }
            // After a veto only a no-break-space group can still be found.
            p = NextMark(t_, next, n_, !vetoed_);
        }
        size_t lineOf = kNone;
        size_t pieceStart = 0;
        CommaVerdict verdict = CommaVerdict::Plain;
        if (!vetoed_ && commaStart_ != kNone) {
            verdict = commaGrouped_ ? CommaVerdict::DigitGrouping : CommaVerdict::DecimalCommas;
            pieceStart = commaStart_;
            lineOf = LineStart(commaStart_);
        }
        if (groupStart_ != kNone && (lineOf == kNone || LineStart(groupStart_) <= lineOf)) {
            verdict = CommaVerdict::DigitGrouping;
            pieceStart = lineOf == LineStart(groupStart_) ? std::min(pieceStart, groupStart_) : groupStart_;
            lineOf = LineStart(groupStart_);
        }
        if (verdict == CommaVerdict::Plain)
            return {};
        return Describe(t_, n_, verdict, lineOf, pieceStart);
    }

private:
    int At(size_t i) const { return i < n_ ? t_[i] : -1; }
    int Before(size_t i) const { return i > 0 ? t_[i - 1] : -1; }

    size_t LineStart(size_t i) const
    {
        const void* lf = i > 0 ? memrchr(t_, '\n', i) : nullptr;
        return lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - t_) + 1 : 0;
    }

    // Once an example is found only a veto or a no-break-space group can
    // change the finding. Decimal-comma text has a comma in every number, so
    // this part goes 64 bytes at a time and looks closer only at a block
    // that may hold one: a comma not followed by a digit, a run of digits
    // from a comma or '.' up to a comma or '.', or a no-break space. Returns
    // where the byte-wise scan goes on: the block of a veto, or the last
    // comma before the final bytes.
    size_t SkimForVetoes(size_t from)
    {
        size_t lastComma = kNone;
        bool carry = false;  // a digit run from a comma or '.' goes on into the block
        size_t b = from;
        for (; n_ - b > 64; b += 64) {
            uint64_t comma = 0, point = 0, digit = 0, noBreak = 0;
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_ + b + 16 * part));
                const auto mask = [](__m128i hits) { return static_cast<uint64_t>(_mm_movemask_epi8(hits)); };
                comma |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))) << (16 * part);
                point |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))) << (16 * part);
                digit |= mask(_mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1))))
                         << (16 * part);
                noBreak |= mask(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xA0))),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xAF)))))
                           << (16 * part);
            }
            const uint64_t nextDigit = (digit >> 1) | (static_cast<uint64_t>(IsDigit(t_[b + 64])) << 63);
            const uint64_t marks = comma | point;
            // Adding a run's first bit to the run carries to the byte after it.
            uint64_t runEnds = 0;
            const bool overflow1 = __builtin_add_overflow((marks << 1) & digit, digit, &runEnds);
            const bool overflow2 = __builtin_add_overflow(runEnds, static_cast<uint64_t>(carry), &runEnds);
            runEnds &= ~digit;
            carry = overflow1 || overflow2 || (marks >> 63) != 0;
            const uint64_t suspect = (comma & ~nextDigit) | (runEnds & marks) |
                                     (groupStart_ == kNone ? noBreak : 0);
            if (suspect != 0) {
                if (lastComma != kNone)
                    Comma(lastComma);
                for (uint64_t bits = comma; bits != 0; bits &= bits - 1)
                    Comma(b + static_cast<size_t>(__builtin_ctzll(bits)));
                for (uint64_t bits = groupStart_ == kNone ? noBreak : 0; bits != 0; bits &= bits - 1)
                    NoBreakSpace(b + static_cast<size_t>(__builtin_ctzll(bits)));
                if (vetoed_)
                    return b;
            }
            if (comma != 0)
                lastComma = b + 63 - static_cast<size_t>(__builtin_clzll(comma));
        }
        return lastComma != kNone ? lastComma : b;
    }

    void Comma(size_t p)
    {
        if (!IsDigit(Before(p)))
            return;
        const int next = At(p + 1);
        if (!IsDigit(next)) {
            // A comma after a number that a blank, a sign or the end follows
            // separates numbers: "1, 2", "1,-2", "1,".
            if (next == -1 || IsBlank(next) || next == '-' || next == '+')
                vetoed_ = true;
            return;
        }
        size_t left = p - 1;
        while (left > 0 && IsDigit(t_[left - 1]))
            --left;
        size_t right = p + 1;
        while (right < n_ && IsDigit(t_[right]))
            ++right;
        const int leftEdge = Before(left);
        const int rightEdge = At(right);
        if (leftEdge == '.' || leftEdge == ',' || rightEdge == '.' || rightEdge == ',') {
            vetoed_ = true;  // "1.5,2.5", "1,2,3": commas between '.' numbers or a list
            return;
        }
        // Once an example is found only vetoes matter.
        if (commaStart_ != kNone || IsLetter(leftEdge) || IsLetter(rightEdge) || rightEdge == '-' ||
            rightEdge == '+')
            return;
        CommaNumber number;
        number.start = left;
        number.end = right;
        if (leftEdge == '-' || leftEdge == '+') {
            if (JoinsNumber(Before(left - 1)) || Before(left - 1) == '-')
                return;
            number.start = left - 1;
        }
        // "(1,2)", "[1,2]": a pair in brackets is two numbers.
        if (IsOneOf(Before(number.start), "([{") || IsOneOf(rightEdge, ")]}"))
            return;
        number.grouped = leftEdge == ' ' && p - left == 3 && StartsGroupBefore(left - 1);
        const bool separatedByField = (IsField(Before(number.start)) && IsDigit(Before(number.start - 1))) ||
                                      (IsField(rightEdge) && (IsDigit(At(right + 1)) || At(right + 1) == '-'));
        const bool sameLine = previous_.start != kNone && number.start >= previous_.end &&
                              !std::memchr(t_ + previous_.end, '\n', number.start - previous_.end);
        if (separatedByField || sameLine) {
            commaStart_ = sameLine ? previous_.start : number.start;
            commaGrouped_ = number.grouped || (sameLine && previous_.grouped);
        }
        previous_ = number;
    }

    static bool IsField(int c) { return c == '\t' || c == ';'; }

    // One to three digits end just before the space at space, and nothing
    // that belongs to a number precedes them.
    bool StartsGroupBefore(size_t space) const
    {
        size_t digits = 0;
        while (digits < space && IsDigit(t_[space - 1 - digits]))
            ++digits;
        return digits >= 1 && digits <= 3 && !JoinsNumber(Before(space - digits));
    }

    // p is the last byte of a possible no-break space: A0 (Windows-1251),
    // C2 A0 (UTF-8 U+00A0) or E2 80 AF (UTF-8 U+202F).
    void NoBreakSpace(size_t p)
    {
        size_t space = p;
        if (t_[p] == 0xAF) {
            if (p < 2 || t_[p - 2] != 0xE2 || t_[p - 1] != 0x80)
                return;
            space = p - 2;
        } else if (p > 0 && t_[p - 1] == 0xC2) {
            space = p - 1;
        }
        if (!IsDigit(Before(space)) || !IsDigit(At(p + 1)) || !IsDigit(At(p + 2)) || !IsDigit(At(p + 3)) ||
            IsDigit(At(p + 4)))
            return;
        size_t start = space - 1;
        while (start > 0 && IsDigit(t_[start - 1]))
            --start;
        groupStart_ = start;
    }

    const unsigned char* t_;
    size_t n_;
    bool vetoed_ = false;
    CommaNumber previous_;
    size_t commaStart_ = kNone;  // the first decimal-comma example
    bool commaGrouped_ = false;
    size_t groupStart_ = kNone;  // the first no-break-space group
};

} // namespace

CommaFinding DetectDecimalCommas(std::string_view text)
{
    return Detector(text).Run();
}

void ReplaceDecimalCommas(char* data, size_t size, int before, int after)
{
    for (char* comma = static_cast<char*>(std::memchr(data, ',', size)); comma;
         comma = static_cast<char*>(std::memchr(comma + 1, ',', size - static_cast<size_t>(comma + 1 - data)))) {
        const size_t i = static_cast<size_t>(comma - data);
        const int previous = i > 0 ? static_cast<unsigned char>(data[i - 1]) : before;
        const int next = i + 1 < size ? static_cast<unsigned char>(data[i + 1]) : after;
        if (IsDigit(previous) && IsDigit(next))
            *comma = '.';
    }
}

size_t DecimalCommaSource::Read(char* dst, size_t n)
{
    if (n == 0)
        return 0;
    size_t size = 0;
    if (hasPeeked_) {
        dst[size++] = peeked_;
        hasPeeked_ = false;
    }
    if (size < n && !innerDone_) {
        const size_t got = inner_.Read(dst + size, n - size);
        innerDone_ = got == 0;
        size += got;
    }
    if (size == 0)
        return 0;
    int after = -1;
    if (dst[size - 1] == ',' && !innerDone_) {
        if (inner_.Read(&peeked_, 1) == 1) {
            hasPeeked_ = true;
            after = static_cast<unsigned char>(peeked_);
        } else {
            innerDone_ = true;
        }
    }
    // Keep the bytes as they were, the last kRecent of them at most.
    const size_t kept = std::min(size, kRecent);
    const char* from = dst + size - kept;
    const uint64_t first = deliveredCount_ + size - kept;
    const size_t at = static_cast<size_t>(first % kRecent);
    const size_t head = std::min(kept, kRecent - at);
    std::memcpy(recent_ + at, from, head);
    std::memcpy(recent_, from + head, kept - head);
    deliveredCount_ += size;
    ReplaceDecimalCommas(dst, size, previous_, after);
    previous_ = static_cast<unsigned char>(dst[size - 1]);
    return size;
}

std::string DecimalCommaSource::Original(uint64_t offset, std::string_view delivered) const
{
    if (offset + delivered.size() > deliveredCount_ || deliveredCount_ - offset > kRecent)
        return std::string(delivered);
    std::string text(delivered.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = recent_[(offset + i) % kRecent];
    return text;
}

float ConvertCommaToken(const Tokenizer& tokens, const DecimalCommaSource& commas)
{
    try {
        return ConvertToSingle(tokens.text());
    } catch (const EConvertError&) {
        ThrowNotAFloat(commas.Original(tokens.offset(), tokens.text()));
    }
}

LookAheadSource::LookAheadSource(ByteSource& inner, size_t limit) : inner_(inner), head_(limit)
{
    try {
        while (headSize_ < limit && !innerDone_) {
            const size_t got = inner_.Read(head_.data() + headSize_, limit - headSize_);
            innerDone_ = got == 0;
            headSize_ += got;
        }
    } catch (...) {
        error_ = std::current_exception();
        innerDone_ = true;
    }
}

std::string_view WholeLinesAhead(std::string_view head, bool textGoesOn)
{
    const size_t lastLf = head.rfind('\n');
    return !textGoesOn || lastLf == std::string_view::npos ? head : head.substr(0, lastLf + 1);
}

std::string_view LookAheadSource::Head() const
{
    return WholeLinesAhead(std::string_view(head_.data(), headSize_), !innerDone_);
}

size_t LookAheadSource::Read(char* dst, size_t n)
{
    if (delivered_ < headSize_) {
        const size_t count = std::min(n, headSize_ - delivered_);
        std::memcpy(dst, head_.data() + delivered_, count);
        delivered_ += count;
        return count;
    }
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
    return innerDone_ ? 0 : inner_.Read(dst, n);
}

namespace {

// The length of the minus sign at p that the tokenizer would skip: U+2212
// (UTF-8 E2 88 92) or the en dash U+2013 (UTF-8 E2 80 93, or Windows-1251 96
// after an ASCII byte, since 96 also continues UTF-8 letters such as "Ж"),
// directly before a digit; 0 when there is none. previous is the byte before
// p (-1: none); the bytes from p up to n are at hand.
size_t MinusLength(const unsigned char* t, size_t p, size_t n, int previous)
{
    size_t length = 0;
    if (t[p] == 0xE2 && n - p >= 3 && ((t[p + 1] == 0x88 && t[p + 2] == 0x92) || (t[p + 1] == 0x80 && t[p + 2] == 0x93)))
        length = 3;
    else if (t[p] == 0x96 && previous < 0x80)
        length = 1;
    return length != 0 && p + length < n && IsDigit(t[p + length]) ? length : 0;
}

} // namespace

CommaFinding FindUnicodeMinus(std::string_view text)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t p = 0; p < n; ++p) {
        if ((t[p] == 0xE2 || t[p] == 0x96) && MinusLength(t, p, n, p > 0 ? t[p - 1] : -1) != 0) {
            const void* lf = p > 0 ? memrchr(t, '\n', p) : nullptr;
            const size_t lineStart = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - t) + 1 : 0;
            return Describe(t, n, CommaVerdict::UnicodeMinus, lineStart, p);
        }
    }
    return {};
}

size_t UnicodeMinusSource::Read(char* dst, size_t n)
{
    size_t out = 0;
    while (out < n) {
        // Up to three bytes of a sign and the digit after it are needed at
        // once, so four stay ahead until the text ends.
        if (end_ - begin_ < 4 && !innerDone_) {
            if (out > 0)
                break;
            std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
            const size_t got = inner_.Read(buffer_ + end_, sizeof buffer_ - end_);
            innerDone_ = got == 0;
            end_ += got;
            continue;
        }
        if (begin_ == end_)
            break;
        const auto* t = reinterpret_cast<const unsigned char*>(buffer_);
        const size_t decided = innerDone_ ? end_ : end_ - 3;
        while (out < n && begin_ < decided) {
            const unsigned char c = t[begin_];
            const size_t length = c == 0xE2 || c == 0x96 ? MinusLength(t, begin_, end_, previous_) : 0;
            dst[out++] = length != 0 ? '-' : static_cast<char>(c);
            begin_ += length != 0 ? length : 1;
            previous_ = t[begin_ - 1];
        }
    }
    return out;
}

} // namespace tornel
