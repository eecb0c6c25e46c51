#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <emmintrin.h>
#include <string>
#include <unistd.h>

#include "errors.h"

namespace tornel {
namespace {

// The number of bytes before the first CR or LF in [p, end), sixteen at a time.
size_t PlainRunLength(const char* p, const char* end)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const char* s = p;
    for (; end - s >= 16; s += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const int breaks = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (breaks != 0)
            return static_cast<size_t>(s - p) + static_cast<size_t>(__builtin_ctz(breaks));
    }
    while (s < end && *s != '\r' && *s != '\n')
        ++s;
    return static_cast<size_t>(s - p);
}

// The number of bytes from p that pass the normaliser unchanged: CR LF pairs
// and bytes other than CR and LF, sixteen at a time (a pair may straddle two
// blocks). A leading LF never passes: it is either lone or the second half
// of a pair whose CR has been written already.
size_t UnchangedRunLength(const char* p, const char* end)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const char* s = p;
    while (end - s > 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
        const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        if (lfs != ((crs << 1) & 0xFFFFu))
            break;
        if ((crs & 0x8000u) == 0) {
            s += 16;
        } else if (s[16] == '\n') {
            s += 17;
        } else {
            break;
        }
    }
    return static_cast<size_t>(s - p);
}

} // namespace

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

bool HasNormalLineBreaks(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        p += UnchangedRunLength(p, end);
        p += PlainRunLength(p, end);
        if (p == end)
            return true;
        if (*p != '\r' || end - p < 2 || p[1] != '\n')
            return false;
        p += 2;
    }
}

size_t NormalizeLineBreaks(const char*& in, const char* inEnd, char* out, size_t n,
                           LineBreakState& state)
{
    size_t count = 0;
    while (count < n) {
        if (state.pendingLf) {
            out[count++] = '\n';
            state.pendingLf = false;
            continue;
        }
        if (in == inEnd)
            break;
        // Well-formed line breaks and bytes other than CR and LF pass in
        // runs, scanned no further than the room left.
        const char* const runEnd = in + std::min<size_t>(inEnd - in, n - count);
        size_t run = UnchangedRunLength(in, runEnd);
        if (run == 0)
            run = PlainRunLength(in, runEnd);
        if (run > 0) {
            std::memcpy(out + count, in, run);
            count += run;
            in += run;
            // A run cut after the CR of a pair ends the way a CR does.
            state.lastWasCr = out[count - 1] == '\r';
            state.pendingLf = state.lastWasCr;
            continue;
        }
        const char c = *in++;
        // A CR has already been written as CR LF: the LF that completes it is
        // dropped, so CR LF stays one line break.
        if (c == '\n' && state.lastWasCr) {
            state.lastWasCr = false;
            continue;
        }
        state.lastWasCr = c == '\r';
        out[count++] = '\r';
        state.pendingLf = true;
    }
    return count;
}

size_t LineBreakNormalizer::Read(char* dst, size_t n)
{
    size_t count = 0;
    while (count < n) {
        if (inPos_ == inEnd_ && !state_.pendingLf) {
            const size_t got = innerDone_ ? 0 : inner_.Read(in_, sizeof in_);
            if (got == 0) {
                innerDone_ = true;
                break;
            }
            inPos_ = in_;
            inEnd_ = in_ + got;
        }
        // Writes nothing only when it drops the LF of a pair.
        count += NormalizeLineBreaks(inPos_, inEnd_, dst + count, n - count, state_);
    }
    return count;
}

} // namespace tornel
