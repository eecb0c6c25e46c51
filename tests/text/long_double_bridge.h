#pragma once
// The conversion tests state reference values as long double literals and
// strtold results. Where long double is the x87 format those are the
// extended values themselves; elsewhere (the software type forced on x86-64,
// or a wider long double) these convert between the two.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "extended_precision.h"
#include "x87_bits.h"

namespace tornel {

#if defined(TORNEL_NATIVE_EXTENDED)

inline long double Ext(long double value) { return value; }
inline long double Ld(long double value) { return value; }

#elif LDBL_MANT_DIG == 64

inline Extended Ext(long double value) { return ExtendedFromX87(value); }
inline long double Ld(Extended value) { return X87FromExtended(value); }

#else

// A wider long double: its value rounded to extended precision (the sum of
// its leading 64 significand bits and the rest, one rounding), and back
// exactly.
inline Extended Ext(long double value)
{
    if (value == 0 || !std::isfinite(value))
        return Extended(static_cast<double>(value));
    if (std::fabs(value) < 0x1p-16000L)  // scaled into the normal range and back: one rounding
        return Ext(value * 0x1p200L) / Extended::FromParts(false, 1, 200);
    int exponent;
    const long double fraction = std::frexp(std::fabs(value), &exponent);
    const long double high = std::floor(std::ldexp(fraction, 64));
    const long double low = std::ldexp(fraction, 64) - high;
    const Extended sum = Extended::FromParts(false, static_cast<uint64_t>(high), exponent - 64) +
                         Extended::FromParts(false, static_cast<uint64_t>(std::ldexp(low, 63)),
                                             exponent - 127);
    return value < 0 ? -sum : sum;
}

inline long double Ld(Extended value)
{
    if (IsNaN(value) || IsInf(value))
        return static_cast<long double>(static_cast<double>(value));
    const int biased = value.SignExponent() & 0x7FFF;
    const long double magnitude = std::ldexp(static_cast<long double>(value.Significand()),
                                             (biased == 0 ? 1 : biased) - Extended::kBias - 63);
    return (value.SignExponent() & 0x8000) != 0 ? -magnitude : magnitude;
}

#endif

} // namespace tornel
