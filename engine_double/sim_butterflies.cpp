#include "sim_butterflies.h"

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

    // With T[k] = (c, -s): output j gathers c*P.Re + s*P.Im and c*Q.Im - s*Q.Re
    // of every pair, output r-j the same products with the sine terms' signs
    // exchanged. Each accumulator is rounded to double after every pair.
    const TSimComplex z0 = z[0];
    for (int32_t j = 1; j < h; ++j) {
        TSimComplex lo = z0;
        TSimComplex hi = z0;
        int32_t k = j; // j*m mod r
        for (int32_t m = 1; m < h; ++m) {
            double u1, u2, u3, u4;
            SimX87::Mul(u1, T[k].Re, P[m].Re);
            SimX87::Mul(u2, T[k].Im, P[m].Im);
            SimX87::Mul(u3, T[k].Re, Q[m].Im);
            SimX87::Mul(u4, T[k].Im, Q[m].Re);
            SimX87::AddAdd(hi.Re, hi.Re, u1, u2);
            SimX87::AddSub(hi.Im, hi.Im, u3, u4);
            SimX87::AddSub(lo.Re, lo.Re, u1, u2);
            SimX87::AddAdd(lo.Im, lo.Im, u3, u4);
            k += j;
            if (k >= r)
                k -= r;
        }
        z[j] = lo;
        z[r - j] = hi;
    }

    TSimComplex sum = z0;
    for (int32_t j = 1; j < h; ++j) {
        SimX87::Add(sum.Re, sum.Re, P[j].Re);
        SimX87::Add(sum.Im, sum.Im, Q[j].Im);
    }
    z[0] = sum;
}
