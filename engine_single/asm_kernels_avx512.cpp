// The whole transform on AVX-512 for N = 64 to 16384: the passes, and the
// 8- and 16-point leaves eight at a time, one per lane, with the kernels and
// the plan of asm_lane_kernels.h on intervals (asm_avx512_intervals.h).
#include "asm_passes_vector.h"

#include "asm_avx512_lanes.h"

namespace {

// Eight complex values at a time: the same float multiplications as the
// scaling of the other paths.
WIDE_TARGET void ScaleVectors(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor)
{
    const __m512 f = _mm512_set1_ps(factor);
    for (int32_t i = 0; i < N; i += 8)
        _mm512_storeu_ps(&to[i].Re, _mm512_mul_ps(_mm512_loadu_ps(&from[i].Re), f));
}

} // namespace

void ScaleWide(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor)
{
    ScaleVectors(from, to, N, factor);
}

WideRoutines WideTransformOf(int n)
{
    return lane_kernels::RoutinesOf<wide::Lanes>(
        n, std::integer_sequence<int, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384>{});
}
