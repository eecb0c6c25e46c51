#pragma once
// Byte streams that feed the tokenizer: a text held in memory, a file
// descriptor, and the line-break normaliser that turns every lone CR, lone LF
// and LF CR into CR LF the way a loaded file is shown in the input pane.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tornel {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to n bytes to dst; returns how many, 0 only at the end.
    virtual size_t Read(char* dst, size_t n) = 0;
};

class StringSource : public ByteSource {
public:
    explicit StringSource(std::string_view text) : text_(text) {}
    size_t Read(char* dst, size_t n) override;

private:
    std::string_view text_;
};

// Reads a file descriptor (standard input or an opened file); read errors
// are raised as EStreamError "Cannot read NAME. reason".
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd, std::string name = "the input") : fd_(fd), name_(std::move(name)) {}
    size_t Read(char* dst, size_t n) override;

private:
    int fd_;
    std::string name_;
};

// Passes another source on and adds the bytes it reads to a counter, which
// another thread may read.
class CountingSource : public ByteSource {
public:
    CountingSource(ByteSource& inner, std::atomic<uint64_t>& count) : inner_(inner), count_(count) {}
    size_t Read(char* dst, size_t n) override
    {
        const size_t got = inner_.Read(dst, n);
        count_.fetch_add(got, std::memory_order_relaxed);
        return got;
    }

private:
    ByteSource& inner_;
    std::atomic<uint64_t>& count_;
};

// Where the normaliser stands between two bytes of the text.
struct LineBreakState {
    bool lastWasCr = false;   // the previous byte was a CR: an LF next is its pair
    bool pendingLf = false;   // the LF of an emitted CR LF still to deliver
};

// Normalises bytes from [in, inEnd) into out, which has room for n bytes,
// until either is used up; advances in and returns the bytes written.
size_t NormalizeLineBreaks(const char*& in, const char* inEnd, char* out, size_t n,
                           LineBreakState& state);

// Whether the normaliser passes text unchanged: every CR is followed by an
// LF and every LF follows a CR.
bool HasNormalLineBreaks(std::string_view text);

class LineBreakNormalizer : public ByteSource {
public:
    explicit LineBreakNormalizer(ByteSource& inner) : inner_(inner) {}
    size_t Read(char* dst, size_t n) override;

private:
    ByteSource& inner_;
    char in_[65536];
    const char* inPos_ = in_;
    const char* inEnd_ = in_;
    bool innerDone_ = false;
    LineBreakState state_;
};

// A piece of a text held in memory, read through the normaliser. The piece
// starts at the start of the text or after a line break; afterCr tells that
// the byte before it is a CR, whose line break a leading LF completes.
class NormalizedPiece : public ByteSource {
public:
    NormalizedPiece(std::string_view text, bool afterCr)
        : pos_(text.data()), end_(text.data() + text.size())
    {
        state_.lastWasCr = afterCr;
    }
    size_t Read(char* dst, size_t n) override { return NormalizeLineBreaks(pos_, end_, dst, n, state_); }

private:
    const char* pos_;
    const char* end_;
    LineBreakState state_;
};

} // namespace tornel
