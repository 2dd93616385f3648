#include "machine/numeric.h"

#include <cfenv>
#include <cmath>

#include "machine/system.h"

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#define KESTRA1_X87 1
#endif

namespace machine {
namespace {

std::fenv_t host_environment;
#if KESTRA1_X87
fpu_control_t host_x87_control;
// Round to nearest, 64-bit significand, every exception masked: failures are
// tested in code, so the processor must not trap.
constexpr fpu_control_t working_x87_control = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM |
                                              _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM |
                                              _FPU_MASK_UM | _FPU_MASK_PM;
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

}  // namespace

void establish_numeric_environment() {
  std::fegetenv(&host_environment);
  std::fesetround(FE_TONEAREST);
#if KESTRA1_X87
  _FPU_GETCW(host_x87_control);
  fpu_control_t control = working_x87_control;
  _FPU_SETCW(control);
#endif
}

void restore_numeric_environment() {
#if KESTRA1_X87
  _FPU_SETCW(host_x87_control);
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
  return std::cos(x);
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
