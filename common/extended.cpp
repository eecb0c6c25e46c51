#include "extended.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using u128 = unsigned __int128;

constexpr uint16_t kSign = 0x8000;
constexpr int kMaxBiased = 0x7FFF;
constexpr uint64_t kIntegerBit = uint64_t(1) << 63;
constexpr uint64_t kQuietBit = uint64_t(1) << 62;

// A binary format: its precision and the exponents of the leading bit of its
// smallest and largest normal values.
struct Format {
    int precision;
    int minExponent;
    int maxExponent;
};
constexpr Format kExtendedFormat{64, 1 - Extended::kBias, Extended::kBias};
constexpr Format kDoubleFormat{53, -1022, 1023};
constexpr Format kFloatFormat{24, -126, 127};

int BitLength(u128 m)
{
    const uint64_t hi = uint64_t(m >> 64);
    return hi != 0 ? 128 - __builtin_clzll(hi) : (uint64_t(m) != 0 ? 64 - __builtin_clzll(uint64_t(m)) : 0);
}

// A value of a format: significand * 2^exponent with the significand below
// 2^precision (below 2^(precision - 1) for subnormals), or an infinity.
struct Rounded {
    uint64_t significand;
    int exponent;
    bool infinite;
};

// Rounds m * 2^e to the format, nearest, ties to even; sticky says that the
// exact value lies a little above m * 2^e (nonzero bits below m's last).
Rounded Round(u128 m, int e, bool sticky, Format f)
{
    const int leading = e + BitLength(m) - 1;
    int last = std::max(leading, f.minExponent) - (f.precision - 1);
    const int shift = last - e;  // bits of m below the result's last bit
    u128 significand = 0;
    if (shift <= 0) {
        significand = m << -shift;
    } else if (shift <= 128) {
        const u128 kept = shift == 128 ? 0 : m >> shift;
        const u128 rest = m - (shift == 128 ? 0 : kept << shift);
        const u128 half = u128(1) << (shift - 1);
        const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
        significand = kept + up;
    }  // beyond: below half of the smallest subnormal
    if (significand >> f.precision != 0) {  // rounded up to the next power of two
        significand >>= 1;
        ++last;
    }
    const bool infinite = significand != 0 && last + BitLength(significand) - 1 > f.maxExponent;
    return {uint64_t(significand), last, infinite};
}

// Packs a rounded value of the extended format.
Extended PackExtended(bool negative, const Rounded& r)
{
    const uint16_t sign = negative ? kSign : 0;
    if (r.infinite)
        return Extended::FromBits(sign | kMaxBiased, kIntegerBit);
    if ((r.significand & kIntegerBit) == 0)  // subnormal or zero
        return Extended::FromBits(sign, r.significand);
    return Extended::FromBits(uint16_t(sign | (r.exponent + 63 + Extended::kBias)), r.significand);
}

Extended RoundToExtended(bool negative, u128 m, int e, bool sticky = false)
{
    return PackExtended(negative, Round(m, e, sticky, kExtendedFormat));
}

// The bits of a rounded value of an IEEE binary interchange format with the
// given fraction and exponent widths.
uint64_t PackBinary(bool negative, const Rounded& r, Format f)
{
    const int fraction = f.precision - 1;
    const uint64_t sign = uint64_t(negative) << (fraction + (f.maxExponent == 1023 ? 11 : 8));
    const uint64_t maxBiased = uint64_t(2 * f.maxExponent + 1);
    if (r.infinite)
        return sign | maxBiased << fraction;
    const uint64_t implicit = uint64_t(1) << fraction;
    if (r.significand < implicit)
        return sign | r.significand;
    return sign | uint64_t(r.exponent + fraction + f.maxExponent) << fraction |
           (r.significand - implicit);
}

enum class Kind { Zero, Finite, Infinite, NaN, Invalid };

Kind Classify(Extended x)
{
    const int biased = x.SignExponent() & kMaxBiased;
    const uint64_t s = x.Significand();
    if (biased == kMaxBiased) {
        if ((s & kIntegerBit) == 0)
            return Kind::Invalid;  // pseudo-infinity or pseudo-NaN
        return s == kIntegerBit ? Kind::Infinite : Kind::NaN;
    }
    if (biased == 0)
        return s == 0 ? Kind::Zero : Kind::Finite;  // subnormal or pseudo-subnormal
    return (s & kIntegerBit) != 0 ? Kind::Finite : Kind::Invalid;  // unnormal
}

