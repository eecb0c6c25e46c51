#pragma once
// Tornel's results are defined in x87 extended precision: long double must
// carry a 64-bit significand.
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended format");
