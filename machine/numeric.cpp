#include "machine/numeric.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "machine/system.h"

#if defined(__x86_64__) || defined(__i386__)
#define KESTRA1_X87 1
#endif

namespace machine {
namespace {

std::fenv_t host_environment;
#if KESTRA1_X87
// The x87 control word, read and written by the processor's own
// instructions: the same on every x86 host, Linux or Windows.
std::uint16_t read_x87_control() {
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}
void write_x87_control(std::uint16_t control) {
  __asm__ volatile("fldcw %0" : : "m"(control));
}
std::uint16_t host_x87_control;
// Round to nearest (RC 00), 64-bit significand (PC 11), every exception
// masked (bits 0 to 5): failures are tested in code, so the processor must
// not trap.
constexpr std::uint16_t working_x87_control = 0x033F;
#endif

constexpr real cos_argument_limit = 2147483648.0L;  // 2^31

[[noreturn]] __attribute__((noinline)) void fail(int number, const void* return_address) {
  raise_run_time_error(number, return_address);
}

real checked(real result, const void* return_address) {
  if (std::isinf(result)) {
    fail(overflow, return_address);
  }
  return result;
}

// The cosine, written here rather than taken from the host's library: libm
// cosines differ in their last bits between hosts (one is the x87's own
// fcos, out by 2^20 units near the zeros), and no host may decide a frame.
// Every step is a plain rounded operation of the working real, so the
// result is the same bit for bit on every host with the same working real.
//
// Accuracy, for the arguments of this program (|x| < 13) and far beyond
// (|x| <= 2^20): within one unit in the last place of the true cosine,
// compared with glibc's cosl on x87 by the tests. Nearer 2^31 the reduction
// still works to about 2^-250 absolute, but no better.

// pi/2 in pieces of at most 33 significant bits, 321 bits in all: a piece
// times a quadrant count below 2^31 is exact in a 64-bit significand, and
// the sum is long enough for a 113-bit one next to a zero of the cosine.
constexpr real half_pi_pieces[] = {
    0x1921fb544p-32L, 0x42d18469p-64L, 0x898cc517p-96L,  0x1b839a2p-128L,  0x52049c11p-160L,
    0x14cf98e8p-192L, 0x4177d4cp-224L, 0x76273644p-256L, 0xa29410f3p-288L, 0x1c6809bbp-320L};
constexpr real two_over_pi = 0.636619772367581343075535053490057448L;

// Taylor terms of cos and sin up to where a term at |r| = 0.8 falls below
// the working real's last bit; more terms for a wider significand.
constexpr int series_terms() {
  long double term = 1.0L;
  int n = 0;
  const long double limit = std::numeric_limits<real>::epsilon() / 64;
  while (term > limit) {
    ++n;
    term *= 0.64L / static_cast<long double>((2 * n - 1) * (2 * n));
  }
  return n + 1;
}
constexpr int terms = series_terms();

struct Series {
  real cos[terms];  // (-1)^n / (2n)!
  real sin[terms];  // (-1)^n / (2n + 1)!
};

constexpr Series make_series() {
  Series s{};
  real factorial = 1.0L;
  for (int n = 0; n < terms; ++n) {
    if (n > 0) {
      factorial *= static_cast<real>(2 * n - 1) * static_cast<real>(2 * n);
    }
    const real sign = n % 2 == 0 ? 1.0L : -1.0L;
    s.cos[n] = sign / factorial;
    s.sin[n] = sign / (factorial * static_cast<real>(2 * n + 1));
  }
  return s;
}
constexpr Series series = make_series();

// x reduced by a whole number k of pi/2, as hi + lo with |lo| below half a
// unit of hi, and k mod 4.
struct Reduced {
  real hi;
  real lo;
  int quadrant;
};

Reduced reduce(real x) {
  const real k = std::nearbyint(x * two_over_pi);
  real r = x;
  real tail = 0.0L;
  for (const real piece : half_pi_pieces) {
    const real product = k * piece;  // exact
    const real s = r - product;
    // What the subtraction rounded away (two-sum).
    const real back = s - r;
    tail += (r - (s - back)) + (-product - back);
    r = s;
  }
  const real hi = r + tail;
  const real lo = tail - (hi - r);
  return Reduced{hi, lo, static_cast<int>(static_cast<long long>(k) & 3)};
}

// cos(hi + lo) for |hi| <= about pi/4.
real cos_kernel(real hi, real lo) {
  const real z = hi * hi;
  real p = series.cos[terms - 1];
  for (int n = terms - 2; n >= 2; --n) {
    p = p * z + series.cos[n];
  }
  const real half_z = z * 0.5L;
  const real w = 1.0L - half_z;
  // 1 - z/2 rounded, with what it rounded away added back in.
  return w + (((1.0L - w) - half_z) + (z * z * p - hi * lo));
}

// sin(hi + lo) for |hi| <= about pi/4.
real sin_kernel(real hi, real lo) {
  const real z = hi * hi;
  real p = series.sin[terms - 1];
  for (int n = terms - 2; n >= 1; --n) {
    p = p * z + series.sin[n];
  }
  return hi + ((z * hi) * p + (lo - lo * (z * 0.5L)));
}

real own_cosine(real x) {
  const Reduced r = reduce(std::fabs(x));
  switch (r.quadrant) {
    case 0:
      return cos_kernel(r.hi, r.lo);
    case 1:
      return -sin_kernel(r.hi, r.lo);
    case 2:
      return -cos_kernel(r.hi, r.lo);
    default:
      return sin_kernel(r.hi, r.lo);
  }
}

}  // namespace

void establish_numeric_environment() {
  std::fegetenv(&host_environment);
  std::fesetround(FE_TONEAREST);
#if KESTRA1_X87
  host_x87_control = read_x87_control();
  write_x87_control(working_x87_control);
#endif
}

void restore_numeric_environment() {
#if KESTRA1_X87
  write_x87_control(host_x87_control);
#endif
  std::fesetenv(&host_environment);
}

real int16_to_real(std::int16_t n) {
  return static_cast<real>(n);
}

__attribute__((noinline)) real real_multiply(real x, double c) {
  return checked(x * static_cast<real>(c), __builtin_return_address(0));
}

__attribute__((noinline)) real real_divide(real x, double c) {
  if (c == 0.0) {
    fail(division_by_zero, __builtin_return_address(0));
  }
  return checked(x / static_cast<real>(c), __builtin_return_address(0));
}

__attribute__((noinline)) real real_divide(real x, float c) {
  if (c == 0.0F) {
    fail(division_by_zero, __builtin_return_address(0));
  }
  return checked(x / static_cast<real>(c), __builtin_return_address(0));
}

__attribute__((noinline)) real real_add(real x, double c) {
  return checked(x + static_cast<real>(c), __builtin_return_address(0));
}

__attribute__((noinline)) real cos(real x) {
  if (std::isnan(x) || std::isinf(x) || std::fabs(x) > cos_argument_limit) {
    fail(illegal_function_call, __builtin_return_address(0));
  }
  if (x == 0.0L || std::fpclassify(x) == FP_SUBNORMAL) {
    return 1.0L;
  }
  // Its own steps round to nearest at the full precision whatever the
  // caller had in force, and the caller gets its environment back, flags
  // and all.
  std::fenv_t caller;
  std::feholdexcept(&caller);
  std::fesetround(FE_TONEAREST);
#if KESTRA1_X87
  const std::uint16_t caller_x87_control = read_x87_control();
  write_x87_control(working_x87_control);
#endif
  const real result = own_cosine(x);
#if KESTRA1_X87
  write_x87_control(caller_x87_control);
#endif
  std::fesetenv(&caller);
  return result;
}

__attribute__((noinline)) std::int16_t real_to_int16(real x) {
  if (std::isnan(x) || std::isinf(x)) {
    fail(overflow, __builtin_return_address(0));
  }
  // nearbyint rounds by the current mode, which is to nearest, ties to even.
  const real n = std::nearbyint(x);
  if (n < -32768.0L || n > 32767.0L) {
    fail(overflow, __builtin_return_address(0));
  }
  return static_cast<std::int16_t>(n);
}

}  // namespace machine
