#pragma once
// The five operations on TSimComplex that every butterfly and pass is built
// from. Each result component is one expression evaluated in x87 extended
// precision and rounded once to double when the result is formed; this is
// what makes the engine's results reproducible bit for bit.
#include "extended_precision.h"
#include "sim_fft.h"

using TSimExtended = long double;

inline TSimComplex SimMakeComplex(double re, double im)
{
    return {re, im};
}

inline TSimComplex SimAdd(TSimComplex a, TSimComplex b)
{
    return {double(TSimExtended(a.Re) + b.Re), double(TSimExtended(a.Im) + b.Im)};
}

inline TSimComplex SimSub(TSimComplex a, TSimComplex b)
{
    return {double(TSimExtended(a.Re) - b.Re), double(TSimExtended(a.Im) - b.Im)};
}

// Both products of a component are kept in extended precision and combined
// before the single rounding, so SimMul(a, b) and SimMul(b, a) agree bit for bit.
inline TSimComplex SimMul(TSimComplex a, TSimComplex b)
{
    return {double(TSimExtended(a.Re) * b.Re - TSimExtended(a.Im) * b.Im),
            double(TSimExtended(a.Im) * b.Re + TSimExtended(a.Re) * b.Im)};
}

inline TSimComplex SimScale(TSimComplex a, double r)
{
    return {double(TSimExtended(r) * a.Re), double(TSimExtended(r) * a.Im)};
}
