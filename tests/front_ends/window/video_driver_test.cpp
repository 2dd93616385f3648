/*
 * Checks the rules that choose how the window gets drawn: which SDL video drivers to try and in
 * what order, which presenter suits a host, and how driver and renderer names are classified. The
 * driver order and the presenter choice are each driven by a table, whose rows gtest passes one at
 * a time to a TEST_P body through GetParam. The name checks are plain tests with their inputs
 * inline. What a rule depends on is handed in as an argument, so a row can describe a host other
 * than the one running the test.
 */
#include "front_ends/window/video_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace front_ends::window {
namespace {

// The drivers Debian's SDL 2.26 is built with, in its order.
const std::vector<std::string_view> debian_drivers{"x11",       "wayland", "KMSDRM",
                                                   "offscreen", "dummy",   "evdev"};

struct DriverCase {
  const char* name;
  // With nullopt the order is derived from debian_drivers; a given list keeps its own order and
  // spelling.
  std::optional<std::string_view> asked;  // SDL_VIDEODRIVER
  bool wayland_usable;
  std::string tried;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DriverCase.
// Failures then show the row's name instead of its raw bytes.
void PrintTo(const DriverCase& c, std::ostream* out) {
  *out << c.name;
}

class VideoDriversToTry : public testing::TestWithParam<DriverCase> {};

TEST_P(VideoDriversToTry, FollowTheUserAndNeverReachASeatlessWayland) {
  const DriverCase& c = GetParam();
  EXPECT_EQ(video_drivers_to_try(c.asked, debian_drivers, c.wayland_usable), c.tried);
}

// With no list asked for, wayland moves from second place to first when usable and is dropped when
// not. "WAYLAND,x11" without a seat gives "x11", so the name is matched in any case. Row names
// become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Environments, VideoDriversToTry,
    testing::Values(DriverCase{"X11Desktop", std::nullopt, false,
                               "x11,KMSDRM,offscreen,dummy,evdev"},
                    // A usable Wayland goes first, natively.
                    DriverCase{"WaylandWithSeat", std::nullopt, true,
                               "wayland,x11,KMSDRM,offscreen,dummy,evdev"},
                    DriverCase{"UsersListKept", "x11,offscreen", true, "x11,offscreen"},
                    DriverCase{"UsersWaylandKept", "Wayland,x11", true, "Wayland,x11"},
                    // In any case the seatless Wayland is left out, the rest kept.
                    DriverCase{"UsersWaylandWithoutSeat", "WAYLAND,x11", false, "x11"},
                    DriverCase{"OnlyWaylandWithoutSeat", "wayland", false, ""},
                    DriverCase{"EmptyNamesSkipped", ",x11,,dummy,", false, "x11,dummy"},
                    DriverCase{"EmptyList", "", true, ""}),
    [](const testing::TestParamInfo<DriverCase>& named) { return named.param.name; });

TEST(DriverListNames, MatchesWholeNamesInAnyCase) {
  EXPECT_TRUE(driver_list_names("x11,Offscreen", "offscreen"));
  EXPECT_TRUE(driver_list_names("DUMMY", "dummy"));
  // "offscreen2" begins with the wanted name, so a plain substring search would fail here.
  EXPECT_FALSE(driver_list_names("offscreen2,x11", "offscreen"));
  EXPECT_FALSE(driver_list_names("", "dummy"));
}

struct PresenterCase {
  const char* name;
  bool render_driver_asked;
  std::string_view video_driver;
  bool gl_forced_to_software;
  bool renders_on_gpu;
  PresenterKind presenter;
  bool server_asked;  // whether the display server had to answer
};

void PrintTo(const PresenterCase& c, std::ostream* out) {
  *out << c.name;
}

class PreferredPresenter : public testing::TestWithParam<PresenterCase> {};

TEST_P(PreferredPresenter, IsTheRendererOnlyWhereAGpuDraws) {
  const PresenterCase& c = GetParam();
  bool asked = false;
  const PresenterKind kind = preferred_presenter({
      .render_driver_asked = c.render_driver_asked,
      .video_driver = c.video_driver,
      .gl_forced_to_software = c.gl_forced_to_software,
      .display_server_renders_on_gpu =
          [&] {
            // Records that the query was made, so the test can also check when the server is left
            // alone.
            asked = true;
            return c.renders_on_gpu;
          },
  });
  EXPECT_EQ(kind, c.presenter);
  // X11GlForcedToSoftware offers a GPU yet expects the framebuffer with no query: the forced
  // setting has to decide before the server is asked.
  EXPECT_EQ(asked, c.server_asked);
}

constexpr auto renderer = PresenterKind::renderer;
constexpr auto framebuffer = PresenterKind::window_framebuffer;

INSTANTIATE_TEST_SUITE_P(
    Hosts, PreferredPresenter,
    testing::Values(
        PresenterCase{"X11WithGpu", false, "x11", false, true, renderer, true},
        PresenterCase{"X11WithoutGpu", false, "x11", false, false, framebuffer, true},
        PresenterCase{"X11GlForcedToSoftware", false, "x11", true, true, framebuffer, false},
        PresenterCase{"WindowsWithGpu", false, "windows", false, true, renderer, true},
        PresenterCase{"WindowsWarp", false, "windows", false, false, framebuffer, true},
        // The renderer, in one pass where its OpenGL is on the processor.
        PresenterCase{"Wayland", false, "wayland", false, false, renderer, false},
        PresenterCase{"Offscreen", false, "offscreen", false, true, framebuffer, false},
        PresenterCase{"Dummy", false, "dummy", false, true, framebuffer, false},
        PresenterCase{"UserAskedForARenderer", true, "x11", false, false, renderer, false}),
    [](const testing::TestParamInfo<PresenterCase>& named) { return named.param.name; });

TEST(ProcessorRasteriser, IsToldByMesasNames) {
  for (const std::string_view name :
       {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer", "Mesa X11 swrast"}) {
    EXPECT_TRUE(is_processor_rasteriser(name)) << name;
  }
  // The AMD name contains "LLVM" as the llvmpipe one does, so that word alone must not mark a
  // processor rasteriser.
  for (const std::string_view name :
       {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6)",
        "NVIDIA GeForce GTX 1060/PCIe/SSE2", ""}) {
    EXPECT_FALSE(is_processor_rasteriser(name)) << name;
  }
}

TEST(InvisibleDriver, IsOneThatShowsNothing) {
  for (const std::string_view name : {"offscreen", "dummy", "evdev"}) {
    EXPECT_TRUE(is_invisible_driver(name)) << name;
  }
  // KMSDRM counts as visible: it needs no desktop but still draws to a screen.
  for (const std::string_view name : {"x11", "wayland", "KMSDRM", "windows"}) {
    EXPECT_FALSE(is_invisible_driver(name)) << name;
  }
}

}  // namespace
}  // namespace front_ends::window
