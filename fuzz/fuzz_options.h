#pragma once
// The run's switches from one fuzz input byte: bit 0 the double engine,
// 1 numbering, 2 inverse, 3 and 4 the two reorder options; and a small block
// size from another.
#include <cstdint>

#include "transform_run.h"

inline tornel::RunOptions OptionsFromFlags(uint8_t flags)
{
    tornel::RunOptions options;
    options.fft64 = flags & 1;
    options.numbering = flags & 2;
    options.inverse = flags & 4;
    options.reorderFft = flags & 8;
    options.reorderIfft = flags & 16;
    return options;
}

// A power of two from 2 to 256 for the single engine, 1 to 64 for the double
// one: small enough for many blocks in one input.
inline int SmallBlockSize(const tornel::RunOptions& options, uint8_t size)
{
    return options.fft64 ? 1 + size % 64 : 2 << (size % 8);
}
