/*
 * Checks the path from an SDL key event to the byte left at port 60h, in two stages. The first
 * tests call scan_code_bytes directly, with a table of chosen keys and then a sweep over a whole
 * US keyboard that checks rules instead of listed values. The later ones send runs of events
 * through a KeyRouter, hand the bytes it returns to a KeyboardController in order, and compare
 * what the port holds at the end. Each run gets a fresh router and keyboard, so no state passes
 * from one case to another.
 */
#include "machine/window/scan_codes.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <vector>

#include "machine/front_end.h"
#include "machine/window/key_routing.h"

namespace machine {
namespace {

// Builds the expected value in the type scan_code_bytes is compared in, so that one comparison
// does for the whole sequence. The length doubles as the write index and must start at zero.
// Nothing here checks the list against the room in bytes; the longest list given is the six bytes
// of Pause.
ScanCodeBytes bytes_of(const std::vector<std::uint8_t>& list) {
  ScanCodeBytes out;
  for (const std::uint8_t b : list) {
    out.bytes[static_cast<std::size_t>(out.length++)] = b;
  }
  return out;
}

struct KeyCase {
  const char* name;
  SDL_Scancode key;
  bool pressed;
  // ctrl and alt are the modifiers held when the key event comes. They matter where one key has
  // several codes: Print Screen sends 0x54 with Alt and a four-byte sequence without.
  bool ctrl;
  bool alt;
  std::vector<std::uint8_t> bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace; a
// failure then shows the case's name in place of a dump of raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

class ScanCodes : public testing::TestWithParam<KeyCase> {};

TEST_P(ScanCodes, AreWhatAPcKeyboardSends) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(scan_code_bytes(c.key, c.pressed, c.ctrl, c.alt), bytes_of(c.bytes));
}

// A break is usually the make with 0x80 added to its last byte: A goes from 0x1E to 0x9E, right
// Ctrl from E0 1D to E0 9D. Print Screen undoes its two pairs in reverse order, E0 B7 before E0
// AA. Pause carries its release bytes inside the make, 9D C5 after 1D 45, and its own release
// sends nothing. The names become test name suffixes, so they must be unique and keep to letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, ScanCodes,
    testing::Values(
        KeyCase{"EscMake", SDL_SCANCODE_ESCAPE, true, false, false, {0x01}},
        KeyCase{"EscBreak", SDL_SCANCODE_ESCAPE, false, false, false, {0x81}},
        KeyCase{"AMake", SDL_SCANCODE_A, true, false, false, {0x1E}},
        KeyCase{"ABreak", SDL_SCANCODE_A, false, false, false, {0x9E}},
        KeyCase{"CWithCtrlIsJustC", SDL_SCANCODE_C, true, true, false, {0x2E}},
        KeyCase{"LeftCtrl", SDL_SCANCODE_LCTRL, true, false, false, {0x1D}},
        KeyCase{"F12", SDL_SCANCODE_F12, true, false, false, {0x58}},
        KeyCase{"KeypadSeven", SDL_SCANCODE_KP_7, true, false, false, {0x47}},
        KeyCase{"KeypadStar", SDL_SCANCODE_KP_MULTIPLY, false, false, false, {0xB7}},
        KeyCase{"RightCtrlMake", SDL_SCANCODE_RCTRL, true, false, false, {0xE0, 0x1D}},
        KeyCase{"RightCtrlBreak", SDL_SCANCODE_RCTRL, false, false, false, {0xE0, 0x9D}},
        KeyCase{"UpMake", SDL_SCANCODE_UP, true, false, false, {0xE0, 0x48}},
        KeyCase{"HomeBreak", SDL_SCANCODE_HOME, false, false, false, {0xE0, 0xC7}},
        KeyCase{"KeypadEnter", SDL_SCANCODE_KP_ENTER, true, false, false, {0xE0, 0x1C}},
        KeyCase{"KeypadSlash", SDL_SCANCODE_KP_DIVIDE, true, false, false, {0xE0, 0x35}},
        KeyCase{"Menu", SDL_SCANCODE_APPLICATION, false, false, false, {0xE0, 0xDD}},
        KeyCase{"PrintScreenMake",
                SDL_SCANCODE_PRINTSCREEN,
                true,
                false,
                false,
                {0xE0, 0x2A, 0xE0, 0x37}},
        KeyCase{"PrintScreenBreak",
                SDL_SCANCODE_PRINTSCREEN,
                false,
                false,
                false,
                {0xE0, 0xB7, 0xE0, 0xAA}},
        KeyCase{"SysRq", SDL_SCANCODE_PRINTSCREEN, true, false, true, {0x54}},
        KeyCase{"PauseMake",
                SDL_SCANCODE_PAUSE,
                true,
                false,
                false,
                {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        KeyCase{"PauseReleaseSendsNothing", SDL_SCANCODE_PAUSE, false, false, false, {}},
        KeyCase{"CtrlBreak", SDL_SCANCODE_PAUSE, true, true, false, {0xE0, 0x46, 0xE0, 0xC6}},
        KeyCase{"NotOnAPcKeyboard", SDL_SCANCODE_F20, true, false, false, {}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Every position of the 104-key US layout.
const SDL_Scancode us_keyboard[] = {SDL_SCANCODE_ESCAPE,      SDL_SCANCODE_F1,
                                    SDL_SCANCODE_F2,          SDL_SCANCODE_F3,
                                    SDL_SCANCODE_F4,          SDL_SCANCODE_F5,
                                    SDL_SCANCODE_F6,          SDL_SCANCODE_F7,
                                    SDL_SCANCODE_F8,          SDL_SCANCODE_F9,
                                    SDL_SCANCODE_F10,         SDL_SCANCODE_F11,
                                    SDL_SCANCODE_F12,         SDL_SCANCODE_PRINTSCREEN,
                                    SDL_SCANCODE_SCROLLLOCK,  SDL_SCANCODE_PAUSE,
                                    SDL_SCANCODE_GRAVE,       SDL_SCANCODE_1,
                                    SDL_SCANCODE_2,           SDL_SCANCODE_3,
                                    SDL_SCANCODE_4,           SDL_SCANCODE_5,
                                    SDL_SCANCODE_6,           SDL_SCANCODE_7,
                                    SDL_SCANCODE_8,           SDL_SCANCODE_9,
                                    SDL_SCANCODE_0,           SDL_SCANCODE_MINUS,
                                    SDL_SCANCODE_EQUALS,      SDL_SCANCODE_BACKSPACE,
                                    SDL_SCANCODE_INSERT,      SDL_SCANCODE_HOME,
                                    SDL_SCANCODE_PAGEUP,      SDL_SCANCODE_NUMLOCKCLEAR,
                                    SDL_SCANCODE_KP_DIVIDE,   SDL_SCANCODE_KP_MULTIPLY,
                                    SDL_SCANCODE_KP_MINUS,    SDL_SCANCODE_TAB,
                                    SDL_SCANCODE_Q,           SDL_SCANCODE_W,
                                    SDL_SCANCODE_E,           SDL_SCANCODE_R,
                                    SDL_SCANCODE_T,           SDL_SCANCODE_Y,
                                    SDL_SCANCODE_U,           SDL_SCANCODE_I,
                                    SDL_SCANCODE_O,           SDL_SCANCODE_P,
                                    SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
                                    SDL_SCANCODE_BACKSLASH,   SDL_SCANCODE_DELETE,
                                    SDL_SCANCODE_END,         SDL_SCANCODE_PAGEDOWN,
                                    SDL_SCANCODE_KP_7,        SDL_SCANCODE_KP_8,
                                    SDL_SCANCODE_KP_9,        SDL_SCANCODE_KP_PLUS,
                                    SDL_SCANCODE_CAPSLOCK,    SDL_SCANCODE_A,
                                    SDL_SCANCODE_S,           SDL_SCANCODE_D,
                                    SDL_SCANCODE_F,           SDL_SCANCODE_G,
                                    SDL_SCANCODE_H,           SDL_SCANCODE_J,
                                    SDL_SCANCODE_K,           SDL_SCANCODE_L,
                                    SDL_SCANCODE_SEMICOLON,   SDL_SCANCODE_APOSTROPHE,
                                    SDL_SCANCODE_RETURN,      SDL_SCANCODE_KP_4,
                                    SDL_SCANCODE_KP_5,        SDL_SCANCODE_KP_6,
                                    SDL_SCANCODE_LSHIFT,      SDL_SCANCODE_Z,
                                    SDL_SCANCODE_X,           SDL_SCANCODE_C,
                                    SDL_SCANCODE_V,           SDL_SCANCODE_B,
                                    SDL_SCANCODE_N,           SDL_SCANCODE_M,
                                    SDL_SCANCODE_COMMA,       SDL_SCANCODE_PERIOD,
                                    SDL_SCANCODE_SLASH,       SDL_SCANCODE_RSHIFT,
                                    SDL_SCANCODE_UP,          SDL_SCANCODE_KP_1,
                                    SDL_SCANCODE_KP_2,        SDL_SCANCODE_KP_3,
                                    SDL_SCANCODE_KP_ENTER,    SDL_SCANCODE_LCTRL,
                                    SDL_SCANCODE_LGUI,        SDL_SCANCODE_LALT,
                                    SDL_SCANCODE_SPACE,       SDL_SCANCODE_RALT,
                                    SDL_SCANCODE_RGUI,        SDL_SCANCODE_APPLICATION,
                                    SDL_SCANCODE_RCTRL,       SDL_SCANCODE_LEFT,
                                    SDL_SCANCODE_DOWN,        SDL_SCANCODE_RIGHT,
                                    SDL_SCANCODE_KP_0,        SDL_SCANCODE_KP_PERIOD};

// The table above registers as Keys/ScanCodes, so this plain TEST can use the bare suite name with
// a different fixture.
TEST(ScanCodes, EveryUsKeyHasItsOwnMakeCodeAndAMatchingBreak) {
  // Catches a key dropped from the list or added to it by mistake; a duplicated key shows up below
  // as a shared code.
  ASSERT_EQ(std::size(us_keyboard), 104U);
  std::map<std::uint64_t, SDL_Scancode> seen;
  for (const SDL_Scancode key : us_keyboard) {
    const ScanCodeBytes make = scan_code_bytes(key, true, false, false);
    // Has to stop the test and not just record a failure, since length - 1 is used as an index
    // further down.
    ASSERT_GT(make.length, 0) << SDL_GetScancodeName(key);
    // Packs the make sequence into one integer, first byte highest: left Ctrl is 0x1D and right
    // Ctrl 0xE01D, so the prefix keeps them apart. Even the six bytes of Pause fit in the 64 bits.
    std::uint64_t sequence = 0;
    for (int i = 0; i < make.length; ++i) {
      sequence = sequence << 8 | make.bytes[static_cast<std::size_t>(i)];
    }
    // emplace leaves an existing entry alone, so on a clash seen[sequence] still names the key
    // that had the code first.
    EXPECT_TRUE(seen.emplace(sequence, key).second)
        << SDL_GetScancodeName(key) << " shares its code with "
        << SDL_GetScancodeName(seen[sequence]);
    if (key == SDL_SCANCODE_PAUSE) {
      continue;  // no break code
    }
    const ScanCodeBytes release = scan_code_bytes(key, false, false, false);
    ASSERT_GT(release.length, 0) << SDL_GetScancodeName(key);
    // The port ends on the make code's last byte going down and on it with
    // the release bit coming up.
    const std::uint8_t last_make = make.bytes[static_cast<std::size_t>(make.length - 1)];
    const std::uint8_t last_break = release.bytes[static_cast<std::size_t>(release.length - 1)];
    // Print Screen ends its make on 0x37 but its break on 0xAA, the release of the 0x2A sent near
    // the start, so the last-byte rule does not fit it.
    if (key != SDL_SCANCODE_PRINTSCREEN) {
      EXPECT_LT(last_make, 0x80) << SDL_GetScancodeName(key);
      EXPECT_EQ(last_break, last_make | 0x80) << SDL_GetScancodeName(key);
    }
  }
}

// What the port holds after a run of events reaches it in one refresh.
struct RouteCase {
  const char* name;
  struct Event {
    SDL_Scancode key;
    bool pressed;
    bool repeat;
    // The KMOD state given with this event. The test does not work it out from earlier events, so
    // a row that presses Alt must also set KMOD_LALT on the events that follow while it is held.
    Uint16 modifiers;
  };
  std::vector<Event> events;
  // Only the last byte delivered counts, so an extended key shows without its prefix: right arrow
  // sends E0 4D and leaves 0x4D.
  std::uint8_t port;
  // Counts requests over the whole run, so a held F11 that toggled again on its repeat would give
  // 2 where 1 is expected.
  int fullscreen_toggles;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyRouting : public testing::TestWithParam<RouteCase> {};

TEST_P(KeyRouting, LeavesThePortHoldingTheLastByte) {
  const RouteCase& c = GetParam();
  // One router serves the whole run because its answer to an event can depend on earlier ones:
  // Enter released after Alt has gone up is held back only because it went down with Alt.
  KeyRouter router;
  KeyboardController keyboard;
  int toggles = 0;
  for (const RouteCase::Event& e : c.events) {
    const KeyRoute route = router.route(e.key, e.pressed, e.repeat, e.modifiers);
    toggles += route.toggle_fullscreen ? 1 : 0;
    // An event that yields no bytes skips this loop and leaves the port as it was.
    for (int i = 0; i < route.bytes.length; ++i) {
      keyboard.deliver(route.bytes.bytes[static_cast<std::size_t>(i)]);
    }
  }
  EXPECT_EQ(keyboard.port_60h(), c.port);
  EXPECT_EQ(toggles, c.fullscreen_toggles);
}

constexpr SDL_Scancode esc = SDL_SCANCODE_ESCAPE;
constexpr SDL_Scancode enter = SDL_SCANCODE_RETURN;

// Esc tapped within one refresh gives 0x01 and then 0x81, and only the 0x81 is left to read. In
// AltEnterIsTheHosts Alt sends 0x38 and later 0xB8, and none of the four Enter events adds a byte,
// so 0xB8 stays. CtrlBreakIsJustKeys ends on the 0xC6 that closes the Pause make, as the release
// after it sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Events, KeyRouting,
    testing::Values(
        RouteCase{"EscDown", {{esc, true, false, 0}}, 0x01, 0},
        RouteCase{"EscRepeats", {{esc, true, false, 0}, {esc, true, true, 0}}, 0x01, 0},
        RouteCase{
            "EscTappedWithinARefresh", {{esc, true, false, 0}, {esc, false, false, 0}}, 0x81, 0},
        RouteCase{"AnotherKeyWhileEscHeld",
                  {{esc, true, false, 0}, {SDL_SCANCODE_A, true, false, 0}},
                  0x1E,
                  0},
        RouteCase{"EscRepeatsAgainAfterTheOtherKey",
                  {{esc, true, false, 0},
                   {SDL_SCANCODE_A, true, false, 0},
                   {SDL_SCANCODE_A, false, false, 0},
                   {esc, true, true, 0}},
                  0x01,
                  0},
        RouteCase{"RightArrowRepeat",
                  {{SDL_SCANCODE_RIGHT, true, false, 0}, {SDL_SCANCODE_RIGHT, true, true, 0}},
                  0x4D,
                  0},
        RouteCase{"RightArrowRelease",
                  {{SDL_SCANCODE_RIGHT, true, false, 0}, {SDL_SCANCODE_RIGHT, false, false, 0}},
                  0xCD,
                  0},
        RouteCase{"F11IsTheHosts",
                  {{esc, true, false, 0},
                   {SDL_SCANCODE_F11, true, false, 0},
                   {SDL_SCANCODE_F11, true, true, 0},
                   {SDL_SCANCODE_F11, false, false, 0}},
                  0x01,
                  1},
        // Alt reaches the port; Enter with it does not, not even its release
        // after Alt has gone up.
        RouteCase{"AltEnterIsTheHosts",
                  {{SDL_SCANCODE_LALT, true, false, KMOD_LALT},
                   {enter, true, false, KMOD_LALT},
                   {enter, true, true, KMOD_LALT},
                   {SDL_SCANCODE_LALT, false, false, 0},
                   {enter, true, true, 0},
                   {enter, false, false, 0}},
                  0xB8,
                  1},
        RouteCase{"EnterAloneIsAKey", {{enter, true, false, 0}}, 0x1C, 0},
        RouteCase{"CtrlCIsJustKeys",
                  {{SDL_SCANCODE_LCTRL, true, false, KMOD_LCTRL},
                   {SDL_SCANCODE_C, true, false, KMOD_LCTRL}},
                  0x2E,
                  0},
        RouteCase{"CtrlBreakIsJustKeys",
                  {{SDL_SCANCODE_LCTRL, true, false, KMOD_LCTRL},
                   {SDL_SCANCODE_PAUSE, true, false, KMOD_LCTRL},
                   {SDL_SCANCODE_PAUSE, false, false, KMOD_LCTRL}},
                  0xC6,
                  0}),
    [](const testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace machine