bool IsNegative(Extended x) { return (x.SignExponent() & kSign) != 0; }

// The exponent of the last significand bit of a finite value.
int LastBitExponent(Extended x)
{
    return std::max(x.SignExponent() & kMaxBiased, 1) - Extended::kBias - 63;
}

const Extended kIndefinite = Extended::FromBits(kSign | kMaxBiased, kIntegerBit | kQuietBit);

Extended Infinity(bool negative)
{
    return Extended::FromBits(uint16_t((negative ? kSign : 0) | kMaxBiased), kIntegerBit);
}

Extended Zero(bool negative) { return Extended::FromBits(negative ? kSign : 0, 0); }

Extended Quiet(Extended x) { return Extended::FromBits(x.SignExponent(), x.Significand() | kQuietBit); }

// The result of an operation with a NaN or an unsupported encoding among its
// operands, or NaN when neither is one.
bool SpecialOperand(Extended a, Extended b, Kind ka, Kind kb, Extended& result)
{
    if (ka == Kind::Invalid || kb == Kind::Invalid) {
        result = kIndefinite;
        return true;
    }
    if (ka != Kind::NaN && kb != Kind::NaN)
        return false;
    if (ka != Kind::NaN || kb != Kind::NaN) {
        result = Quiet(ka == Kind::NaN ? a : b);
        return true;
    }
    // Two NaNs: a quiet one before a signalling one, else the larger
    // significand, the first on a tie of significands.
    const bool qa = (a.Significand() & kQuietBit) != 0, qb = (b.Significand() & kQuietBit) != 0;
    if (qa != qb)
        result = qa ? a : b;
    else
        result = Quiet(b.Significand() > a.Significand() ? b : a);
    return true;
}

Extended Add(Extended a, Extended b, bool negateB)
{
    const Kind ka = Classify(a), kb = Classify(b);
    Extended special;
    if (SpecialOperand(a, b, ka, kb, special))
        return special;
    const bool na = IsNegative(a), nb = IsNegative(b) != negateB;
    if (ka == Kind::Infinite || kb == Kind::Infinite) {
        if (ka == Kind::Infinite && kb == Kind::Infinite && na != nb)
            return kIndefinite;
        return Infinity(ka == Kind::Infinite ? na : nb);
    }
    if (ka == Kind::Zero && kb == Kind::Zero)
        return Zero(na && nb);

    // Both significands 62 places up, the smaller one shifted into place with
    // the bits it loses folded into its last bit: 62 guard bits keep that
    // exact for rounding.
    int ea = LastBitExponent(a), eb = LastBitExponent(b);
    u128 ma = u128(a.Significand()) << 62, mb = u128(b.Significand()) << 62;
    bool nA = na, nB = nb;
    if (ea < eb || (ea == eb && ma < mb)) {
        std::swap(ea, eb);
        std::swap(ma, mb);
        std::swap(nA, nB);
    }
    const int d = ea - eb;
    if (d >= 128)
        mb = mb != 0;
    else if (d > 0)
        mb = (mb >> d) | u128((mb & ((u128(1) << d) - 1)) != 0);
    const u128 m = nA == nB ? ma + mb : ma - mb;
    if (m == 0)
        return Zero(false);
    return RoundToExtended(nA, m, ea - 62);
}

// The encoding's significand and exponent made normal (integer bit set) for
// a finite nonzero value.
void Normalize(Extended x, uint64_t& significand, int& exponent)
{
    const int shift = __builtin_clzll(x.Significand());
    significand = x.Significand() << shift;
    exponent = LastBitExponent(x) - shift;
}

// Compares the magnitudes of two finite values: -1, 0 or 1.
int CompareMagnitudes(Extended a, Extended b, Kind ka, Kind kb)
{
    if (ka == Kind::Zero || kb == Kind::Zero)
        return (ka != Kind::Zero) - (kb != Kind::Zero);
    uint64_t sa, sb;
    int ea, eb;
    Normalize(a, sa, ea);
    Normalize(b, sb, eb);
    if (ea != eb)
        return ea < eb ? -1 : 1;
    return (sa > sb) - (sa < sb);
}

