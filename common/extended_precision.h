#pragma once
// ExtFloat: the type in which the program evaluates what is defined in x87
// extended precision (64-bit significand, round to nearest even). It is long
// double where that is the x87 format, and the software Extended elsewhere
// or when the build defines TORNEL_SOFT_EXTENDED. Both give the same bits;
// the Ext* functions below are the operations that differ in spelling.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "extended.h"
#include "x87_bits.h"

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && !defined(TORNEL_SOFT_EXTENDED)
#define TORNEL_NATIVE_EXTENDED 1

using ExtFloat = long double;

inline bool ExtIsInf(long double x) { return std::isinf(x); }
inline long double ExtCos(long double x) { return cosl(x); }
inline long double ExtSin(long double x) { return sinl(x); }

inline long double ExtFromExtended(Extended x) { return X87FromExtended(x); }

// ±significand * 2^exponent, exact (the value must be an extended one).
constexpr long double ExtFromParts(bool negative, uint64_t significand, int exponent)
{
    long double value = static_cast<long double>(significand);
    for (; exponent > 0; --exponent)
        value *= 2;
    for (; exponent < 0; ++exponent)
        value /= 2;
    return negative ? -value : value;
}

#else

using ExtFloat = Extended;

inline bool ExtIsInf(Extended x) { return IsInf(x); }
inline Extended ExtCos(Extended x) { return Cos(x); }
inline Extended ExtSin(Extended x) { return Sin(x); }
inline Extended ExtFromExtended(Extended x) { return x; }

constexpr Extended ExtFromParts(bool negative, uint64_t significand, int exponent)
{
    return Extended::FromParts(negative, significand, exponent);
}

#endif

// The extended value nearest to 2 pi.
inline constexpr ExtFloat kExtTwoPi = ExtFromParts(false, 0xC90FDAA22168C235ull, -61);
