// The 16-point kernels on AVX-512 for one block: a transform of 16 points,
// the 16-point parts of 32, and the few 16-point leaves of larger transforms
// that do not fill a batch of eight. The x87 kernel's values of one stage are
// spread over the eight lanes, each an interval that holds the x87 value
// (asm_avx512_intervals.h), in the x87 kernel's grouping, and rounded to
// float wherever the x87 kernel rounds. Permutations move the values of one
// stage to the lanes where the next one combines them. A kernel that cannot
// certify every value it rounds stores nothing and runs the x87 kernel.
#include "asm_passes_vector.h"

#include "asm_avx512_intervals.h"
#include "asm_kernels.h"
#include "asm_path.h"
#include "asm_split_steps.h"

using namespace wide;
using split_step::CosPi8;
using split_step::SinPi8;
using split_step::SqrtHalf;

namespace {

struct CxInterval {
    Interval re;
    Interval im;
};

WIDE_TARGET inline __m512i Lanes(int l0, int l1, int l2, int l3, int l4, int l5, int l6, int l7)
{
    return _mm512_setr_epi64(l0, l1, l2, l3, l4, l5, l6, l7);
}

// Lane i takes lane index[i] of a, or with index[i] >= 8 lane index[i] - 8
// of b.
WIDE_TARGET inline Interval Pick(const Interval& a, __m512i index)
{
    return {_mm512_permutexvar_pd(index, a.lo), _mm512_permutexvar_pd(index, a.hi)};
}

WIDE_TARGET inline Interval Pick(const Interval& a, __m512i index, const Interval& b)
{
    return {_mm512_permutex2var_pd(a.lo, index, b.lo), _mm512_permutex2var_pd(a.hi, index, b.hi)};
}

// b in the lanes set in lanes, a in the others.
WIDE_TARGET inline Interval Blend(__mmask8 lanes, const Interval& a, const Interval& b)
{
    return {_mm512_mask_blend_pd(lanes, a.lo, b.lo), _mm512_mask_blend_pd(lanes, a.hi, b.hi)};
}

// a - b in the lanes set in subtract, a + b in the others: a plus b negated
// in those lanes, [-b.hi, -b.lo], which gives the same real values.
WIDE_TARGET inline Interval AddOrSubtract(const Interval& a, const Interval& b, __mmask8 subtract)
{
    const __m512d sign = _mm512_set1_pd(-0.0);
    return a + Interval{_mm512_mask_xor_pd(b.lo, subtract, b.hi, sign),
                        _mm512_mask_xor_pd(b.hi, subtract, b.lo, sign)};
}

// From d and e at the lanes of dLanes and eLanes, z1 = d + i e =
// (d.re - e.im, d.im + e.re) in the lanes set in z1Lanes and z3 = d - i e =
// (d.re + e.im, d.im - e.re) in the others: the odd values of a split step
// and the last two outputs of a four-point transform.
WIDE_TARGET inline CxInterval OddForms(const CxInterval& v, __m512i dLanes, __m512i eLanes,
                                       __mmask8 z1Lanes)
{
    return {AddOrSubtract(Pick(v.re, dLanes), Pick(v.im, eLanes), z1Lanes),
            AddOrSubtract(Pick(v.im, dLanes), Pick(v.re, eLanes), static_cast<__mmask8>(~z1Lanes))};
}

// z times w where rotate is set (Twiddle::Rotate, c re - s im, s re + c im),
// times its conjugate elsewhere (RotateBack, c re + s im, c im - s re).
WIDE_TARGET inline CxInterval Rotated(const CxInterval& z, __m512d c, __m512d s, __mmask8 rotate)
{
    return {AddOrSubtract(c * z.re, s * z.im, rotate),
            AddOrSubtract(c * z.im, s * z.re, static_cast<__mmask8>(~rotate))};
}

// The same for w = SqrtHalf (1 + i) in its own form: r (re - im),
// r (re + im) where rotate is set, r (re + im), r (im - re) elsewhere.
WIDE_TARGET inline CxInterval RotatedBySqrtHalf(const CxInterval& z, __mmask8 rotate)
{
    const __m512d r = _mm512_set1_pd(SqrtHalf);
    return {r * AddOrSubtract(z.re, z.im, rotate),
            r * AddOrSubtract(z.im, z.re, static_cast<__mmask8>(~rotate))};
}

// Floats of eight lanes as exact intervals.
WIDE_TARGET inline Interval Widened(__m256 f) { return Exact(_mm512_cvtps_pd(f)); }

struct Floats {
    __m256 re;
    __m256 im;
};

// Sixteen complex values, eight in each vector, parts interleaved as in
// memory.
struct Block16 {
    __m512 low;
    __m512 high;
};

WIDE_TARGET inline Block16 Load16(const TAsmComplex* p)
{
    return {_mm512_loadu_ps(&p[0].Re), _mm512_loadu_ps(&p[8].Re)};
}

WIDE_TARGET inline void Store16(TAsmComplex* p, const Block16& b)
{
    _mm512_storeu_ps(&p[0].Re, b.low);
    _mm512_storeu_ps(&p[8].Re, b.high);
}

// Element i of the result is element index[i] of b.
WIDE_TARGET inline Block16 Permuted(const Block16& b, const uint16_t* index)
{
    const __m512i low = _mm512_castps_si512(b.low), high = _mm512_castps_si512(b.high);
    const __m512i first = _mm512_cvtepu16_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index)));
    const __m512i second = _mm512_cvtepu16_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index + 8)));
    return {_mm512_castsi512_ps(_mm512_permutex2var_epi64(low, first, high)),
            _mm512_castsi512_ps(_mm512_permutex2var_epi64(low, second, high))};
}

