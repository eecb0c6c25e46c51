// The split-radix passes on AVX-512 (asm_lane_passes.h): eight consecutive
// indices k per step, each stored value evaluated as an interval that holds
// the x87 result (see asm_avx512_intervals.h). When both ends round to the
// same finite nonzero float, the x87 result rounds to it as well, float
// rounding being monotonic; otherwise the lane runs the x87 step again.
//
// Exact results (sums of floats, the unit twiddle) give lo = hi and certify
// even on a float midpoint; the width of an inexact result is the error
// double precision actually made there, not a bound for the worst case.
// docs/vector-path.md gives the whole argument.
#include "asm_passes_vector.h"

#include "asm_avx512_lanes.h"

using namespace lane_passes;
using wide::Lanes;

void MakeWideTwiddleTables()
{
    MakeTwiddles<Lanes>(DriverSizes{});
}

void SplitRadixFwdWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Lanes, Forward, false>(block, count);
}

void SplitRadixInvWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Lanes, Inverse, false>(block, count);
}

void SplitRadixFwdHalfWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Lanes, Forward, true>(block, count);
}

void SplitRadixInvHalfWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Lanes, Inverse, true>(block, count);
}

void WidePasses32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                  VectorPathCounts& counts)
{
    PassesOf32<Lanes>(block, offsets, count, inverse, counts);
}

void WidePass(TAsmComplex* block, int n, bool inverse, bool onX87, VectorPathCounts& counts)
{
    Pass<Lanes>(block, n, inverse, onX87, counts);
}
