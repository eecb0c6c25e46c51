#include "asm_path.h"

#include "asm_passes_vector.h"

namespace {

bool Available = false;
AsmPath StartupPath = AsmPath::X87;

// Reading these costs no guard: both have constant initialisers.
thread_local bool ThreadChose = false;
thread_local AsmPath ThreadPath = AsmPath::X87;
thread_local VectorPathCounts Counts;

} // namespace

void ChooseAsmPathAtStartup()
{
#ifdef TORNEL_FORCE_X87
    Available = false;
#else
    __builtin_cpu_init();
    Available = __builtin_cpu_supports("avx2");
#endif
    StartupPath = Available ? AsmPath::Vector : AsmPath::X87;
}

bool VectorPathAvailable() { return Available; }

AsmPath CurrentAsmPath() { return ThreadChose ? ThreadPath : StartupPath; }

void UseAsmPath(AsmPath path)
{
    ThreadChose = true;
    ThreadPath = Available ? path : AsmPath::X87;
}

VectorPathCounts VectorPathCountsOfThisThread() { return Counts; }

void ResetVectorPathCounts() { Counts = {}; }

void AddVectorPathCounts(uint64_t certified, uint64_t fallbacks)
{
    Counts.certified += certified;
    Counts.fallbacks += fallbacks;
}