// Gathering by the table of 16 points takes element Table[i] to position i;
// scattering takes element i to position Table[i], which is gathering by
// the inverse table.
uint16_t Gather16[16];
uint16_t Scatter16[16];

// FFT16: the split step over 16 points (indices k = 0 to 3 with the unit
// twiddle, (CosPi8, SinPi8), SqrtHalf alone and (SinPi8, CosPi8)), then
// FFT8 on y[0..7] (a split step over eight points, index 0 unit, index 1
// SqrtHalf fused with the butterflies, and FFT4 on its sums) and FFT4 on
// y[8..11] and y[12..15]. Leaves the outputs 0-7 and 8-15 in out.
WIDE_TARGET inline void Forward16(const Block16& x, Floats (&out)[2], Certifier& certifier)
{
    const Parts x0 = Deinterleave(x.low), x1 = Deinterleave(x.high);
    // y[j] = x[j] + x[j+8], sums of two floats, which a float addition
    // rounds as the x87 code does. The differences: d_k in lanes 0-3,
    // e_k = x[k+4] - x[k+12] in lanes 4-7.
    const Floats y0{_mm256_add_ps(x0.reFloat, x1.reFloat), _mm256_add_ps(x0.imFloat, x1.imFloat)};
    const CxInterval de{Exact(x0.re) - Exact(x1.re), Exact(x0.im) - Exact(x1.im)};
    // y[8+k] = z1_k w^k in lanes 0-3, y[12+k] = z3_k w^-k in lanes 4-7. The
    // unit twiddle as (1, 0) gives the intervals of its own form (zeros
    // aside, which never certify where stored).
    const CxInterval z = OddForms(de, Lanes(0, 1, 2, 3, 0, 1, 2, 3), Lanes(4, 5, 6, 7, 4, 5, 6, 7), 0x0F);
    const __m512d c = _mm512_setr_pd(1, CosPi8, 0, SinPi8, 1, CosPi8, 0, SinPi8);
    const __m512d s = _mm512_setr_pd(0, SinPi8, 0, CosPi8, 0, SinPi8, 0, CosPi8);
    const CxInterval general = Rotated(z, c, s, 0x0F), half = RotatedBySqrtHalf(z, 0x0F);
    const Floats y1{certifier.Round(Blend(0x44, general.re, half.re)),
                    certifier.Round(Blend(0x44, general.im, half.im))};

    // The sums and differences of FFT8's split step (y[j] and y[j+4],
    // lanes 0-3) and of the first stage of the two FFT4 (lanes 4-7:
    // y[8] and y[10], y[9] and y[11], y[12] and y[14], y[13] and y[15]).
    const __m512i first = Lanes(0, 1, 2, 3, 8, 9, 12, 13), second = Lanes(4, 5, 6, 7, 10, 11, 14, 15);
    const Interval y0Re = Widened(y0.re), y0Im = Widened(y0.im);
    const Interval y1Re = Widened(y1.re), y1Im = Widened(y1.im);
    const CxInterval a{Pick(y0Re, first, y1Re), Pick(y0Im, first, y1Im)};
    const CxInterval b{Pick(y0Re, second, y1Re), Pick(y0Im, second, y1Im)};
    const CxInterval sum{a.re + b.re, a.im + b.im}, difference{a.re - b.re, a.im - b.im};
    // FFT8 stores its sums s0..s3 (lanes 0-3) and FFT4 runs on them.
    const Interval sRe = Widened(certifier.Round(sum.re, 0x0F));
    const Interval sIm = Widened(certifier.Round(sum.im, 0x0F));

    // z1 and z3 of FFT8's index 0 (lanes 0, 4; rounded) and index 1 (lanes
    // 1, 5), and the outputs 10, 14, 11, 15 of the two FFT4 (lanes 2, 3, 6, 7).
    const CxInterval odd = OddForms(difference, Lanes(0, 1, 4, 6, 0, 1, 4, 6), Lanes(2, 3, 5, 7, 2, 3, 5, 7), 0x0F);
    const Floats oddRounded{certifier.Round(odd.re, 0xDD), certifier.Round(odd.im, 0xDD)};
    certifier.RequireStorable(oddRounded.re, 0xCC);
    certifier.RequireStorable(oddRounded.im, 0xCC);
    // The two FFT4's outputs 8, 12, 9, 13 (lanes 0-3), and the first stage
    // of FFT4 on s: u = s0 + s2, v = s1 + s3, a = s0 - s2, b = s1 - s3.
    const __m512i left = Lanes(4, 6, 4, 6, 8, 9, 8, 9), right = Lanes(5, 7, 5, 7, 10, 11, 10, 11);
    const CxInterval uv{AddOrSubtract(Pick(sum.re, left, sRe), Pick(sum.re, right, sRe), 0xCC),
                        AddOrSubtract(Pick(sum.im, left, sIm), Pick(sum.im, right, sIm), 0xCC)};
    const Floats uvRounded{certifier.RoundStored(uv.re, 0x0F), certifier.RoundStored(uv.im, 0x0F)};

    // Lanes 0-3: FFT8's outputs 4-7, z1 +- W1 and z3 +- W3 with W1, W3 from
    // index 1 rotated by SqrtHalf. Lanes 4-7: FFT4's outputs 0-3, u + v,
    // u - v, (a.re - b.im, a.im + b.re), (a.re + b.im, a.im - b.re).
    const CxInterval w = RotatedBySqrtHalf(odd, 0x0F);
    const Interval zRe = Widened(oddRounded.re), zIm = Widened(oddRounded.im);
    const __m512i leftLast = Lanes(0, 0, 4, 4, 12, 12, 14, 14);
    const __m512i rightLast = Lanes(1, 1, 5, 5, 13, 13, 15, 15);
    const CxInterval l{Pick(zRe, leftLast, uv.re), Pick(zIm, leftLast, uv.im)};
    const CxInterval r{Blend(0xC0, Pick(w.re, rightLast, uv.re), Pick(w.re, rightLast, uv.im)),
                       Blend(0xC0, Pick(w.im, rightLast, uv.im), Pick(w.im, rightLast, uv.re))};
    const Floats last{certifier.RoundStored(AddOrSubtract(l.re, r.re, 0x6A)),
                      certifier.RoundStored(AddOrSubtract(l.im, r.im, 0xAA))};

    const __m256i firstHalf = _mm256_setr_epi32(4, 5, 6, 7, 0, 1, 2, 3);
    const __m256i secondHalf = _mm256_setr_epi32(0, 2, 10, 14, 1, 3, 11, 15);
    out[0] = {_mm256_permutexvar_ps(firstHalf, last.re), _mm256_permutexvar_ps(firstHalf, last.im)};
    out[1] = {_mm256_permutex2var_ps(uvRounded.re, secondHalf, oddRounded.re),
              _mm256_permutex2var_ps(uvRounded.im, secondHalf, oddRounded.im)};
}

