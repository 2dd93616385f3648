// The numeric rules of set-up: the working real, its operations and the
// conversion back to 16-bit integers.
//
// The working real is the compiler's long double, which is, per target:
//   x86-64 Linux (g++, clang)      x87 extended: 64-bit significand
//   x86-64 Windows (mingw-w64)     x87 extended: 64-bit significand, the same
//   aarch64 Linux                  IEEE binary128: 113-bit significand
//   WebAssembly (emscripten)       IEEE binary128: 113-bit significand
// The wider ones give every value this program computes all the same (its
// table and colours need far less); the cosine is the program's own, so no
// host's C library decides a value. Every operation rounds to nearest, ties
// to even.
// Instead of unmasking processor exceptions, each operation tests its own
// failure in code and raises the run-time error from there:
//   division by zero                          -> 11 "Division by zero"
//   a result too large, a failed conversion   ->  6 "Overflow"
//   cos of NaN, infinity or |x| > 2^31        ->  5 "Illegal function call"
// The report names the address the failing operation would have returned to.
#pragma once

#include <cstdint>

namespace machine {

using real = long double;

// Puts round-to-nearest in force (and, on x87, 64-bit precision) and saves
// what was there, so the end step can give the host its own back.
void establish_numeric_environment();
void restore_numeric_environment();

real int16_to_real(std::int16_t n);
real real_multiply(real x, double c);
real real_divide(real x, double c);
real real_divide(real x, float c);
real real_add(real x, double c);
real cos(real x);
std::int16_t real_to_int16(real x);

}  // namespace machine
