// The "%1.8f" number format of the sample text:
//
// 1. Zero, positive or negative, is written "0.00000000".
// 2. Otherwise the magnitude is rounded to 18 significant decimal digits
//    (ties to even, on the exact binary value); e is the number of digits
//    before the decimal point in that form.
// 3. If e + 8 < 18, the 18-digit form is rounded to eight decimals with
//    halves away from zero (a carry may add a digit); a result of zero is
//    written "0.00000000" without a sign.
// 4. If e > 18, scientific form: [-]d[.ddd]E<e-1>, trailing zeros removed.
// 5. Otherwise fixed form with exactly eight decimals, filled with zeros.
//
// Everything is done in exact integer arithmetic: a double is m * 2^q; for
// magnitudes from just below 5e-9 up to 10^18 the 18-digit form is
// round_half_even(m * 5^k * 2^(q+k)) with k = 17 - E (E the decimal exponent)
// and fits in 128 bits; larger magnitudes (always integers) take a slow exact
// path over their full decimal expansion.
#include <cstdint>
#include <cstring>

#include "sample_text.h"
#include "sse2.h"

namespace tornel {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kPow10[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// The doubles nearest 10^-9 .. 10^19 (exact from 10^0 on).
constexpr double kPow10Double[29] = {
    1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
};

constexpr uint64_t k1e17 = kPow10[17];
constexpr uint64_t k1e18 = kPow10[18];

struct Pow5Table {
    uint64_t value[27];
    constexpr Pow5Table() : value()
    {
        uint64_t p = 1;
        for (int k = 0; k < 27; ++k) {
            value[k] = p;
            p *= 5;
        }
    }
};
constexpr Pow5Table kPow5;

// Exact floor(x / 10^c) for x < 2^61 and 1 <= c <= 18 by a multiplication:
// R = ceil(2^(64+s) / 10^c) with 2^s <= 10^c gives an error below
// x / 2^(64+s) < 1 / 10^c, too small to change the floor.
struct Reciprocals {
    uint64_t factor[19];
    int shift[19];
    constexpr Reciprocals() : factor(), shift()
    {
        for (int c = 1; c <= 18; ++c) {
            const u128 d = kPow10[c];
            int s = 0;
            while ((u128(1) << (s + 1)) <= d)
                ++s;
            const u128 numerator = u128(1) << (64 + s);
            factor[c] = static_cast<uint64_t>((numerator + d - 1) / d);
            shift[c] = s;
        }
    }
};
constexpr Reciprocals kReciprocals;

inline uint64_t DivPow10(uint64_t x, int c)
{
    return static_cast<uint64_t>((static_cast<u128>(x) * kReciprocals.factor[c]) >> 64) >>
           kReciprocals.shift[c];
}

// Decimal digits of v (1 for 0), for v <= 10^10.
inline unsigned DigitCount(uint64_t v)
{
    unsigned n = 1;
    for (int k = 1; k <= 10; ++k)
        n += v >= kPow10[k];
    return n;
}

struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

inline void Put2(char* out, unsigned value)
{
    std::memcpy(out, kDigitPairs.text + 2 * value, 2);
}

// Writes exactly eight digits of value (< 10^8).
inline void Put8(char* out, uint32_t value)
{
    const uint32_t high = value / 10000;
    const uint32_t low = value % 10000;
    Put2(out, high / 100);
    Put2(out + 2, high % 100);
    Put2(out + 4, low / 100);
    Put2(out + 6, low % 100);
}

// Writes value in decimal without leading zeros; returns the length.
inline size_t PutUnsigned(char* out, uint64_t value)
{
    char digits[20];
    char* p = digits + 20;
    while (value >= 100) {
        p -= 2;
        Put2(p, static_cast<unsigned>(value % 100));
        value /= 100;
    }
    if (value >= 10) {
        p -= 2;
        Put2(p, static_cast<unsigned>(value));
    } else {
        *--p = static_cast<char>('0' + value);
    }
    const size_t length = static_cast<size_t>(digits + 20 - p);
    std::memcpy(out, p, length);
    return length;
}

size_t PutZero(char* out)
{
    std::memcpy(out, "0.00000000", 11);
    return 10;
}

// Writes the value whose 18-digit form is digits (10^17 <= digits < 10^18)
// times 10^(exponent - 17), with its sign.
size_t Emit(bool negative, uint64_t digits, int exponent, char* out)
{
    const int e = exponent + 1;  // digits before the decimal point
    char* p = out;
    if (e + 8 < 18) {
        // Round the 18-digit form to eight decimals, halves away from zero:
        // units of 10^-8, at most 10^17.
        const int cut = 10 - e;  // digits of the 18 below the eighth decimal
        if (cut > 18)
            return PutZero(out);
        const uint64_t units = DivPow10(digits + 5 * kPow10[cut - 1], cut);
        if (units == 0)
            return PutZero(out);
        const uint64_t integerPart = units / 100000000u;  // at most 10^9
        const uint32_t decimals = static_cast<uint32_t>(units % 100000000u);
        // All ten integer digits into a scratch, then fixed-size copies, so
        // that the branches do not depend on the number's length or sign.
        char scratch[32];
        Put2(scratch, static_cast<unsigned>(integerPart / 100000000u));
        Put8(scratch + 2, static_cast<uint32_t>(integerPart % 100000000u));
        const unsigned n = DigitCount(integerPart);
        *p = '-';
        p += negative;
        std::memcpy(p, scratch + 10 - n, 16);
        p += n;
        *p++ = '.';
        Put8(p, decimals);
        p += 8;
        *p = 0;
        return static_cast<size_t>(p - out);
    }
    if (e > 18) {
        if (negative)
            *p++ = '-';
        uint64_t d = digits;
        int count = 18;
        while (d % 10 == 0) {
            d /= 10;
            --count;
        }
        char all[20];
        PutUnsigned(all, d);
        *p++ = all[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, all + 1, static_cast<size_t>(count - 1));
            p += count - 1;
        }
        *p++ = 'E';
        p += PutUnsigned(p, static_cast<uint64_t>(e - 1));
        *p = 0;
        return static_cast<size_t>(p - out);
    }
    // 10 to 18 integer digits: the 18 digits hold at most eight decimals.
    const int fraction = 18 - e;
    const uint64_t integerPart = digits / kPow10[fraction];
    const uint32_t decimals =
        static_cast<uint32_t>((digits % kPow10[fraction]) * kPow10[8 - fraction]);
    if (negative)
        *p++ = '-';
    p += PutUnsigned(p, integerPart);
    *p++ = '.';
    Put8(p, decimals);
    p += 8;
    *p = 0;
    return static_cast<size_t>(p - out);
}

// The eight digits of high and of low (each < 10^8) as ASCII, in that
// order, in one register: the four four-digit groups are split into pairs,
// then the pairs into tens and ones, all lanes at once.
inline __m128i SixteenDigits(uint32_t high, uint32_t low)
{
    // Lanes of 32 bits: the four-digit groups (< 10^4) in order.
    const __m128i fours = _mm_set_epi32(static_cast<int>(low % 10000), static_cast<int>(low / 10000),
                                        static_cast<int>(high % 10000), static_cast<int>(high / 10000));
    // Lanes of 16 bits: each group / 100 and % 100 (group * 5243 >> 19 is
    // group / 100 below 10^4).
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
    const __m128i rest = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rest, 16));
    // Lanes of 8 bits: tens and ones (pair * 6554 >> 16 is pair / 10 below 100).
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    return _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
}