// IFFT16: IFFT8 on x[0..7] (IFFT4 on x[0..3], then two combining steps
// over eight points), IFFT4 on x[8..11] and x[12..15], then the combining
// split step over 16 points (indices k = 0 to 3 with the twiddle forms of
// FFT16). Every IFFT4 and IFFT8 output is rounded before the split step
// reads it. Leaves the outputs 0-7 and 8-15 in out.
WIDE_TARGET inline void Inverse16(const Block16& x, Floats (&out)[2], Certifier& certifier)
{
    const Parts x0 = Deinterleave(x.low), x1 = Deinterleave(x.high);
    // Neighbours x[2j] and x[2j+1], summed and subtracted: the first stage
    // of the three IFFT4 (u, v, d and x[2] - x[3] of x[0..3] in lanes 0, 1,
    // of x[8..11] in lanes 4, 5, of x[12..15] in lanes 6, 7) and of IFFT8's
    // second half (a = x4 + x5, g = x6 + x7, b = x4 - x5, d = x6 - x7).
    const __m512i even = Lanes(0, 2, 4, 6, 8, 10, 12, 14), odd = Lanes(1, 3, 5, 7, 9, 11, 13, 15);
    const CxInterval e{Exact(_mm512_permutex2var_pd(x0.re, even, x1.re)),
                       Exact(_mm512_permutex2var_pd(x0.im, even, x1.im))};
    const CxInterval o{Exact(_mm512_permutex2var_pd(x0.re, odd, x1.re)),
                       Exact(_mm512_permutex2var_pd(x0.im, odd, x1.im))};
    const CxInterval sum{e.re + o.re, e.im + o.im}, difference{e.re - o.re, e.im - o.im};

    // The IFFT4 outputs 0 and 2, u +- v, of x[0..3], x[8..11], x[12..15]
    // (lanes 0-2 and 3-5), and a + g, a - g (lanes 6, 7).
    const __m512i left = Lanes(0, 4, 6, 0, 4, 6, 2, 2), right = Lanes(1, 5, 7, 1, 5, 7, 3, 3);
    const CxInterval evenOut{AddOrSubtract(Pick(sum.re, left), Pick(sum.re, right), 0xB8),
                             AddOrSubtract(Pick(sum.im, left), Pick(sum.im, right), 0xB8)};
    // The IFFT4 outputs 3 and 1, d - h and d + h with h = -i (x[2] - x[3]),
    // the z1 and z3 forms of d and x[2] - x[3] (lanes 0-2 and 3-5).
    const CxInterval oddOut = OddForms(difference, Lanes(0, 4, 6, 0, 4, 6, 0, 0),
                                       Lanes(1, 5, 7, 1, 5, 7, 1, 1), 0x07);
    const Interval evenRe = Widened(certifier.Round(evenOut.re, 0x3F));
    const Interval evenIm = Widened(certifier.Round(evenOut.im, 0x3F));
    const Interval oddRe = Widened(certifier.Round(oddOut.re, 0x3F));
    const Interval oddIm = Widened(certifier.Round(oddOut.im, 0x3F));

    // IFFT8's second combining step: t2 = b rotated back by SqrtHalf
    // (lane 2), t3 = d, rounded, rotated by it (lane 3); p1 = t2 + t3 and
    // t2 - t3 (lanes 0, 1).
    const CxInterval bd{Blend(0x08, difference.re, Widened(certifier.Round(difference.re, 0x08))),
                        Blend(0x08, difference.im, Widened(certifier.Round(difference.im, 0x08)))};
    const CxInterval t = RotatedBySqrtHalf(bd, 0x08);
    const __m512i t2 = Lanes(2, 2, 2, 2, 2, 2, 2, 2), t3 = Lanes(3, 3, 3, 3, 3, 3, 3, 3);
    const CxInterval p1{AddOrSubtract(Pick(t.re, t2), Pick(t.re, t3), 0x02),
                        AddOrSubtract(Pick(t.im, t2), Pick(t.im, t3), 0x02)};

    // IFFT8's outputs j = 0 to 7 in lane j: r_j +- p0, r_j +- h0 (j = 0, 4; 2,
    // 6) and r_j +- p1, r_j +- h1 (j = 1, 5; 3, 7), with r the IFFT4 outputs
    // of x[0..3], p0 = a + g, h0 = -i (a - g), h1 = -i (t2 - t3).
    const __m512i r = Lanes(0, 11, 3, 8, 0, 11, 3, 8);
    const __m512i combined = Lanes(6, 8, 7, 9, 6, 8, 7, 9);
    const CxInterval rr{Pick(evenRe, r, oddRe), Pick(evenIm, r, oddIm)};
    const CxInterval ph{Blend(0xCC, Pick(evenOut.re, combined, p1.re), Pick(evenOut.im, combined, p1.im)),
                        Blend(0xCC, Pick(evenOut.im, combined, p1.im), Pick(evenOut.re, combined, p1.re))};
    const Interval yRe = Widened(certifier.Round(AddOrSubtract(rr.re, ph.re, 0xF0)));
    const Interval yIm = Widened(certifier.Round(AddOrSubtract(rr.im, ph.im, 0x3C)));

    // The split step: t2_k = y[8+k] rotated back by w^k (lanes 0-3), t3_k =
    // y[12+k] rotated by it (lanes 4-7), from the IFFT4 outputs of x[8..11]
    // and x[12..15]; then p_k = t2 + t3 and t2 - t3.
    const __m512i quarters = Lanes(1, 12, 4, 9, 2, 13, 5, 10);
    const CxInterval b23{Pick(evenRe, quarters, oddRe), Pick(evenIm, quarters, oddIm)};
    const __m512d c = _mm512_setr_pd(1, CosPi8, 0, SinPi8, 1, CosPi8, 0, SinPi8);
    const __m512d s = _mm512_setr_pd(0, SinPi8, 0, CosPi8, 0, SinPi8, 0, CosPi8);
    const CxInterval general = Rotated(b23, c, s, 0xF0), half = RotatedBySqrtHalf(b23, 0xF0);
    const CxInterval t23{Blend(0x44, general.re, half.re), Blend(0x44, general.im, half.im)};
    const __m512i lower = Lanes(0, 1, 2, 3, 0, 1, 2, 3), upper = Lanes(4, 5, 6, 7, 4, 5, 6, 7);
    const CxInterval pd{AddOrSubtract(Pick(t23.re, lower), Pick(t23.re, upper), 0xF0),
                        AddOrSubtract(Pick(t23.im, lower), Pick(t23.im, upper), 0xF0)};
    // x[k] = y[k] + p_k, x[k+8] = y[k] - p_k (lanes 0-3), x[k+4] =
    // y[k+4] + h_k, x[k+12] = y[k+4] - h_k with h = -i (t2 - t3) (lanes 4-7).
    const Interval hRe = Blend(0xF0, pd.re, pd.im), hIm = Blend(0xF0, pd.im, pd.re);
    out[0] = {certifier.RoundStored(yRe + hRe), certifier.RoundStored(AddOrSubtract(yIm, hIm, 0xF0))};
    out[1] = {certifier.RoundStored(yRe - hRe), certifier.RoundStored(AddOrSubtract(yIm, hIm, 0x0F))};
}