// -1, 0, 1, or 2 when unordered.
int Compare(Extended a, Extended b)
{
    const Kind ka = Classify(a), kb = Classify(b);
    if (ka == Kind::NaN || kb == Kind::NaN || ka == Kind::Invalid || kb == Kind::Invalid)
        return 2;
    const bool na = IsNegative(a) && ka != Kind::Zero, nb = IsNegative(b) && kb != Kind::Zero;
    if (na != nb)
        return na ? -1 : 1;
    int magnitude;
    if (ka == Kind::Infinite || kb == Kind::Infinite)
        magnitude = (ka == Kind::Infinite) - (kb == Kind::Infinite);
    else
        magnitude = CompareMagnitudes(a, b, ka, kb);
    return na ? -magnitude : magnitude;
}

// Loads an IEEE binary value given its bits.
Extended FromBinary(uint64_t bits, Format f)
{
    const int fraction = f.precision - 1;
    const int exponentBits = f.maxExponent == 1023 ? 11 : 8;
    const bool negative = (bits >> (fraction + exponentBits)) != 0;
    const int biased = int(bits >> fraction) & ((1 << exponentBits) - 1);
    const uint64_t payload = bits & ((uint64_t(1) << fraction) - 1);
    const uint16_t sign = negative ? kSign : 0;
    if (biased == (1 << exponentBits) - 1) {
        if (payload == 0)
            return Infinity(negative);
        return Extended::FromBits(sign | kMaxBiased,
                                  kIntegerBit | kQuietBit | payload << (63 - fraction));
    }
    if (biased == 0 && payload == 0)
        return Zero(negative);
    const uint64_t significand = biased == 0 ? payload : payload | uint64_t(1) << fraction;
    const int exponent = std::max(biased, 1) - f.maxExponent - fraction;
    return RoundToExtended(negative, significand, exponent);  // exact
}

// Stores a value in an IEEE binary format given its widths; returns the bits.
uint64_t ToBinary(Extended x, Format f)
{
    const int fraction = f.precision - 1;
    const int exponentBits = f.maxExponent == 1023 ? 11 : 8;
    const bool negative = IsNegative(x);
    const uint64_t sign = uint64_t(negative) << (fraction + exponentBits);
    const uint64_t maxBiased = (uint64_t(1) << exponentBits) - 1;
    switch (Classify(x)) {
    case Kind::Zero:
        return sign;
    case Kind::Infinite:
        return sign | maxBiased << fraction;
    case Kind::NaN:
        return sign | maxBiased << fraction | (x.Significand() & ~kIntegerBit) >> (63 - fraction) |
               uint64_t(1) << (fraction - 1);
    case Kind::Invalid:
        return ToBinary(kIndefinite, f);
    case Kind::Finite:
        break;
    }
    return PackBinary(negative, Round(x.Significand(), LastBitExponent(x), false, f), f);
}

} // namespace

Extended::Extended(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    *this = FromBinary(bits, kFloatFormat);
}

Extended::Extended(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    *this = FromBinary(bits, kDoubleFormat);
}

