// Placeholder until the engine lands.
#include "asm_fft.h"
void InitAsmFFT() {}
void AsmFFT(TAsmComplex*, int32_t, bool, bool, bool, TAsmComplex*) {}
void AsmScale(TAsmComplex*, int32_t, float) {}
void AsmReorder(TAsmComplex*, int32_t, const uint16_t*, bool, TAsmComplex*) {}
const uint16_t* BitRevTable(int32_t) { return nullptr; }
