#pragma once
// Arithmetic of the double-precision engine. Every value is a double in
// memory; each formula is evaluated on the x87 unit in extended precision
// (64-bit significand, round to nearest even) from operands loaded exactly,
// and rounded once to double when its result is stored. The primitives below
// are written in x87 assembly so that this evaluation does not depend on how
// the compiler schedules or contracts floating-point code: each is exactly
// load, the operations of its formula, and one rounding store. They rely on
// the x87 control word as the process starts with it: 64-bit precision,
// round to nearest, exceptions masked. Where the build evaluates extended
// precision in software (ExtFloat is Extended), they are the same formulas
// in that type.
//
// A primitive loads all its operands before it stores, so its result may
// replace one of them. The Assign* forms store their result straight into
// the destination, which is how the butterflies write into the caller's data
// without extra copies.
#include "extended_precision.h"
#include "sim_fft.h"

namespace SimX87 {

#if defined(TORNEL_NATIVE_EXTENDED)

// r = a + b
inline void Add(double& r, const double& a, const double& b)
{
    asm("fldl %1\n\tfaddl %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b) : "st");
}

// r = a - b
inline void Sub(double& r, const double& a, const double& b)
{
    asm("fldl %1\n\tfsubl %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b) : "st");
}

// r = a * b
inline void Mul(double& r, const double& a, const double& b)
{
    asm("fldl %1\n\tfmull %2\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b) : "st");
}

// r = (a + b) * c
inline void AddMul(double& r, const double& a, const double& b, const double& c)
{
    asm("fldl %1\n\tfaddl %2\n\tfmull %3\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b), "m"(c) : "st");
}

// r = (a - b) * c
inline void SubMul(double& r, const double& a, const double& b, const double& c)
{
    asm("fldl %1\n\tfsubl %2\n\tfmull %3\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b), "m"(c) : "st");
}

// r = (a + b) + c
inline void AddAdd(double& r, const double& a, const double& b, const double& c)
{
    asm("fldl %1\n\tfaddl %2\n\tfaddl %3\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b), "m"(c) : "st");
}

// r = (a + b) - c
inline void AddSub(double& r, const double& a, const double& b, const double& c)
{
    asm("fldl %1\n\tfaddl %2\n\tfsubl %3\n\tfstpl %0" : "=m"(r) : "m"(a), "m"(b), "m"(c) : "st");
}

// r = a*b - c*d
inline void MulSubMul(double& r, const double& a, const double& b, const double& c, const double& d)
{
    asm("fldl %1\n\tfmull %2\n\tfldl %3\n\tfmull %4\n\tfsubrp %%st, %%st(1)\n\tfstpl %0"
        : "=m"(r)
        : "m"(a), "m"(b), "m"(c), "m"(d)
        : "st", "st(1)");
}

// r = a*b + c*d
inline void MulAddMul(double& r, const double& a, const double& b, const double& c, const double& d)
{
    asm("fldl %1\n\tfmull %2\n\tfldl %3\n\tfmull %4\n\tfaddp %%st, %%st(1)\n\tfstpl %0"
        : "=m"(r)
        : "m"(a), "m"(b), "m"(c), "m"(d)
        : "st", "st(1)");
}

#else

// The same formulas in the software extended type: each operand converted
// exactly, each operation rounded to extended, the result rounded once.
using X = ExtFloat;

inline void Add(double& r, const double& a, const double& b) { r = double(X(a) + X(b)); }
inline void Sub(double& r, const double& a, const double& b) { r = double(X(a) - X(b)); }
inline void Mul(double& r, const double& a, const double& b) { r = double(X(a) * X(b)); }

inline void AddMul(double& r, const double& a, const double& b, const double& c)
{
    r = double((X(a) + X(b)) * X(c));
}

inline void SubMul(double& r, const double& a, const double& b, const double& c)
{
    r = double((X(a) - X(b)) * X(c));
}

inline void AddAdd(double& r, const double& a, const double& b, const double& c)
{
    r = double((X(a) + X(b)) + X(c));
}

inline void AddSub(double& r, const double& a, const double& b, const double& c)
{
    r = double((X(a) + X(b)) - X(c));
}

inline void MulSubMul(double& r, const double& a, const double& b, const double& c, const double& d)
{
    r = double(X(a) * X(b) - X(c) * X(d));
}

inline void MulAddMul(double& r, const double& a, const double& b, const double& c, const double& d)
{
    r = double(X(a) * X(b) + X(c) * X(d));
}

#endif

} // namespace SimX87

// r = a + b, componentwise; r may be a or b.
inline void AssignSum(TSimComplex& r, const TSimComplex& a, const TSimComplex& b)
{
    SimX87::Add(r.Re, a.Re, b.Re);
    SimX87::Add(r.Im, a.Im, b.Im);
}

// r = a - b, componentwise; r may be a or b.
inline void AssignDifference(TSimComplex& r, const TSimComplex& a, const TSimComplex& b)
{
    SimX87::Sub(r.Re, a.Re, b.Re);
    SimX87::Sub(r.Im, a.Im, b.Im);
}

// r = a * b. Each part combines its two products in extended precision before
// its one rounding, so exchanging a and b gives the same bits. The real part
// is stored before the imaginary part is formed: r must not be a or b.
inline void AssignProduct(TSimComplex& r, const TSimComplex& a, const TSimComplex& b)
{
    SimX87::MulSubMul(r.Re, a.Re, b.Re, a.Im, b.Im);
    SimX87::MulAddMul(r.Im, a.Im, b.Re, a.Re, b.Im);
}

// r = s * a, componentwise; r may be a.
inline void AssignScaled(TSimComplex& r, const TSimComplex& a, const double& s)
{
    SimX87::Mul(r.Re, s, a.Re);
    SimX87::Mul(r.Im, s, a.Im);
}

inline TSimComplex SimMakeComplex(double re, double im)
{
    return {re, im};
}

inline TSimComplex SimAdd(const TSimComplex& a, const TSimComplex& b)
{
    TSimComplex r;
    AssignSum(r, a, b);
    return r;
}

inline TSimComplex SimSub(const TSimComplex& a, const TSimComplex& b)
{
    TSimComplex r;
    AssignDifference(r, a, b);
    return r;
}

inline TSimComplex SimMul(const TSimComplex& a, const TSimComplex& b)
{
    TSimComplex r;
    AssignProduct(r, a, b);
    return r;
}

inline TSimComplex SimScale(const TSimComplex& a, double s)
{
    TSimComplex r;
    AssignScaled(r, a, s);
    return r;
}
