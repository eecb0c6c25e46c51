#pragma once
// The engine's static tables, built once by InitAsmFFT and constant after.
#include <cstdint>
#include <utility>

#include "asm_fft.h"

// Permutation tables: one area holding the table of size N at offset N - 2.
// The table of size 2 is the constant (0, 1); ExtendBitRevTable builds the
// table of 2m entries from the one of m entries, updating its three step
// variables for the next call.
void ExtendBitRevTable(const uint16_t* source, uint16_t* target, int& toggle, int& offset,
                       int& size);
void MakeBitRevTables();

// Twiddle tables for the split-radix passes of N = 32 to 16384 points. Entry j
// holds (cos, sin) of (j + 1) 2 pi / N. Up to 512 points a table covers the
// angles below pi/2 (a quarter table); from 1024 points on only those below
// pi/4 (a half table), the rest being the same values exchanged.
// The sizes that have a twiddle table and a pair of size drivers.
using DriverSizes =
    std::integer_sequence<int, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384>;

constexpr int TwiddleTableLength(int n) { return n <= 512 ? n / 4 - 1 : n / 8 - 1; }

template <int N>
inline TAsmComplex TwiddleTable[TwiddleTableLength(N)];

void MakeTwiddleTable(int n, TAsmComplex* table);
void MakeTwiddleTables();
