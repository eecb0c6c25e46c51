// The whole transform on AVX2 for N = 16 to 16384: the passes, and the 8-
// and 16-point leaves four at a time, one per lane, with the kernels and the
// plan of asm_lane_kernels.h (asm_avx2_lanes.h).
#include "asm_passes_vector.h"

#include "asm_avx2_lanes.h"

// Four complex values at a time: the same float multiplications as the
// scaling of the other paths, written whole as the leaves read them.
LANE_TARGET void ScaleAvx2(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor)
{
    const __m256 f = _mm256_set1_ps(factor);
    for (int32_t i = 0; i < N; i += 4)
        _mm256_storeu_ps(&to[i].Re, _mm256_mul_ps(_mm256_loadu_ps(&from[i].Re), f));
}

WideRoutines Avx2TransformOf(int n)
{
    // A transform of 16 points is a single leaf: the x87 kernel itself, where
    // a batch of one leaf does not pay.
    if (n == 16 && avx2::Lanes::FewestLanes > 1)
        return {FFT16, IFFT16};
    return lane_kernels::RoutinesOf<avx2::Lanes>(
        n, std::integer_sequence<int, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384>{});
}