// Writes the sign, the integer part and the eight decimals of units / 10^8.
size_t PutUnits(bool negative, uint64_t units, char* out)
{
    if (units == 0)
        return PutZero(out);
    const uint64_t integerPart = units / 100000000u;
    const uint32_t decimalPart = static_cast<uint32_t>(units % 100000000u);
    char* p = out;
    *p = '-';
    p += negative;
    const bool fits = integerPart < 100000000u;
    const __m128i all = SixteenDigits(fits ? static_cast<uint32_t>(integerPart) : 0, decimalPart);
    const uint64_t decimals = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(all, all)));
    if (fits) {
        const uint64_t digits = static_cast<uint64_t>(_mm_cvtsi128_si64(all));
        // The leading zero digits of the eight, all but the last.
        const unsigned zeros =
            integerPart == 0 ? 7 : static_cast<unsigned>(__builtin_ctzll(digits - 0x3030303030303030ull)) / 8;
        const uint64_t shown = digits >> (8 * zeros);
        std::memcpy(p, &shown, 8);
        p += 8 - zeros;
    } else {
        p += PutUnsigned(p, integerPart);
    }
    *p++ = '.';
    std::memcpy(p, &decimals, 8);
    p += 8;
    *p = 0;
    return static_cast<size_t>(p - out);
}

