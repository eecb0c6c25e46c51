#pragma once
// The SSE2 integer operations the text scanners use: native on x86-64, and
// elsewhere their portable definitions from SIMDe (NEON on aarch64), which
// give the same results.
#if defined(__SSE2__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif
