// The vector path's entry points on processors without the x86 vector
// units. The start-up choice never selects the vector paths there
// (AsmPathAvailable is false for them); the passes and kernels the path
// tables name are the scalar ones, and the rest cannot be reached.
#include <cstdlib>

#include "asm_kernels.h"
#include "asm_passes.h"
#include "asm_passes_vector.h"

void SplitRadixFwdVector(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixFwd(b, t, n); }
void SplitRadixInvVector(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixInv(b, t, n); }
void SplitRadixFwdHalfVector(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixFwdHalf(b, t, n); }
void SplitRadixInvHalfVector(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixInvHalf(b, t, n); }
void SplitRadixFwdWide(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixFwd(b, t, n); }
void SplitRadixInvWide(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixInv(b, t, n); }
void SplitRadixFwdHalfWide(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixFwdHalf(b, t, n); }
void SplitRadixInvHalfWide(TAsmComplex* b, const TAsmComplex* t, int n) { SplitRadixInvHalf(b, t, n); }
void FFT16Wide(TAsmComplex* p) { FFT16(p); }
void IFFT16Wide(TAsmComplex* p) { IFFT16(p); }

void MakeWideTwiddleTables() { std::abort(); }
void MakeAvx2TwiddleTables() { std::abort(); }
void MakeWideTables16(const uint16_t*) { std::abort(); }
WideRoutines WideTransformOf(int) { std::abort(); }
WideRoutines Avx2TransformOf(int) { std::abort(); }
void AsmFFT16Wide(TAsmComplex*, bool, bool, bool, TAsmComplex*) { std::abort(); }
void ScaleWide(const TAsmComplex*, TAsmComplex*, int32_t, float) { std::abort(); }
void ScaleAvx2(const TAsmComplex*, TAsmComplex*, int32_t, float) { std::abort(); }
