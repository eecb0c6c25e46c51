#include "sim_passes.h"

#include <cmath>
#include <type_traits>

#include "sim_butterflies.h"

namespace {

// The extended value nearest to 2*pi.
constexpr TSimExtended cTwoPi = 0xC90FDAA22168C235p-61L;

// exp(-2*pi*i/n): the angle is rounded to double, its cosine and sine are
// taken in extended precision and rounded to double.
TSimComplex UnitRoot(int32_t n)
{
    const double omega = double(cTwoPi / n);
    return SimMakeComplex(double(cosl(omega)), -double(sinl(omega)));
}

// Work storage of one pass, with room for the largest radix.
struct TPassWork {
    TSimComplex group[cMaxPrimeFactor];    // y: the values of one group
    TSimComplex twiddles[cMaxPrimeFactor]; // W: the twiddles of one position
    TSimComplex roots[cMaxPrimeFactor];    // T: read by the odd-radix butterfly
};

// The group walk of one pass. Radix is std::integral_constant for the
// dedicated butterflies, so the gather and scatter loops unroll, and int32_t
// for the odd radices.
template <typename Radix, typename Butterfly>
void RunPass(int32_t S, Radix r, int32_t R, TSimComplex* data, TPassWork& work,
             Butterfly butterfly)
{
    TSimComplex* y = work.group;
    TSimComplex* W = work.twiddles;
    const int32_t span = S * r;
    const TSimComplex w = UnitRoot(span);
    TSimComplex tw = SimMakeComplex(1, 0); // w to the power d

    for (int32_t d = 0; d < S; ++d) {
        // At d = 0 all twiddles are 1 and the gather skips them.
        const bool twiddled = d > 0;
        if (twiddled) {
            W[1] = tw;
            for (int32_t k = 2; k < r; ++k)
                W[k] = SimMul(tw, W[k - 1]);
        }
        if (S > 1)
            tw = SimMul(w, tw);

        TSimComplex* x = data + d;
        for (int32_t g = 0; g < R; ++g, x += span) {
            y[0] = x[0];
            if (twiddled) {
                for (int32_t k = 1; k < r; ++k)
                    y[k] = SimMul(W[k], x[k * S]);
            } else {
                for (int32_t k = 1; k < r; ++k)
                    y[k] = x[k * S];
            }
            butterfly(y);
            for (int32_t k = 0; k < r; ++k)
                x[k * S] = y[k];
        }
    }
}

template <int32_t r, void (*Butterfly)(TSimComplex*)>
void RunDedicatedPass(int32_t S, int32_t R, TSimComplex* data, TPassWork& work)
{
    RunPass(S, std::integral_constant<int32_t, r>(), R, data, work,
            [](TSimComplex* z) { Butterfly(z); });
}

} // namespace

void SimRadixTrigTable(int32_t r, TSimComplex* T)
{
    T[0] = SimMakeComplex(1, 0);
    if (r < 2)
        return;
    T[1] = UnitRoot(r);
    for (int32_t k = 1; k <= r - 2; ++k)
        T[k + 1] = SimMul(T[1], T[k]);
}

void SimTwiddlePass(int32_t S, int32_t r, int32_t R, TSimComplex* data)
{
    TPassWork work;
    switch (r) {
    case 2: RunDedicatedPass<2, SimButterfly2>(S, R, data, work); break;
    case 3: RunDedicatedPass<3, SimButterfly3>(S, R, data, work); break;
    case 4: RunDedicatedPass<4, SimButterfly4>(S, R, data, work); break;
    case 5: RunDedicatedPass<5, SimButterfly5>(S, R, data, work); break;
    case 8: RunDedicatedPass<8, SimButterfly8>(S, R, data, work); break;
    case 10: RunDedicatedPass<10, SimButterfly10>(S, R, data, work); break;
    default:
        // Only the odd-radix butterfly reads the root table.
        SimRadixTrigTable(r, work.roots);
        RunPass(S, r, R, data, work,
                [r, &work](TSimComplex* z) { SimButterflyOdd(r, z, work.roots); });
        break;
    }
}