// Magnitudes below 10^9, the common case: X = |value| * 10^8 = m * 5^8 *
// 2^(q+8) is held exactly as a 128-bit fixed-point number, and the eight
// decimals are X rounded half away from zero. The 18-digit rounding that
// comes first rounds X to 10 - e decimals (e integer digits, at most 9), so
// it changes the outcome only when X lies less than half a unit of that
// place below a half; those few values return 0 for the general path.
size_t FormatBelow1e9(bool negative, uint64_t m, int q, char* out)
{
    const u128 scaled = static_cast<u128>(m) * 390625u;  // 5^8
    const int shift = q + 8;
    uint64_t units;
    if (shift >= 0) {
        units = static_cast<uint64_t>(scaled << shift);
    } else {
        const int s = -shift;  // at most 72 for magnitudes from 4.9e-9 on
        units = static_cast<uint64_t>(scaled >> s);
        const u128 rest = scaled & ((u128(1) << s) - 1);
        const u128 half = u128(1) << (s - 1);
        if (rest >= half) {
            ++units;
        } else {
            const unsigned e = DigitCount(units / 100000000u);
            // Undecided when half - rest <= 0.5 * 10^(e - 10), in units of 2^-s.
            if ((half - rest) * (2 * kPow10[10 - e]) <= (u128(1) << s))
                return 0;
        }
    }
    return PutUnits(negative, units, out);
}

// A small unsigned big integer, base 10^9 limbs, least significant first,
// enough for every finite double (about 309 decimal digits).
struct BigDecimal {
    uint32_t limb[40];
    int count = 0;

    void MultiplyAdd(uint32_t factor)
    {
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            const uint64_t t = static_cast<uint64_t>(limb[i]) * factor + carry;
            limb[i] = static_cast<uint32_t>(t % 1000000000u);
            carry = t / 1000000000u;
        }
        while (carry != 0) {
            limb[count++] = static_cast<uint32_t>(carry % 1000000000u);
            carry /= 1000000000u;
        }
    }

    // The decimal digits, most significant first; returns their number.
    int Digits(char* out) const
    {
        char* p = out;
        char chunk[10];
        int n = 0;
        for (int i = count - 1; i >= 0; --i) {
            if (i == count - 1) {
                n = static_cast<int>(PutUnsigned(chunk, limb[i]));
            } else {
                uint32_t v = limb[i];
                for (int j = 8; j >= 0; --j) {
                    chunk[j] = static_cast<char>('0' + v % 10);
                    v /= 10;
                }
                n = 9;
            }
            std::memcpy(p, chunk, static_cast<size_t>(n));
            p += n;
        }
        return static_cast<int>(p - out);
    }
};

// Magnitudes of 10^18 and more: m * 2^q with q > 0 is an integer; its full
// decimal expansion gives the exact 18-digit rounding.
size_t FormatLarge(bool negative, uint64_t m, int q, char* out)
{
    BigDecimal big;
    big.limb[0] = static_cast<uint32_t>(m % 1000000000u);
    big.limb[1] = static_cast<uint32_t>((m / 1000000000u) % 1000000000u);
    big.limb[2] = static_cast<uint32_t>(m / 1000000000000000000ull);
    big.count = big.limb[2] ? 3 : big.limb[1] ? 2 : 1;
    while (q > 0) {
        const int step = q < 29 ? q : 29;
        big.MultiplyAdd(1u << step);
        q -= step;
    }
    char digits[400];
    const int n = big.Digits(digits);
    uint64_t d = 0;
    for (int i = 0; i < 18; ++i)
        d = d * 10 + static_cast<uint64_t>(digits[i] - '0');
    int exponent = n - 1;
    // The rest after the 18th digit decides: above half up, below down, a
    // tie to even.
    bool up = false;
    if (n > 18) {
        if (digits[18] > '5') {
            up = true;
        } else if (digits[18] == '5') {
            bool beyond = false;
            for (int i = 19; i < n; ++i)
                if (digits[i] != '0') {
                    beyond = true;
                    break;
                }
            up = beyond || (d & 1) != 0;
        }
    }
    if (up && ++d == k1e18) {
        d = k1e17;
        ++exponent;
    }
    return Emit(negative, d, exponent, out);
}

} // namespace

