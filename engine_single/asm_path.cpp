/*
 * Settles which evaluation path a thread's transforms take and keeps a per-thread tally of stored
 * values. Start-up writes plain globals that later queries read without locking, so it must finish
 * before other threads ask; a thread's own choice and its counts are thread-local.
 */
#include "asm_path.h"

#include "asm_passes_vector.h"

namespace {

bool Avx2Available = false;
bool Avx512Available = false;
AsmPath StartupPath = AsmPath::X87;

// Reading these costs no guard: both have constant initialisers.
thread_local bool ThreadChose = false;
thread_local AsmPath ThreadPath = AsmPath::X87;
thread_local VectorPathCounts Counts;

} // namespace

void ChooseAsmPathAtStartup()
{
#if defined(__x86_64__) && !defined(TORNEL_FORCE_X87)
    __builtin_cpu_init();
    Avx2Available = __builtin_cpu_supports("avx2");
    // Requiring AVX2 as well ensures that the lane plans, which the AVX-512 transforms also use,
    // get built below.
    Avx512Available = Avx2Available && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#endif
    if (Avx2Available) {
        MakeLanePlans();
        MakeAvx2TwiddleTables();
    }
    if (Avx512Available)
        MakeWideTwiddleTables();
    StartupPath = Avx512Available ? AsmPath::Avx512
                  : Avx2Available ? AsmPath::Avx2
                                  : AsmPath::X87;
}

bool AsmPathAvailable(AsmPath path)
{
    return path == AsmPath::X87 || (path == AsmPath::Avx2 && Avx2Available) ||
           (path == AsmPath::Avx512 && Avx512Available);
}

AsmPath CurrentAsmPath() { return ThreadChose ? ThreadPath : StartupPath; }

void UseAsmPath(AsmPath path)
{
    ThreadChose = true;
    // Falls back to X87, not to StartupPath: asking for Avx512 on an AVX2-only processor gives
    // X87, and the thread keeps that until it chooses again.
    ThreadPath = AsmPathAvailable(path) ? path : AsmPath::X87;
}

VectorPathCounts VectorPathCountsOfThisThread() { return Counts; }

void ResetVectorPathCounts() { Counts = {}; }

void AddVectorPathCounts(uint64_t certified, uint64_t fallbacks)
{
    Counts.certified += certified;
    Counts.fallbacks += fallbacks;
}
