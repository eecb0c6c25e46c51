// Compares the software cosine and sine with the native long double ones
// on every angle the engines use, after the rounding the engines apply:
// the single-precision engine's twiddle tables (k * step, step = 2 pi / n
// rounded to double, results rounded to float) and the double-precision
// engine's unit roots exp(-2 pi i / m) for every m from 2 to 1048576
// (angle rounded to double, results rounded to double). Prints every angle
// where the two differ and the count of extended results that differ before
// the final rounding. Exits with 1 on a difference. Needs the x87 long double.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "extended.h"
#include "x87_bits.h"

namespace {

constexpr int kLargestSingle = 16384;
constexpr int kLargestDouble = 1048576;

template <typename T>
bool SameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Counts {
    long angles = 0;
    long extendedDiffer = 0;
    long roundedDiffer = 0;
};

// One angle: soft and native, both functions.
template <typename Target>
void Check(Extended softAngle, long double nativeAngle, const char* what, int size, int k,
           Counts& counts)
{
    const Extended softCos = Cos(softAngle), softSin = Sin(softAngle);
    const long double nativeCos = cosl(nativeAngle), nativeSin = sinl(nativeAngle);
    ++counts.angles;
    counts.extendedDiffer += !SameEncoding(softCos, nativeCos) + !SameEncoding(softSin, nativeSin);
    const Target c = Target(softCos), s = Target(softSin);
    const Target nc = Target(nativeCos), ns = Target(nativeSin);
    if (!SameBits(c, nc) || !SameBits(s, ns)) {
        ++counts.roundedDiffer;
        std::printf("%s n=%d k=%d angle=%.21Lg cos %s sin %s\n", what, size, k, nativeAngle,
                    SameBits(c, nc) ? "same" : "DIFFERS", SameBits(s, ns) ? "same" : "DIFFERS");
    }
}

} // namespace

int main()
{
    const long double twoPi = 0xC90FDAA22168C235p-61L;
    const Extended softTwoPi = Extended::FromParts(false, 0xC90FDAA22168C235ull, -61);

    Counts single;
    for (int n = 4; n <= kLargestSingle; n *= 2) {
        const int length = n <= 512 ? n / 4 - 1 : n / 8 - 1;
        const long double step = static_cast<double>(twoPi / n);
        const Extended softStep = Extended(static_cast<double>(softTwoPi / Extended(n)));
        for (int k = 1; k <= length; ++k)
            Check<float>(Extended(k) * softStep, k * step, "single", n, k, single);
    }
    std::printf("single-precision twiddles: %ld angles, %ld extended results differ, "
                "%ld angles differ after rounding to float\n",
                single.angles, single.extendedDiffer, single.roundedDiffer);

    Counts roots;
    for (int m = 2; m <= kLargestDouble; ++m) {
        const double omega = static_cast<double>(twoPi / m);
        Check<double>(Extended(omega), omega, "double", m, 1, roots);
    }
    std::printf("double-precision unit roots: %ld angles, %ld extended results differ, "
                "%ld angles differ after rounding to double\n",
                roots.angles, roots.extendedDiffer, roots.roundedDiffer);
    return single.roundedDiffer + roots.roundedDiffer == 0 ? 0 : 1;
}
