#pragma once
// Where long double is the x87 format: the same value as an Extended and
// back, by copying the encoding (the first ten bytes of a long double).
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "extended.h"

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define TORNEL_X87_LONG_DOUBLE 1

inline long double X87FromExtended(Extended x)
{
    long double value = 0;
    const uint64_t significand = x.Significand();
    const uint16_t signExponent = x.SignExponent();
    std::memcpy(&value, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<char*>(&value) + sizeof significand, &signExponent,
                sizeof signExponent);
    return value;
}

inline Extended ExtendedFromX87(long double value)
{
    uint64_t significand;
    uint16_t signExponent;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + sizeof significand,
                sizeof signExponent);
    return Extended::FromBits(signExponent, significand);
}

// Whether value holds exactly the encoding of x.
inline bool SameEncoding(Extended x, long double value)
{
    const Extended y = ExtendedFromX87(value);
    return x.Significand() == y.Significand() && x.SignExponent() == y.SignExponent();
}

#endif