Extended::operator float() const
{
    const uint32_t bits = uint32_t(ToBinary(*this, kFloatFormat));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Extended::operator double() const
{
    const uint64_t bits = ToBinary(*this, kDoubleFormat);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Extended operator+(Extended a, Extended b) { return Add(a, b, false); }
Extended operator-(Extended a, Extended b) { return Add(a, b, true); }

Extended operator*(Extended a, Extended b)
{
    const Kind ka = Classify(a), kb = Classify(b);
    Extended special;
    if (SpecialOperand(a, b, ka, kb, special))
        return special;
    const bool negative = IsNegative(a) != IsNegative(b);
    if (ka == Kind::Infinite || kb == Kind::Infinite) {
        if (ka == Kind::Zero || kb == Kind::Zero)
            return kIndefinite;
        return Infinity(negative);
    }
    if (ka == Kind::Zero || kb == Kind::Zero)
        return Zero(negative);
    return RoundToExtended(negative, u128(a.Significand()) * b.Significand(),
                           LastBitExponent(a) + LastBitExponent(b));
}

Extended operator/(Extended a, Extended b)
{
    const Kind ka = Classify(a), kb = Classify(b);
    Extended special;
    if (SpecialOperand(a, b, ka, kb, special))
        return special;
    const bool negative = IsNegative(a) != IsNegative(b);
    if (ka == Kind::Infinite)
        return kb == Kind::Infinite ? kIndefinite : Infinity(negative);
    if (kb == Kind::Infinite)
        return Zero(negative);
    if (kb == Kind::Zero)
        return ka == Kind::Zero ? kIndefinite : Infinity(negative);
    if (ka == Kind::Zero)
        return Zero(negative);
    // With both significands normal, a 128-bit quotient in two steps of 64
    // bits holds the 64 result bits and enough below them; the remainder
    // says whether more follow.
    uint64_t sa, sb;
    int ea, eb;
    Normalize(a, sa, ea);
    Normalize(b, sb, eb);
    const u128 first = (u128(sa) << 63) / sb;
    const u128 rest = (u128(sa) << 63) % sb;
    const u128 second = (rest << 64) / sb;
    const bool sticky = (rest << 64) % sb != 0;
    return RoundToExtended(negative, first << 64 | second, ea - eb - 127, sticky);
}

bool operator==(Extended a, Extended b) { return Compare(a, b) == 0; }
bool operator<(Extended a, Extended b) { return Compare(a, b) == -1; }
bool operator<=(Extended a, Extended b)
{
    const int c = Compare(a, b);
    return c == -1 || c == 0;
}

bool IsInf(Extended x) { return Classify(x) == Kind::Infinite; }
bool IsNaN(Extended x)
{
    const Kind k = Classify(x);
    return k == Kind::NaN || k == Kind::Invalid;
}

// ---------------------------------------------------------------------------
// Cosine and sine

namespace {

// The high 128 bits of a 256-bit product.
u128 MulHigh(u128 a, u128 b)
{
    const u128 a0 = uint64_t(a), a1 = a >> 64, b0 = uint64_t(b), b1 = b >> 64;
    const u128 low = a0 * b0, mid1 = a1 * b0, mid2 = a0 * b1;
    const u128 carry = ((low >> 64) + uint64_t(mid1) + uint64_t(mid2)) >> 64;
    return a1 * b1 + (mid1 >> 64) + (mid2 >> 64) + carry;
}

// A 256-bit fixed-point number with 252 fraction bits.
struct Fixed256 {
    u128 hi, lo;
};

// pi, truncated to 252 fraction bits.
constexpr Fixed256 kPi{(u128(0x3243F6A8885A308Dull) << 64) | 0x313198A2E0370734ull,
                       (u128(0x4A4093822299F31Dull) << 64) | 0x0082EFA98EC4E6C8ull};

Fixed256 Half(Fixed256 x) { return {x.hi >> 1, (x.lo >> 1) | (x.hi << 127)}; }

bool Less(Fixed256 a, Fixed256 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

Fixed256 Subtract(Fixed256 a, Fixed256 b)
{
    return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo};
}

// significand * 2^exponent in Fixed256; exponent + 252 must lie in [0, 192].
Fixed256 ToFixed(uint64_t significand, int exponent)
{
    const int shift = exponent + 252;
    if (shift >= 128)
        return {u128(significand) << (shift - 128), 0};
    if (shift > 64)
        return {u128(significand) >> (128 - shift), u128(significand) << shift};
    return {0, u128(significand) << shift};
}

// A positive real r = m * 2^e with m normal (bit 127 set), or zero when m is.
struct Wide {
    u128 m;
    int e;
};

// The 128 leading bits of a Fixed256 value (truncated).
Wide ToWide(Fixed256 x)
{
    if (x.hi != 0) {
        const int shift = 128 - BitLength(x.hi);
        const u128 m = shift == 0 ? x.hi : (x.hi << shift) | (x.lo >> (128 - shift));
        return {m, -124 - shift};
    }
    const int shift = 128 - BitLength(x.lo);
    return {shift == 128 ? 0 : x.lo << shift, -252 - shift};
}

// Sums of the series cos r = sum (-1)^k r^2k / (2k)! and
// sin r / r = sum (-1)^k r^2k / (2k + 1)! for |r| < 1, fixed point with 127
// fraction bits; r2 = r^2 with 128 fraction bits.
u128 CosineSeries(u128 r2, int first)
{
    const u128 one = u128(1) << 127;
    u128 sum = one, term = one;
    for (int k = 1; term != 0; ++k) {
        term = MulHigh(term, r2) / uint64_t((2 * k + first - 1) * (2 * k + first));
        sum = (k & 1) != 0 ? sum - term : sum + term;
    }
    return sum;
}

// cos r and sin r for a reduced argument |r| < 1, as extended values.
void ReducedCosSin(Wide r, bool negative, Extended& cosine, Extended& sine)
{
    const int shift = -(r.e + 128);  // r with 128 fraction bits
    const u128 fixed = shift >= 128 ? 0 : r.m >> shift;
    const u128 r2 = MulHigh(fixed, fixed);
    cosine = RoundToExtended(false, CosineSeries(r2, 0), -127);
    if (r.m == 0)
        sine = Zero(negative);
    else
        sine = RoundToExtended(negative, MulHigh(r.m, CosineSeries(r2, 1)), r.e + 1);
}

// cos x and sin x for |x| < 4: reduced to |r| < 0.9 around 0, pi/2 or pi.
void CosSin(Extended x, Extended& cosine, Extended& sine)
{
    const Kind kind = Classify(x);
    const bool negative = IsNegative(x);
    if (kind == Kind::Zero) {
        cosine = Extended(1);
        sine = x;
        return;
    }
    if (kind != Kind::Finite || !(Extended::FromParts(false, 4, 0) > (negative ? -x : x))) {
        cosine = sine = kIndefinite;
        return;
    }
    uint64_t significand;
    int exponent;
    Normalize(x, significand, exponent);
    const int leading = exponent + 63;
    if (leading < -1 || (leading == -1 && significand < (uint64_t(3) << 62))) {  // |x| < 0.75
        ReducedCosSin({u128(significand) << 64, exponent - 64}, negative, cosine, sine);
        return;
    }
    const Fixed256 a = ToFixed(significand, exponent);
    const bool nearHalfPi = leading <= 0 || (leading == 1 && significand < (uint64_t(9) << 60));  // < 2.25
    const Fixed256 center = nearHalfPi ? Half(kPi) : kPi;
    const bool below = Less(a, center);  // r = center - a > 0
    const Wide r = ToWide(below ? Subtract(center, a) : Subtract(a, center));
    Extended rc, rs;
    ReducedCosSin(r, !below, rc, rs);
    if (nearHalfPi) {  // cos a = sin r, sin a = cos r
        cosine = rs;
        sine = negative ? -rc : rc;
    } else {  // cos a = -cos r, sin a = sin r
        cosine = -rc;
        sine = negative ? -rs : rs;
    }
}

} // namespace

Extended Cos(Extended x)
{
    Extended c, s;
    CosSin(x, c, s);
    return c;
}

Extended Sin(Extended x)
{
    Extended c, s;
    CosSin(x, c, s);
    return s;
}

// ---------------------------------------------------------------------------
// Powers of ten

Extended PowerOfTen(int k)
{
    // 5^k as an integer of 64-bit limbs, least significant first, then
    // 10^k = 5^k * 2^k rounded from its 128 leading bits and a sticky bit.
    std::vector<uint64_t> limbs{1};
    for (int left = k; left > 0;) {
        const int step = std::min(left, 27);  // 5^27 < 2^64
        uint64_t factor = 1;
        for (int i = 0; i < step; ++i)
            factor *= 5;
        uint64_t carry = 0;
        for (uint64_t& limb : limbs) {
            const u128 product = u128(limb) * factor + carry;
            limb = uint64_t(product);
            carry = uint64_t(product >> 64);
        }
        if (carry != 0)
            limbs.push_back(carry);
        left -= step;
    }
    const size_t n = limbs.size();
    u128 top = limbs[n - 1];
    int exponent = k + 64 * int(n - 1);
    bool sticky = false;
    if (n >= 2) {
        top = top << 64 | limbs[n - 2];
        exponent -= 64;
    }
    if (n >= 3) {
        // Shift the third limb's leading bits in under the first two.
        const int room = 128 - BitLength(top);
        if (room > 0) {
            top = top << room | limbs[n - 3] >> (64 - room);
            exponent -= room;
        }
        sticky = (room > 0 ? limbs[n - 3] << room : limbs[n - 3]) != 0;
        for (size_t i = 0; i + 3 < n && !sticky; ++i)
            sticky = limbs[i] != 0;
    }
    return RoundToExtended(false, top, exponent, sticky);
}
