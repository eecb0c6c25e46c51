#pragma once
// The two evaluations of the engine's passes, which give the same bits.
//
// The x87 path evaluates every stored value in extended precision, as the
// arithmetic is defined. The vector path evaluates the same formulas in
// double precision on AVX2 vectors and stores the float rounding of a value
// only when its error bound proves it equal to the x87 one; any other value
// is evaluated again on the x87 path (a fallback). docs/vector-path.md holds
// the argument.
//
// InitAsmFFT chooses the vector path when the processor has AVX2 and the
// build allows it (the CMake option TORNEL_FORCE_X87 forbids it). A thread
// may choose for itself, so that tests and benchmarks run both paths side by
// side.
#include <cstdint>

enum class AsmPath { X87, Vector };

// True when this build and this processor can run the vector path.
bool VectorPathAvailable();

// The path the calling thread's transforms take: the start-up choice unless
// the thread chose with UseAsmPath.
AsmPath CurrentAsmPath();

// Chooses the path for the calling thread's transforms. The vector path is
// taken only where it is available; elsewhere the x87 path stays.
void UseAsmPath(AsmPath path);

// Values stored by the vector path of the calling thread since the last
// reset: those it certified and those it left to the x87 evaluation.
struct VectorPathCounts {
    uint64_t certified = 0;
    uint64_t fallbacks = 0;
};

VectorPathCounts VectorPathCountsOfThisThread();
void ResetVectorPathCounts();
