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
        P[j] = {double(TSimExtended(lo.Re) + hi.Re), double(TSimExtended(lo.Im) - hi.Im)};
        Q[j] = {double(TSimExtended(lo.Re) - hi.Re), double(TSimExtended(lo.Im) + hi.Im)};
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
            const double u1 = TSimExtended(T[k].Re) * P[m].Re;
            const double u2 = TSimExtended(T[k].Im) * P[m].Im;
            const double u3 = TSimExtended(T[k].Re) * Q[m].Im;
            const double u4 = TSimExtended(T[k].Im) * Q[m].Re;
            hi.Re = double(TSimExtended(hi.Re) + u1 + u2);
            hi.Im = double(TSimExtended(hi.Im) + u3 - u4);
            lo.Re = double(TSimExtended(lo.Re) + u1 - u2);
            lo.Im = double(TSimExtended(lo.Im) + u3 + u4);
            k += j;
            if (k >= r)
                k -= r;
        }
        z[j] = lo;
        z[r - j] = hi;
    }

    TSimComplex sum = z0;
    for (int32_t j = 1; j < h; ++j) {
        sum.Re = double(TSimExtended(sum.Re) + P[j].Re);
        sum.Im = double(TSimExtended(sum.Im) + Q[j].Im);
    }
    z[0] = sum;
}
