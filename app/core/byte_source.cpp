#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "errors.h"
#include "sse2.h"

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

// Copies length bytes from src to dst sixteen at a time, the first 32
// without a branch on the length; may read and write up to 31 bytes past them.
inline void CopyBlocks(char* dst, const char* src, size_t length)
{
    size_t i = 0;
    do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16)));
        i += 32;
    } while (i < length);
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
            throw EStreamError("Cannot read " + name_ + ". " + std::strerror(errno));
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
    if (state.pendingLf && n > 0) {
        out[count++] = '\n';
        state.pendingLf = false;
    }
    const char* p = in;
    // The CR before p has been written as CR LF already: its LF is dropped.
    if (state.lastWasCr && p != inEnd) {
        if (*p == '\n')
            ++p;
        state.lastWasCr = false;
    }
    // CR LF pairs and bytes other than CR and LF pass unchanged; a lone CR
    // or lone LF becomes CR LF. Sixteen bytes at a time, while the bytes
    // read stay 48 before the end of the input and the bytes written 64
    // before the end of the room: the copies below move whole blocks of 16
    // and may read and write up to 31 bytes past what they copy.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const char* copied = p;   // the bytes from here to p are yet to copy
    unsigned crBefore = 0;    // whether the byte before p is a CR
    while (inEnd - p >= 48 && n - count >= static_cast<size_t>(p - copied) + 64) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
        const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        const unsigned lfAfter = (lfs >> 1) | (p[16] == '\n' ? 0x8000u : 0u);
        unsigned lone = (lfs & ~((crs << 1) | crBefore)) | (crs & ~lfAfter);
        crBefore = crs >> 15;
        for (; lone != 0; lone &= lone - 1) {
            const char* const at = p + __builtin_ctz(lone);
            const size_t length = static_cast<size_t>(at - copied);
            CopyBlocks(out + count, copied, length);
            count += length;
            out[count++] = '\r';
            out[count++] = '\n';
            copied = at + 1;
        }
        p += 16;
    }
    bool lastWasCr = state.lastWasCr;
    bool pendingLf = state.pendingLf;   // still set only when there was no room
    if (p != copied) {
        // A run without lone breaks, long in text with CR LF pairs.
        const size_t length = static_cast<size_t>(p - copied);
        std::memcpy(out + count, copied, length);
        count += length;
        // Cut between the CR and the LF of a pair: the LF is delivered next
        // and the one in the input dropped.
        lastWasCr = p[-1] == '\r';
        pendingLf = lastWasCr;
    } else if (p != in) {
        lastWasCr = p[-1] == '\r';
    }
    // The last bytes of the input or of the room, one at a time.
    while (count < n) {
        if (pendingLf) {
            out[count++] = '\n';
            pendingLf = false;
            continue;
        }
        if (p == inEnd)
            break;
        const char c = *p++;
        if (c == '\n' && lastWasCr) {
            lastWasCr = false;
            continue;
        }
        lastWasCr = c == '\r';
        if (lastWasCr || c == '\n') {
            out[count++] = '\r';
            pendingLf = true;
        } else {
            out[count++] = c;
        }
    }
    in = p;
    state.lastWasCr = lastWasCr;
    state.pendingLf = pendingLf;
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
