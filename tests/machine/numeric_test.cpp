#include "machine/numeric.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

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
    machine::recorder::Recorder recorder;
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
  machine::recorder::Recorder recorder;
  const auto run =
      test_support::run_with_output(recorder, machine::Program{[] {}, fail_in_conversion});
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&fail_in_conversion), &info), 0);
  const auto load_base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  const auto function = reinterpret_cast<std::uintptr_t>(&fail_in_conversion);
  // The return address of the failing call lies just inside its caller.
  const std::uintptr_t returned_to = load_base + reported_address(run.standard_output);
  EXPECT_GT(returned_to, function);
  EXPECT_LT(returned_to, function + 512);
}

}  // namespace
