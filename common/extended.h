#pragma once
// Extended: the x87 80-bit extended format in software, for processors whose
// long double is something else. A 64-bit significand with an explicit
// integer bit, a 15-bit exponent (bias 16383), signed zeros, subnormals and
// infinities; every operation rounds once, to nearest, ties to even, exactly
// as the x87 unit does at 64-bit precision. An operation whose result leaves
// the range gives an infinity, as on the x87 unit with its exceptions masked;
// callers detect overflow by comparison or with IsInf. NaNs follow the x87
// rules (an invalid operation gives the negative "indefinite" NaN; a NaN
// operand is passed on quieted, the larger significand of two).
#include <cstdint>
#include <type_traits>

class Extended {
public:
    constexpr Extended() = default;  // +0

    // Exact: every float, double and 64-bit integer is an extended value.
    Extended(float value);
    Extended(double value);
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    constexpr Extended(I value)
        : Extended(FromParts(value < 0, value < 0 ? 0 - uint64_t(value) : uint64_t(value), 0))
    {
    }

    // ±significand * 2^exponent, which must be an extended value in the
    // normal range (or zero).
    static constexpr Extended FromParts(bool negative, uint64_t significand, int exponent)
    {
        const uint16_t sign = negative ? 0x8000 : 0;
        if (significand == 0)
            return FromBits(sign, 0);
        const int shift = __builtin_clzll(significand);
        return FromBits(uint16_t(sign | (exponent - shift + 63 + kBias)), significand << shift);
    }

    // The encoding: sign and biased exponent in the upper 16 bits, the
    // significand with its integer bit in the lower 64.
    static constexpr Extended FromBits(uint16_t signExponent, uint64_t significand)
    {
        Extended x;
        x.signExponent_ = signExponent;
        x.significand_ = significand;
        return x;
    }
    constexpr uint16_t SignExponent() const { return signExponent_; }
    constexpr uint64_t Significand() const { return significand_; }

    // Rounded to nearest, ties to even; out of range gives an infinity.
    explicit operator float() const;
    explicit operator double() const;

    constexpr Extended operator-() const { return FromBits(signExponent_ ^ 0x8000, significand_); }
    friend Extended operator+(Extended a, Extended b);
    friend Extended operator-(Extended a, Extended b);
    friend Extended operator*(Extended a, Extended b);
    friend Extended operator/(Extended a, Extended b);

    // IEEE comparisons: a NaN is unordered, +0 equals -0.
    friend bool operator==(Extended a, Extended b);
    friend bool operator!=(Extended a, Extended b) { return !(a == b); }
    friend bool operator<(Extended a, Extended b);
    friend bool operator>(Extended a, Extended b) { return b < a; }
    friend bool operator<=(Extended a, Extended b);
    friend bool operator>=(Extended a, Extended b) { return b <= a; }

    static constexpr int kBias = 16383;

private:
    uint64_t significand_ = 0;
    uint16_t signExponent_ = 0;
};

bool IsInf(Extended x);
bool IsNaN(Extended x);

// The cosine and sine of an angle of magnitude below 4, correctly rounded
// to extended precision (a NaN beyond). The program's angles lie in (0, pi].
Extended Cos(Extended x);
Extended Sin(Extended x);

// 10^k correctly rounded to extended precision, 0 <= k <= 4932.
Extended PowerOfTen(int k);
