#pragma once
// The two evaluations of the engine's passes, which give the same bits.
//
// The x87 path evaluates every stored value in extended precision, as the
// arithmetic is defined. The vector paths evaluate the same formulas in
// double precision and store the float rounding of a value only when they
// can prove it equal to the x87 one; any other value is evaluated again on
// the x87 path (a fallback). Avx2 works on four lanes with a bound on the
// error; Avx512 on eight lanes with intervals rounded down and up.
// docs/vector-path.md holds the argument.
//
// InitAsmFFT chooses the widest vector path the processor has, unless the
// build forbids them (the CMake option TORNEL_FORCE_X87). A thread may
// choose for itself, so that tests and benchmarks run the paths side by
// side.
#include <cstdint>

enum class AsmPath { X87, Avx2, Avx512 };

// True when this build and this processor can run the path.
bool AsmPathAvailable(AsmPath path);

// The path the calling thread's transforms take: the start-up choice unless
// the thread chose with UseAsmPath.
AsmPath CurrentAsmPath();

// Chooses the path for the calling thread's transforms. A vector path is
// taken only where it is available; elsewhere the x87 path stays.
void UseAsmPath(AsmPath path);

// Values stored by the vector paths of the calling thread since the last
// reset: those it certified and those it left to the x87 evaluation.
struct VectorPathCounts {
    uint64_t certified = 0;
    uint64_t fallbacks = 0;
};

VectorPathCounts VectorPathCountsOfThisThread();
void ResetVectorPathCounts();
