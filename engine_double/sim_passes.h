#pragma once
// One pass of the mixed-radix transform, and the root table that the
// odd-radix butterfly reads.
#include <cstdint>

#include "sim_fft.h"

// T[0 .. r-1] with T[k] ~ exp(-2*pi*i*k/r): T[1] from the cosine and sine of
// omega = 2*pi/r held as a double, the higher entries as repeated products
// T[k+1] = T[1] * T[k], so their rounding error grows with k.
void SimRadixTrigTable(int32_t r, TSimComplex* T);

// Applies radix r to data[0 .. S*r*R - 1] in place, where S is the product of
// the factors before r and R the product of those after it. For each position
// d < S and group g < R, the r values data[d + g*S*r + k*S] are multiplied by
// their twiddles W[k] ~ exp(-2*pi*i*d*k/(S*r)) and transformed by the
// butterfly for r.
void SimTwiddlePass(int32_t S, int32_t r, int32_t R, TSimComplex* data);
