#pragma once
// Byte streams that feed the tokenizer: a text held in memory, a file
// descriptor, and the line-break normaliser that turns every lone CR, lone LF
// and LF CR into CR LF the way a loaded file is shown in the input pane.
#include <cstddef>
#include <string_view>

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
// are raised as EStreamError with the system's description.
class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    size_t Read(char* dst, size_t n) override;

private:
    int fd_;
};

class LineBreakNormalizer : public ByteSource {
public:
    explicit LineBreakNormalizer(ByteSource& inner) : inner_(inner) {}
    size_t Read(char* dst, size_t n) override;

private:
    bool Fill();

    ByteSource& inner_;
    char in_[65536];
    size_t inPos_ = 0;
    size_t inLen_ = 0;
    bool innerDone_ = false;
    bool pendingLf_ = false;   // the LF of an emitted CR LF still to deliver
    bool lastWasCr_ = false;   // the input's previous byte was a CR
};

} // namespace tornel
