#include "byte_source.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "errors.h"

namespace tornel {

size_t StringSource::Read(char* dst, size_t n)
{
    const size_t count = n < text_.size() ? n : text_.size();
    std::memcpy(dst, text_.data(), count);
    text_.remove_prefix(count);
    return count;
}

size_t FdSource::Read(char* dst, size_t n)
{
    for (;;) {
        const ssize_t count = ::read(fd_, dst, n);
        if (count >= 0)
            return static_cast<size_t>(count);
        if (errno != EINTR)
            throw EStreamError(std::string("Cannot read the input. ") + std::strerror(errno));
    }
}

bool LineBreakNormalizer::Fill()
{
    if (innerDone_)
        return false;
    inPos_ = 0;
    inLen_ = inner_.Read(in_, sizeof in_);
    innerDone_ = inLen_ == 0;
    return !innerDone_;
}

size_t LineBreakNormalizer::Read(char* dst, size_t n)
{
    size_t count = 0;
    while (count < n) {
        if (pendingLf_) {
            dst[count++] = '\n';
            pendingLf_ = false;
            continue;
        }
        if (inPos_ == inLen_ && !Fill())
            break;
        const char c = in_[inPos_++];
        // A CR has already been written as CR LF: the LF that completes it is
        // dropped, so CR LF stays one line break.
        if (c == '\n' && lastWasCr_) {
            lastWasCr_ = false;
            continue;
        }
        lastWasCr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            dst[count++] = '\r';
            pendingLf_ = true;
        } else {
            dst[count++] = c;
        }
    }
    return count;
}

} // namespace tornel
