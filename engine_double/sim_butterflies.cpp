#include "sim_butterflies.h"

namespace {

// Accumulates the outputs j0 .. j0+Lanes-1 and their mirrors r-j0 ...: with
// T[k] = (c, -s), output j gathers c*P.Re + s*P.Im and c*Q.Im - s*Q.Re of
// every pair m, at k = j*m mod r, and output r-j the same products with the
// sine terms' signs exchanged; each accumulator is rounded to double after
// every pair. The outputs are independent, and each one's chain of
// accumulations is long, so several run side by side to overlap their
// latencies.
template <int Lanes>
void AccumulateOutputs(int32_t r, int32_t j0, TSimComplex* z, const TSimComplex* T,
                       const TSimComplex* P, const TSimComplex* Q)
{
    const int32_t h = (r + 1) / 2;
    TSimComplex lo[Lanes], hi[Lanes];
    int32_t k[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        lo[l] = z[0];
        hi[l] = z[0];
        k[l] = j0 + l;
    }
    for (int32_t m = 1; m < h; ++m) {
        for (int l = 0; l < Lanes; ++l) {
            double u1, u2, u3, u4;
            SimX87::Mul(u1, T[k[l]].Re, P[m].Re);
            SimX87::Mul(u2, T[k[l]].Im, P[m].Im);
            SimX87::Mul(u3, T[k[l]].Re, Q[m].Im);
            SimX87::Mul(u4, T[k[l]].Im, Q[m].Re);
            SimX87::AddAdd(hi[l].Re, hi[l].Re, u1, u2);
            SimX87::AddSub(hi[l].Im, hi[l].Im, u3, u4);
            SimX87::AddSub(lo[l].Re, lo[l].Re, u1, u2);
            SimX87::AddAdd(lo[l].Im, lo[l].Im, u3, u4);
            k[l] += j0 + l;
            if (k[l] >= r)
                k[l] -= r;
        }
    }
    for (int l = 0; l < Lanes; ++l) {
        z[j0 + l] = lo[l];
        z[r - j0 - l] = hi[l];
    }
}

} // namespace

void SimButterflyOdd(int32_t r, TSimComplex* z, const TSimComplex* T)
{
    // Sums and differences of the mirror pairs, indexed from 1.
    TSimComplex P[(cMaxPrimeFactor + 1) / 2];
    TSimComplex Q[(cMaxPrimeFactor + 1) / 2];
    const int32_t h = (r + 1) / 2;
    for (int32_t j = 1; j < h; ++j) {
        const TSimComplex& lo = z[j];
        const TSimComplex& hi = z[r - j];
        SimX87::Add(P[j].Re, lo.Re, hi.Re);
        SimX87::Sub(P[j].Im, lo.Im, hi.Im);
        SimX87::Sub(Q[j].Re, lo.Re, hi.Re);
        SimX87::Add(Q[j].Im, lo.Im, hi.Im);
    }

    // The outputs j and r-j read only z0, P and Q, so they may replace the
    // inputs; z0 itself is replaced last.
    constexpr int cLanes = 4;
    int32_t j = 1;
    for (; j + cLanes <= h; j += cLanes)
        AccumulateOutputs<cLanes>(r, j, z, T, P, Q);
    for (; j < h; ++j)
        AccumulateOutputs<1>(r, j, z, T, P, Q);

    TSimComplex sum = z[0];
    for (int32_t m = 1; m < h; ++m) {
        SimX87::Add(sum.Re, sum.Re, P[m].Re);
        SimX87::Add(sum.Im, sum.Im, Q[m].Im);
    }
    z[0] = sum;
}