size_t FormatFixed8(double value, char* out)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);

    if (biased == 0x7ff) {
        // Not reachable from the run (overflow raises an error first).
        const char* text = fraction != 0 ? "NAN" : negative ? "-INF" : "INF";
        const size_t length = std::strlen(text);
        std::memcpy(out, text, length + 1);
        return length;
    }

    const double magnitude = negative ? -value : value;
    // Below 4.9e-9 the 18-digit form is below 5e-9 and the eight-decimal
    // rounding gives zero (zero and the subnormals included).
    if (magnitude < 4.9e-9)
        return PutZero(out);

    const uint64_t m = fraction | (uint64_t(1) << 52);
    const int q = biased - 1075;  // magnitude = m * 2^q (normal here)
    if (magnitude >= 1e18)
        return FormatLarge(negative, m, q, out);
    if (magnitude < 1e9) {
        const size_t length = FormatBelow1e9(negative, m, q, out);
        if (length != 0)
            return length;
    }

    // magnitude is in [2^b, 2^(b+1)): its decimal exponent E is
    // floor(b * log10(2)) or one more; a comparison with the double nearest
    // 10^(E+1) nearly always decides, the exact check below settles the rest.
    const int b = q + 52;
    int exponent = (b * 78913) >> 18;  // -9 .. 17
    exponent += magnitude >= kPow10Double[exponent + 1 + 9];
    for (;;) {
        const int k = 17 - exponent;  // 0..26
        const u128 scaled = static_cast<u128>(m) * kPow5.value[k];
        const int shift = q + k;
        // A shift to the left leaves an integer (magnitudes of 2^53 and more,
        // below 10^19); to the right it drops bits that round the 18 digits.
        const u128 whole = shift >= 0 ? scaled << shift : scaled >> -shift;
        if (whole >= k1e18) {
            ++exponent;
            continue;
        }
        if (whole < k1e17) {
            --exponent;
            continue;
        }
        uint64_t digits = static_cast<uint64_t>(whole);
        if (shift < 0) {
            // Ties to even at the 18th digit.
            const int r = -shift;
            const u128 rest = scaled & ((u128(1) << r) - 1);
            const u128 half = u128(1) << (r - 1);
            digits += static_cast<uint64_t>((rest > half) | ((rest == half) & (digits & 1)));
            if (digits == k1e18) {
                digits = k1e17;
                ++exponent;
            }
        }
        return Emit(negative, digits, exponent, out);
    }
}

size_t FormattedLengthBound(double magnitude)
{
    if (!(magnitude < 1e17))
        return kMaxFormattedLength;
    // Fixed form: the sign, the integer digits, the point and eight
    // decimals. The two roundings add less than one to the magnitude.
    const uint64_t ceiling = static_cast<uint64_t>(magnitude) + 1;
    size_t digits = 1;
    while (digits < 18 && ceiling >= kPow10[digits])
        ++digits;
    return 1 + digits + 9;
}

size_t FormatFixed8(float value, char* out)
{
    // For a float the 18-digit rounding never matters below 10^9: X = |value|
    // * 10^8 = m * 5^8 * 2^(q+8) is a multiple of 2^(q+8), more than
    // |value| * 2^-16, while that rounding moves X by at most half a unit of
    // 10^(e-10), less than |value| * 10^-9: it never carries X across a half.
    const float magnitude = value < 0 ? -value : value;
    if (!(magnitude >= 0x1p-27f && magnitude < 1e9f))
        return FormatFixed8(static_cast<double>(value), out);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
    const int shift = static_cast<int>((bits >> 23) & 0xFF) - 150 + 8;  // q + 8: -42 .. 14
    const uint64_t scaled = m * 390625u;                                 // below 2^43
    // X rounded half up to an integer, scaled << shift or (scaled + half)
    // >> -shift, in one expression without a branch (the sign of shift
    // changes at 2^15, amid the magnitudes a transform writes): below 2^58
    // before the shift right by 0 .. 56, whose half is zero or falls on zero
    // bits when shift >= 0.
    const int right = 14 - shift;
    const uint64_t units = ((scaled << 14) + ((uint64_t(1) << right) >> 1)) >> right;
    return PutUnits((bits >> 31) != 0, units, out);
}

} // namespace tornel
