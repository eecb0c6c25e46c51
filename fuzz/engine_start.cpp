// libFuzzer's start-up hook: the single engine's tables, built once before
// the first input, as the programs do at their start.
#include "asm_fft.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitAsmFFT();
    return 0;
}
