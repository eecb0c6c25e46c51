// The whole transform on AVX2 for N = 32 to 16384: the passes, and the 8-
// and 16-point leaves four at a time, one per lane, with the kernels and the
// plan of asm_lane_kernels.h (asm_avx2_lanes.h).
#include "asm_passes_vector.h"

#include "asm_avx2_lanes.h"

WideRoutines Avx2TransformOf(int n)
{
    return lane_kernels::RoutinesOf<avx2::Lanes>(
        n, std::integer_sequence<int, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384>{});
}
