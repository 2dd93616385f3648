#include "machine/numeric.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <regex>

#include "tests/support/module_base.h"
#include "tests/support/program_run.h"

namespace {

class NumericRules : public ::testing::Test {
 protected:
  void SetUp() override { machine::establish_numeric_environment(); }
  void TearDown() override { machine::restore_numeric_environment(); }
};

TEST_F(NumericRules, ConvertsToInt16RoundingHalvesToEven) {
  const std::pair<machine::real, int> cases[] = {
      {0.5L, 0},         {1.5L, 2},           {2.5L, 2},          {-0.5L, 0},  {-1.5L, -2},
      {63.99383L, 64},   {63.5016L, 64},      {0.49835L, 0},      {31.5L, 32}, {15.5L, 16},
      {32767.4L, 32767}, {-32768.5L, -32768}, {-32768.0L, -32768}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(machine::real_to_int16(value), expected) << static_cast<double>(value);
  }
}

TEST_F(NumericRules, IntegersBecomeRealsExactly) {
  EXPECT_EQ(machine::int16_to_real(-32768), -32768.0L);
  EXPECT_EQ(machine::int16_to_real(640), 640.0L);
}

TEST_F(NumericRules, CosineOfZeroIsExactlyOne) {
  EXPECT_EQ(machine::cos(0.0L), 1.0L);
  EXPECT_EQ(machine::cos(-0.0L), 1.0L);
  EXPECT_EQ(machine::cos(std::numeric_limits<machine::real>::denorm_min()), 1.0L);
  EXPECT_EQ(machine::cos(-1.25L), machine::cos(1.25L));
  // The largest argument still taken: no report, a value in range.
  const machine::real at_limit = machine::cos(2147483648.0L);
  EXPECT_LE(std::fabs(at_limit), 1.0L);
}

TEST_F(NumericRules, KeepsTheExtendedPrecisionBetweenSteps) {
  // 1 + 2^-60 is lost in binary64 but kept by the x87 working real.
  const machine::real sum = machine::real_add(1.0L, 0x1p-60);
  if constexpr (std::numeric_limits<machine::real>::digits >= 64) {
    EXPECT_GT(sum, 1.0L);
  } else {
    EXPECT_EQ(sum, 1.0L);
  }
}

// The cosine is the program's own, so its every bit is the same on every
// host with the x87 working real (x86-64 Linux and Windows alike), whatever
// the host's C library does. The values are this cosine's on x86-64 Linux,
// within one unit in the last place of glibc's there.
TEST_F(NumericRules, CosineGivesTheSameBitsOnEveryX87Host) {
  if constexpr (std::numeric_limits<machine::real>::digits == 64) {
    const std::pair<machine::real, machine::real> cases[] = {
        {0x8p-23L, 0xf.fffffffff8p-4L},
        {0x8p-4L, 0xe.0a94032dbea7ceep-4L},
        {0x8p-3L, 0x8.a51407da8345c92p-4L},
        // The nearest working real to pi/2, and the wave table's arguments
        // nearest an integer and nearest a zero.
        {0xc.90fdaa22168c234p-3L, 0xc.4c6628b80dc1cd1p-67L},
        {0xb.4f4ab2b820ba99ap-6L, 0xf.c03612b42908576p-4L},
        {0xc.90fdaa21eb7ap-3L, 0xa.c488d313198a2ep-41L},
        {0xb.dc08fef6696e566p-2L, -0xf.c03612b40abeecdp-4L},
        {0x9.6cbe3f99709b8p-1L, -0x8.13669e4e5327a28p-39L},
        {0xcp-2L, -0xf.d7025f42f2e9308p-4L},
        {0xf.424p+16L, 0xe.fcefcc836996357p-4L},
        {0x8p+28L, 0xf.38616a898f2a4a3p-6L},
    };
    for (const auto& [x, expected] : cases) {
      EXPECT_EQ(machine::cos(x), expected) << static_cast<double>(x);
    }
  } else {
    // A wider working real: the same values, rounded to 64 bits, to within
    // the rounding.
    EXPECT_NEAR(static_cast<double>(machine::cos(0.5L)), 0.87758256189037271612, 1e-16);
  }
}

TEST_F(NumericRules, CosineLeavesTheCallersEnvironment) {
  std::fesetround(FE_UPWARD);
  const machine::real upward = machine::cos(1.0L);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);
  // Its own steps round to nearest whatever the caller has in force.
  EXPECT_EQ(upward, machine::cos(1.0L));
}