// A transform of 16 points in registers, with the scaling and the
// reordering of AsmFFT around the kernel, so that no step reads back in
// pieces what the one before wrote whole. The kernel's outputs are stored
// if every value certified; otherwise the x87 kernel runs on the block.
template <void (*vector)(const Block16&, Floats (&)[2], Certifier&), TKernel x87, int storedValues>
WIDE_TARGET void Transform16(TAsmComplex* data, bool inverse, bool scale, bool reorder,
                             TAsmComplex* buffer)
{
    Block16 block = Load16(data);
    if (inverse && scale) {
        const __m512 factor = _mm512_set1_ps(1.0f / 16);
        block = {_mm512_mul_ps(block.low, factor), _mm512_mul_ps(block.high, factor)};
    }
    if (inverse && reorder) {
        if (buffer != nullptr)
            Store16(buffer, block);
        block = Permuted(block, Scatter16);
    }
    Floats out[2];
    Certifier certifier;
    vector(block, out, certifier);
    if (certifier.FailedLanes() == 0) {
        block = {Interleave(out[0].re, out[0].im), Interleave(out[1].re, out[1].im)};
        AddVectorPathCounts(storedValues, 0);
    } else {
        Store16(data, block);
        x87(data);
        block = Load16(data);
        AddVectorPathCounts(0, storedValues);
    }
    if (!inverse && reorder) {
        if (buffer != nullptr)
            Store16(buffer, block);
        block = Permuted(block, Gather16);
    }
    Store16(data, block);
}

} // namespace

// The x87 kernels store 76 values (FFT16) and 74 (IFFT16).
void FFT16Wide(TAsmComplex* p) { Transform16<Forward16, FFT16, 76>(p, false, false, false, nullptr); }
void IFFT16Wide(TAsmComplex* p) { Transform16<Inverse16, IFFT16, 74>(p, true, false, false, nullptr); }

void AsmFFT16Wide(TAsmComplex* data, bool inverse, bool scale, bool reorder, TAsmComplex* buffer)
{
    if (inverse)
        Transform16<Inverse16, IFFT16, 74>(data, true, scale, reorder, buffer);
    else
        Transform16<Forward16, FFT16, 76>(data, false, scale, reorder, buffer);
}

void MakeWideTables16(const uint16_t* table)
{
    for (int i = 0; i < 16; ++i) {
        Gather16[i] = table[i];
        Scatter16[table[i]] = static_cast<uint16_t>(i);
    }
}
