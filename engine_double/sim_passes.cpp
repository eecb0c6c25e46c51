#include "sim_passes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "sim_butterflies.h"

namespace {

// exp(-2*pi*i/n): the angle is rounded to double, its cosine and sine are
// taken in extended precision and rounded to double.
TSimComplex UnitRoot(int32_t n)
{
    const double omega = double(kExtTwoPi / n);
    return SimMakeComplex(double(ExtCos(omega)), -double(ExtSin(omega)));
}

// Work storage of one pass, with room for the largest radix.
struct TPassWork {
    TSimComplex buffer[cMaxPrimeFactor];   // y: one group's values, twiddled
    TSimComplex twiddles[cMaxPrimeFactor]; // W: the twiddles of one position
    TSimComplex roots[cMaxPrimeFactor];    // T: read by the odd-radix butterfly
};

// Walks the groups of a pass: for each position d < S the twiddle list
// W[k] = tw^k, tw = w^d, formed by repeated products, then the R groups of
// that position, handed to transformGroup(group, W) with W null at d = 0,
// where all twiddles are 1 and none is applied. The lists of as many
// positions as the work storage holds are formed ahead of their groups, one
// power k at a time across the positions, so that their chains of products
// overlap; each tw is formed straight into the next position's list. Radix is
// std::integral_constant for the dedicated butterflies, so that their loops
// over k unroll.
template <typename Radix, typename TransformGroup>
void WalkGroups(int32_t S, Radix r, int32_t R, TSimComplex* W, TSimComplex* data,
                TransformGroup transformGroup)
{
    const int32_t span = S * r;
    const int32_t batch = cMaxPrimeFactor / r;
    // The first pass (S = 1) has no twiddles and needs no base root.
    const TSimComplex w = S > 1 ? UnitRoot(span) : SimMakeComplex(1, 0);
    TSimComplex tw = SimMakeComplex(1, 0); // w^d for the first position of a batch
    for (int32_t first = 0; first < S; first += batch) {
        const int32_t count = std::min(batch, S - first);
        if (S > 1) {
            W[1] = tw;
            for (int32_t b = 0; b < count; ++b) {
                TSimComplex& next = b + 1 < count ? W[(b + 1) * r + 1] : tw;
                AssignProduct(next, w, W[b * r + 1]);
            }
            for (int32_t k = 2; k < r; ++k) {
                for (TSimComplex* list = W; list < W + count * r; list += r)
                    AssignProduct(list[k], list[1], list[k - 1]);
            }
        }
        for (int32_t b = 0; b < count; ++b) {
            const int32_t d = first + b;
            const TSimComplex* list = d > 0 ? W + b * r : nullptr;
            TSimGroup group{data + d, S};
            for (int32_t g = 0; g < R; ++g, group.base += span)
                transformGroup(group, list);
        }
    }
}

// y[k] = W[k] * group[k], with group[0] copied as it is.
template <typename Radix>
void MultiplyByTwiddles(TSimGroup group, Radix r, const TSimComplex* W, TSimComplex* y)
{
    y[0] = group[0];
    for (int32_t k = 1; k < r; ++k)
        AssignProduct(y[k], W[k], group[k]);
}

// The dedicated butterflies work on the data in place, or write into it from
// the twiddled copy.
template <int32_t r, typename Butterfly>
void RunDedicatedPass(int32_t S, int32_t R, TSimComplex* data, TPassWork& work, Butterfly butterfly)
{
    const std::integral_constant<int32_t, r> radix;
    WalkGroups(S, radix, R, work.twiddles, data, [&](TSimGroup group, const TSimComplex* W) {
        if (W) {
            MultiplyByTwiddles(group, radix, W, work.buffer);
            butterfly(work.buffer, group);
        } else {
            butterfly(group, group);
        }
    });
}

// The odd-radix butterfly works on a contiguous copy of the group.
void RunOddPass(int32_t S, int32_t r, int32_t R, TSimComplex* data, TPassWork& work)
{
    TSimComplex* y = work.buffer;
    SimRadixTrigTable(r, work.roots);
    WalkGroups(S, r, R, work.twiddles, data, [&](TSimGroup group, const TSimComplex* W) {
        if (W) {
            MultiplyByTwiddles(group, r, W, y);
        } else {
            for (int32_t k = 0; k < r; ++k)
                y[k] = group[k];
        }
        SimButterflyOdd(r, y, work.roots);
        for (int32_t k = 0; k < r; ++k)
            group[k] = y[k];
    });
}

} // namespace

void SimRadixTrigTable(int32_t r, TSimComplex* T)
{
    T[0] = SimMakeComplex(1, 0);
    if (r < 2)
        return;
    T[1] = UnitRoot(r);
    for (int32_t k = 1; k <= r - 2; ++k)
        AssignProduct(T[k + 1], T[1], T[k]);
}

void SimTwiddlePass(int32_t S, int32_t r, int32_t R, TSimComplex* data)
{
    TPassWork work;
    const auto butterfly2 = [](auto in, auto out) { SimButterfly2(in, out); };
    const auto butterfly3 = [](auto in, auto out) { SimButterfly3(in, out); };
    const auto butterfly4 = [](auto in, auto out) { SimButterfly4(in, out); };
    const auto butterfly5 = [](auto in, auto out) { SimButterfly5(in, out); };
    const auto butterfly8 = [](auto in, auto out) { SimButterfly8(in, out); };
    const auto butterfly10 = [](auto in, auto out) { SimButterfly10(in, out); };
    switch (r) {
    case 2: RunDedicatedPass<2>(S, R, data, work, butterfly2); break;
    case 3: RunDedicatedPass<3>(S, R, data, work, butterfly3); break;
    case 4: RunDedicatedPass<4>(S, R, data, work, butterfly4); break;
    case 5: RunDedicatedPass<5>(S, R, data, work, butterfly5); break;
    case 8: RunDedicatedPass<8>(S, R, data, work, butterfly8); break;
    case 10: RunDedicatedPass<10>(S, R, data, work, butterfly10); break;
    default: RunOddPass(S, r, R, data, work); break;
    }
}
