#pragma once
// Split-radix passes over a block of N = 8 * count points. The forward pass
// leaves, in place, the inputs of an N/2-point transform in the first half and
// of two N/4-point transforms in the third and fourth quarters (frequencies 2m,
// 4m + 1 and 4m - 1); the inverse pass combines the three inverse results.
// The quarter-table passes read a table of N/4 - 1 twiddles (N <= 512), the
// half-table passes one of N/8 - 1 (N >= 1024). All four share this signature
// so that another implementation of a pass can stand in for one of them.
#include "asm_fft.h"

using SplitRadixPass = void (*)(TAsmComplex* block, const TAsmComplex* table, int count);

void SplitRadixFwd(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInv(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixFwdHalf(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvHalf(TAsmComplex* block, const TAsmComplex* table, int count);