#if defined(__GLIBC__)
// Against the C library's cosl on many arguments: the wave table's, a spread
// across the range taken, and those next to the zeros, where a cosine's
// argument reduction shows.
TEST_F(NumericRules, CosineIsWithinOneUnitOfTheCLibrarys) {
  const auto within_one_unit = [](machine::real x) {
    const machine::real ours = machine::cos(x);
    const machine::real theirs = ::cosl(x);
    const machine::real unit = std::nextafter(std::fabs(theirs), HUGE_VALL) - std::fabs(theirs);
    return std::fabs(ours - theirs) <= unit;
  };
  for (int i = 0; i <= 640; ++i) {
    const machine::real x = static_cast<machine::real>(i) * 6.28318530716L / 320.0L;
    EXPECT_TRUE(within_one_unit(x)) << "wave table argument " << i;
  }
  std::mt19937_64 random(13);
  for (const machine::real range : {16.0L, 1048576.0L, 2147483648.0L}) {
    std::uniform_real_distribution<machine::real> spread(-range, range);
    for (int i = 0; i < 20000; ++i) {
      const machine::real x = spread(random);
      ASSERT_TRUE(within_one_unit(x)) << static_cast<double>(x);
    }
  }
  constexpr machine::real half_pi = 1.5707963267948966192313216916397514L;
  for (int k = 1; k < 20000; k += 2) {
    machine::real x = std::nextafter(k * half_pi, 0.0L);
    for (int step = 0; step < 3; ++step, x = std::nextafter(x, HUGE_VALL)) {
      ASSERT_TRUE(within_one_unit(x)) << static_cast<double>(x);
    }
  }
}
#endif

// Each failing operation ends the program through the report, naming the
// message of its error number, and exits with that number.
struct Failure {
  const char* what;
  void (*entry)();
  const char* message;
  int exit_code;
};

const Failure failures[] = {
    {"conversion past 32767", [] { machine::real_to_int16(32767.5L); }, "Overflow", 6},
    {"conversion below -32768", [] { machine::real_to_int16(-32769.0L); }, "Overflow", 6},
    {"conversion of NaN", [] { machine::real_to_int16(std::nanl("")); }, "Overflow", 6},
    {"conversion of infinity", [] { machine::real_to_int16(HUGE_VALL); }, "Overflow", 6},
    {"division by zero", [] { machine::real_divide(1.0L, 0.0); }, "Division by zero", 11},
    {"division by a zero single", [] { machine::real_divide(1.0L, 0.0F); }, "Division by zero", 11},
    {"a product too large",
     [] { machine::real_multiply(std::numeric_limits<machine::real>::max(), 2.0); }, "Overflow", 6},
    {"cosine past 2^31", [] { machine::cos(std::nextafter(2147483648.0L, HUGE_VALL)); },
     "Illegal function call", 5},
    {"cosine of infinity", [] { machine::cos(-HUGE_VALL); }, "Illegal function call", 5},
    {"cosine of NaN", [] { machine::cos(std::nanl("")); }, "Illegal function call", 5},
};

TEST(NumericFailures, StopTheProgramWithTheirRunTimeError) {
  for (const Failure& f : failures) {
    front_ends::recorder::Recorder recorder;
    const auto run = test_support::run_with_output(recorder, machine::Program{[] {}, f.entry});
    const std::regex report("\r\n" + std::string(f.message) +
                            " in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(run.standard_output, report))
        << f.what << ": " << run.standard_output;
    EXPECT_EQ(run.exit_code, f.exit_code) << f.what;
    // No mode was set, so there is no display to hand back.
    EXPECT_EQ(recorder.closes, 0) << f.what;
  }
}

std::uintptr_t reported_address(const std::string& report) {
  const auto at = report.find("address ");
  const std::string digits = report.substr(at + 8, 9);
  return (std::stoul(digits.substr(0, 4), nullptr, 16) << 16) |
         std::stoul(digits.substr(5, 4), nullptr, 16);
}

__attribute__((noinline)) void fail_in_conversion() {
  machine::real_to_int16(1e6L);
  ADD_FAILURE() << "the conversion returned";
}

TEST(NumericFailures, ReportTheAddressOfTheFailingCall) {
  front_ends::recorder::Recorder recorder;
  const auto run =
      test_support::run_with_output(recorder, machine::Program{[] {}, fail_in_conversion});
  const std::uintptr_t load_base =
      test_support::module_base_of(reinterpret_cast<const void*>(&fail_in_conversion));
  const auto function = reinterpret_cast<std::uintptr_t>(&fail_in_conversion);
  // The return address of the failing call lies just inside its caller.
  const std::uintptr_t returned_to = load_base + reported_address(run.standard_output);
  EXPECT_GT(returned_to, function);
  EXPECT_LT(returned_to, function + 512);
}

}  // namespace
