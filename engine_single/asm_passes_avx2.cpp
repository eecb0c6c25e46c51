// The split-radix passes on AVX2 (asm_lane_passes.h): four consecutive
// indices k per step, each stored value evaluated once in double precision,
// and stored only where the margin of its step (avx2::SharedMarginCertifier)
// certifies its float rounding; otherwise the lane runs the x87 step again.
// docs/vector-path.md gives the whole argument.
#include "asm_passes_vector.h"

#include "asm_avx2_lanes.h"

using namespace lane_passes;
using avx2::Lanes;
using avx2::PassLanes;

void MakeAvx2TwiddleTables()
{
    MakeTwiddles<Lanes>(DriverSizes{});
}

void SplitRadixFwdVector(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<PassLanes, Forward, false>(block, count);
}

void SplitRadixInvVector(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<PassLanes, Inverse, false>(block, count);
}

void SplitRadixFwdHalfVector(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<PassLanes, Forward, true>(block, count);
}

void SplitRadixInvHalfVector(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<PassLanes, Inverse, true>(block, count);
}

void Avx2Passes32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                  VectorPathCounts& counts)
{
    PassesOf32<PassLanes>(block, offsets, count, inverse, counts);
}

void Avx2Pass(TAsmComplex* block, int n, bool inverse, bool onX87, VectorPathCounts& counts)
{
    Pass<PassLanes>(block, n, inverse, onX87, counts);
}
