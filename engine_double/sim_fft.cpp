// Placeholder until the engine lands.
#include "sim_fft.h"
void SimFFT(int32_t, TSimComplexArray&, bool) {}
void SimForwardFFT(const TSimComplex*, TSimComplex*, int32_t) {}
void SimInverseFFT(const TSimComplex*, TSimComplex*, int32_t) {}
