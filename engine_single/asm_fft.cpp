// The engine's front: start-up, dispatch by size, scaling and reordering.
#include "asm_fft.h"

#include <cstring>
#include <memory>

#include "asm_drivers.h"
#include "asm_kernels.h"
#include "asm_passes_vector.h"
#include "asm_path.h"
#include "asm_tables.h"

namespace {

// The 28 routines: for N = 2^j, entry j - 1 holds the forward and the
// inverse routine of N. The vector paths have tables of their own, whose
// routines from 64 points on run the whole transform their own way.
struct KernelPair {
    TKernel forward;
    TKernel inverse;
};

KernelPair KernelTable[14];
KernelPair VectorKernelTable[14];
KernelPair WideKernelTable[14];

template <class Passes, int... Sizes>
void FillKernelTable(KernelPair (&table)[14], std::integer_sequence<int, Sizes...>)
{
    const KernelPair kernels[] = {{FFT2, IFFT2},
                                  {FFT4, IFFT4},
                                  {FFT8, IFFT8},
                                  {Passes::Forward16, Passes::Inverse16},
                                  {FFTDriver<Sizes, Passes>, IFFTDriver<Sizes, Passes>}...};
    static_assert(sizeof kernels == sizeof table);
    std::memcpy(table, kernels, sizeof kernels);
}

// Moves element Table[i] of source to position i of target (gather), or
// element i of source to position Table[i] (scatter), for the positions i
// from first to end - 1.
inline void Move(TAsmComplex* target, const TAsmComplex* source, const uint16_t* Table,
                 bool Scatter, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        if (Scatter)
            target[Table[i]] = source[i];
        else
            target[i] = source[Table[i]];
    }
}

// Puts every element of the scratch area back into the block at its new
// position. A plain loop touches a new 64-byte line (eight elements)
// for nearly every element on the side the table scrambles; from 8192
// elements the two blocks no longer stay in the cache between the eight uses
// of a line, and every line is fetched eight times. But the 64 positions
// h N/8 + 8 m + l (h, l = 0 to 7) of one m have their table entries in
// eight lines too, as in a bit reversal (the low bits of a position choose
// the high bits of its entry and the other way round): taken group by group,
// eight lines on each side are in use at a time.
void PermuteBack(TAsmComplex* Data, int32_t N, const uint16_t* Table, bool Scatter,
                 const TAsmComplex* scratch)
{
    if (N < 8192) {
        Move(Data, scratch, Table, Scatter, 0, N);
        return;
    }
    const int32_t eighth = N / 8;
    for (int32_t m = 0; m < eighth; m += 8)
        for (int32_t h = 0; h < N; h += eighth)
            Move(Data, scratch, Table, Scatter, h + m, h + m + 8);
}

// Small blocks are reordered through a scratch area on the stack, which
// costs nothing to take; larger ones through the heap.
constexpr int32_t StackScratchSize = 256;

// A scratch area of N values: the caller's Buffer if there is one, else one
// of its own.
class Scratch {
public:
    Scratch(int32_t N, TAsmComplex* Buffer)
    {
        if (Buffer != nullptr) {
            area_ = Buffer;
        } else if (N <= StackScratchSize) {
            area_ = onStack_;
        } else {
            onHeap_.reset(new TAsmComplex[N]);
            area_ = onHeap_.get();
        }
    }
    TAsmComplex* get() const { return area_; }

private:
    TAsmComplex* area_;
    TAsmComplex onStack_[StackScratchSize];
    std::unique_ptr<TAsmComplex[]> onHeap_;
};

// The factors are powers of two: the product keeps the significand and is
// exact unless it falls below the normal range, where a float multiplication
// rounds the exact product once, just as storing an extended product does.
void ScaleInto(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor)
{
    for (int32_t i = 0; i < N; ++i) {
        to[i].Re = from[i].Re * factor;
        to[i].Im = from[i].Im * factor;
    }
}

} // namespace

void InitAsmFFT()
{
    MakeBitRevTables();
    MakeTwiddleTables();
    FillKernelTable<X87Passes>(KernelTable, DriverSizes{});
    FillKernelTable<X87Passes>(VectorKernelTable, DriverSizes{});
    FillKernelTable<X87Passes>(WideKernelTable, DriverSizes{});
    ChooseAsmPathAtStartup();
    if (AsmPathAvailable(AsmPath::Avx2)) {
        for (int j = 3; j < 14; ++j) {
            const WideRoutines routines = Avx2TransformOf(2 << j);
            VectorKernelTable[j] = {routines.forward, routines.inverse};
        }
    }
    if (AsmPathAvailable(AsmPath::Avx512)) {
        MakeWideTables16(BitRevTable(16));
        WideKernelTable[3] = {FFT16Wide, IFFT16Wide};
        WideKernelTable[4] = {FFTDriver<32, WidePasses>, IFFTDriver<32, WidePasses>};
        for (int j = 5; j < 14; ++j) {
            const WideRoutines routines = WideTransformOf(2 << j);
            WideKernelTable[j] = {routines.forward, routines.inverse};
        }
    }
}

void AsmFFT(TAsmComplex* Data, int32_t N, bool Inverse, bool Scale, bool Reorder,
            TAsmComplex* Buffer)
{
    const uint16_t* table = BitRevTable(N);
    if (table == nullptr)
        return;
    const AsmPath path = CurrentAsmPath();
    if (N == 16 && path == AsmPath::Avx512) {
        AsmFFT16Wide(Data, Inverse, Inverse && Scale, Reorder, Buffer);
        return;
    }
    const KernelPair* kernels = path == AsmPath::Avx512 ? WideKernelTable
                                : path == AsmPath::Avx2 ? VectorKernelTable
                                                        : KernelTable;
    const KernelPair& routines = kernels[__builtin_ctz(N) - 1];
    if (!Inverse) {
        routines.forward(Data);
        if (Reorder)
            AsmReorder(Data, N, table, false, Buffer);
    } else {
        // The scaled block goes straight into the scratch area when it is
        // reordered. The vector paths scale whole vectors at a time, so that
        // their kernels read back whole what was written.
        const auto scale = path == AsmPath::Avx512 && N >= 8 ? ScaleWide
                           : path == AsmPath::Avx2 && N >= 4 ? ScaleAvx2
                                                             : ScaleInto;
        const float factor = 1.0f / N;
        if (Reorder) {
            const Scratch scratch(N, Buffer);
            if (Scale)
                scale(Data, scratch.get(), N, factor);
            else
                std::memcpy(scratch.get(), Data, N * sizeof *Data);
            PermuteBack(Data, N, table, true, scratch.get());
        } else if (Scale) {
            scale(Data, Data, N, factor);
        }
        routines.inverse(Data);
    }
}

void AsmScale(TAsmComplex* Data, int32_t N, float Factor) { ScaleInto(Data, Data, N, Factor); }

void AsmReorder(TAsmComplex* Data, int32_t N, const uint16_t* Table, bool Scatter,
                TAsmComplex* Buffer)
{
    const Scratch scratch(N, Buffer);
    std::memcpy(scratch.get(), Data, N * sizeof *Data);
    PermuteBack(Data, N, Table, Scatter, scratch.get());
}
