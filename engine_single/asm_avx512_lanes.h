#pragma once
// The eight lanes of the AVX-512 path for the kernels and passes of
// asm_lane_kernels.h and asm_lane_passes.h: a Value is an interval of
// asm_avx512_intervals.h. Lane j of a pass step holds index k + LaneIndex[j]
// of the eight indices k to k + 7: the order in which eight complex floats
// come out of two halves widened to double and unpacked into real and
// imaginary parts. Unpacking works within 128-bit lanes and costs far less
// than a permutation across the vector; the twiddle tables are kept in the
// same order, and a store undoes the order with unpacking too.
#include <cstdint>

#include "asm_avx512_intervals.h"
#define LANE_TARGET WIDE_TARGET
#include "asm_lane_kernels.h"
#include "asm_lane_passes.h"

namespace wide {

// Transposes eight rows of eight 64-bit elements (complex floats): row j,
// element i goes to row i, element j.
WIDE_TARGET inline void Transpose(__m512i (&rows)[8])
{
    __m512i pairs[8], quads[8];
    for (int j = 0; j < 8; j += 2) {
        pairs[j] = _mm512_unpacklo_epi64(rows[j], rows[j + 1]);
        pairs[j + 1] = _mm512_unpackhi_epi64(rows[j], rows[j + 1]);
    }
    for (int j = 0; j < 8; j += 4) {
        for (int odd = 0; odd < 2; ++odd) {
            quads[j + odd] = _mm512_shuffle_i64x2(pairs[j + odd], pairs[j + odd + 2], 0x88);
            quads[j + odd + 2] = _mm512_shuffle_i64x2(pairs[j + odd], pairs[j + odd + 2], 0xDD);
        }
    }
    // quads[0..3] hold rows 0-3 of columns {0, 4}, {1, 5}, {2, 6}, {3, 7};
    // quads[4..7] rows 4-7 of the same.
    for (int i = 0; i < 4; ++i) {
        rows[i] = _mm512_shuffle_i64x2(quads[i], quads[i + 4], 0x88);
        rows[i + 4] = _mm512_shuffle_i64x2(quads[i], quads[i + 4], 0xDD);
    }
}


struct Lanes {
    using Float = __m256;
    using Double = __m512d;
    using Interleaved = __m512;
    using Value = Interval;
    using Certifier = wide::Certifier;
    using Cx = lane_kernels::Cx<Lanes>;
    static constexpr int Width = 8;
    static constexpr int LaneIndex[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    // (1, 0) leaves every nonzero end as the unit form does, and zeros never
    // certify.
    static constexpr bool UnitLaneOwnForm = false;
    // A batch of eight lanes costs about as much as four leaves on their own
    // (the 16-point kernel of one block, or the x87 8-point kernel).
    static constexpr int FewestLanes = 5;
    // The intervals certify a good part of the real results' values, and
    // their passes measured faster than the x87 ones (see Transform).
    static constexpr bool RealResultsOnX87 = false;
    static constexpr TKernel Single16 = FFT16Wide, SingleInverse16 = IFFT16Wide;
    alignas(64) static inline double Cos[lane_passes::TableEntries];
    alignas(64) static inline double Sin[lane_passes::TableEntries];

    WIDE_TARGET static Double Widen(Float f) { return _mm512_cvtps_pd(f); }
    WIDE_TARGET static Float Add(Float a, Float b) { return _mm256_add_ps(a, b); }
    WIDE_TARGET static Float Subtract(Float a, Float b) { return _mm256_sub_ps(a, b); }
    WIDE_TARGET static Double Broadcast(float x) { return _mm512_set1_pd(x); }
    WIDE_TARGET static Value Exact(Double x) { return wide::Exact(x); }
    WIDE_TARGET static Value Product(Double a, Double b) { return wide::Product(a, b); }
    WIDE_TARGET static Double LoadTwiddles(const double* p) { return _mm512_load_pd(p); }

    // Intervals need nothing from a step's inputs to certify its values.
    template <bool unitLane>
    WIDE_TARGET static Certifier StepCertifier(const lane_passes::Quarters<Lanes>&)
    {
        return {};
    }

    // Lane 0 from special, the other lanes from general.
    WIDE_TARGET static Interval FirstLaneFrom(Interval special, Interval general)
    {
        return {_mm512_mask_blend_pd(1, general.lo, special.lo),
                _mm512_mask_blend_pd(1, general.hi, special.hi)};
    }

    WIDE_TARGET static Interleaved LoadInterleaved(const TAsmComplex* p) { return _mm512_loadu_ps(&p->Re); }
    WIDE_TARGET static void StoreInterleaved(TAsmComplex* p, Interleaved v) { _mm512_storeu_ps(&p->Re, v); }
    WIDE_TARGET static Interleaved AddInterleaved(Interleaved a, Interleaved b) { return _mm512_add_ps(a, b); }

    // Eight complex values in lane order, as doubles (exactly).
    WIDE_TARGET static lane_passes::LaneParts<Lanes> LoadLanes(const TAsmComplex* p)
    {
        const __m512d first = _mm512_cvtps_pd(_mm256_loadu_ps(&p[0].Re));
        const __m512d second = _mm512_cvtps_pd(_mm256_loadu_ps(&p[4].Re));
        return {_mm512_unpacklo_pd(first, second), _mm512_unpackhi_pd(first, second)};
    }

    // Float parts in lane order, stored as eight consecutive complex values.
    WIDE_TARGET static void StoreLanes(TAsmComplex* p, __m256 re, __m256 im)
    {
        const __m256d pairs04 = _mm256_castps_pd(_mm256_unpacklo_ps(re, im));
        const __m256d pairs15 = _mm256_castps_pd(_mm256_unpackhi_ps(re, im));
        _mm256_storeu_pd(reinterpret_cast<double*>(p), _mm256_unpacklo_pd(pairs04, pairs15));
        _mm256_storeu_pd(reinterpret_cast<double*>(p + 4), _mm256_unpackhi_pd(pairs04, pairs15));
    }

    // Positions 8 b to 8 b + 7 of the eight leaves at the offsets, one lane each.
    WIDE_TARGET static void LoadColumns(const TAsmComplex* block, const int32_t* offsets, int b, Cx* x)
    {
        __m512i rows[8];
        for (int j = 0; j < 8; ++j)
            rows[j] = _mm512_loadu_si512(block + offsets[j] + 8 * b);
        Transpose(rows);
        for (int i = 0; i < 8; ++i) {
            const Parts parts = Deinterleave(_mm512_castsi512_ps(rows[i]));
            x[i] = {{parts.reFloat, parts.re}, {parts.imFloat, parts.im}};
        }
    }

    // The same positions back, for the leaves whose lane is set in lanes.
    WIDE_TARGET static void StoreColumns(TAsmComplex* block, const int32_t* offsets, int b, int lanes,
                                         const Cx* x)
    {
        __m512i rows[8];
        for (int i = 0; i < 8; ++i)
            rows[i] = _mm512_castps_si512(Interleave(x[i].re.f, x[i].im.f));
        Transpose(rows);
        for (int j = 0; j < 8; ++j)
            if (lanes & (1 << j))
                _mm512_storeu_si512(block + offsets[j] + 8 * b, rows[j]);
    }

    static void Pass(TAsmComplex* block, int n, bool inverse, bool onX87, VectorPathCounts& counts)
    {
        WidePass(block, n, inverse, onX87, counts);
    }
    static void Passes32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                         VectorPathCounts& counts)
    {
        WidePasses32(block, offsets, count, inverse, counts);
    }
};

} // namespace wide
