// Writes a deterministic stream of sample text to standard output: lines
// "Re TAB Im CR LF", each value uniform in (-1000, 1000) with eight decimals,
// as many whole lines as fit in BYTES. The same BYTES and SEED give the same
// stream; it is made on the fly, much faster than tornel-cli reads it.
// Usage: soak_samples BYTES [SEED]
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// splitmix64: fast, and good enough to spread digits evenly.
uint64_t Next(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Writes digits of value, exactly `count` of them with leading zeros,
// ending just before `end`.
void PutDigits(char* end, uint32_t value, int count)
{
    while (count-- > 0) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// One value from 64 random bits: sign, 0 to 999, eight decimals.
char* PutValue(char* out, uint64_t bits)
{
    if (bits & 1)
        *out++ = '-';
    const uint32_t whole = static_cast<uint32_t>((bits >> 1) % 1000);
    const uint32_t fraction = static_cast<uint32_t>((bits >> 11) % 100000000);
    const int digits = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    PutDigits(out + digits, whole, digits);
    out += digits;
    *out++ = '.';
    PutDigits(out + 8, fraction, 8);
    return out + 8;
}

bool WriteAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: soak_samples BYTES [SEED]\n");
        return 2;
    }
    uint64_t left = std::strtoull(argv[1], nullptr, 10);
    uint64_t state = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1;

    constexpr size_t kBuffer = 1 << 20;
    constexpr size_t kLongestLine = 2 * 13 + 3;
    static char buffer[kBuffer];
    char* out = buffer;
    for (;;) {
        char* end = PutValue(out, Next(state));
        *end++ = '\t';
        end = PutValue(end, Next(state));
        *end++ = '\r';
        *end++ = '\n';
        const size_t size = static_cast<size_t>(end - out);
        const bool fits = size <= left;
        if (fits) {
            left -= size;
            out = end;
        }
        if (!fits || out + kLongestLine > buffer + kBuffer) {
            if (!WriteAll(buffer, static_cast<size_t>(out - buffer)))
                return 1;
            out = buffer;
        }
        if (!fits)
            return 0;
    }
}
