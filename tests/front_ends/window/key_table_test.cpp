/*
 * Checks how SDL key events from a window become PC keyboard bytes, in two stages. The first tests
 * call pc_key_of alone, with chosen scancodes and then with a whole US layout, to show which PC
 * key a host position stands for. The routing cases then play a list of events through one
 * KeyRouter, deliver the bytes it returns to a KeyboardController, and compare what is left at
 * port 60h and how often full screen was asked for. Event order matters there, since the router
 * answers for keys pressed earlier in the same list.
 */
#include "front_ends/window/key_table.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "front_ends/window/key_routing.h"
#include "machine/front_end.h"

namespace front_ends::window {
namespace {

// Two host positions may share one PC key here, as Print Screen and SysRq do. Positions with no PC
// key must give none, and so must SDL_NUM_SCANCODES, which is one past the last scancode and so
// tests the upper bound of the lookup.
TEST(WindowKeyTable, NamesThePcKeyOfEachPosition) {
  const std::pair<SDL_Scancode, machine::PcKey> cases[] = {
      {SDL_SCANCODE_ESCAPE, machine::PcKey::escape},
      {SDL_SCANCODE_A, machine::PcKey::a},
      {SDL_SCANCODE_LCTRL, machine::PcKey::left_ctrl},
      {SDL_SCANCODE_F12, machine::PcKey::f12},
      {SDL_SCANCODE_KP_7, machine::PcKey::keypad_7},
      {SDL_SCANCODE_KP_MULTIPLY, machine::PcKey::keypad_multiply},
      {SDL_SCANCODE_RCTRL, machine::PcKey::right_ctrl},
      {SDL_SCANCODE_UP, machine::PcKey::up},
      {SDL_SCANCODE_HOME, machine::PcKey::home},
      {SDL_SCANCODE_KP_ENTER, machine::PcKey::keypad_enter},
      {SDL_SCANCODE_KP_DIVIDE, machine::PcKey::keypad_divide},
      {SDL_SCANCODE_APPLICATION, machine::PcKey::menu},
      {SDL_SCANCODE_LGUI, machine::PcKey::left_windows},
      {SDL_SCANCODE_PRINTSCREEN, machine::PcKey::print_screen},
      {SDL_SCANCODE_SYSREQ, machine::PcKey::print_screen},
      {SDL_SCANCODE_PAUSE, machine::PcKey::pause},
      // ISO keyboards: the key left of Enter is the backslash key's place.
      {SDL_SCANCODE_NONUSHASH, machine::PcKey::backslash},
      {SDL_SCANCODE_NONUSBACKSLASH, machine::PcKey::international_backslash},
      {SDL_SCANCODE_F20, machine::PcKey::none},
      {SDL_SCANCODE_UNKNOWN, machine::PcKey::none},
      {static_cast<SDL_Scancode>(SDL_NUM_SCANCODES), machine::PcKey::none},
  };
  for (const auto& [host, key] : cases) {
    // EXPECT rather than ASSERT lets the remaining pairs run after a mismatch. SDL gives an empty
    // name for a scancode it has no name for, so a failure on the out-of-range entry shows no key
    // name.
    EXPECT_EQ(pc_key_of(host), key) << SDL_GetScancodeName(host);
  }
}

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

// Builds a map from PC key back to host position, so that two positions giving the same key
// collide. With 104 distinct keys in the map, the closing check wants pc_keys to hold 105: a key
// added there without a US position breaks that sum.
TEST(WindowKeyTable, EveryUsPositionIsADifferentPcKey) {
  // Stops at once if the list has lost or gained an entry, because the count at the end means
  // nothing with a wrong list.
  ASSERT_EQ(std::size(us_keyboard), 104U);
  std::map<machine::PcKey, SDL_Scancode> seen;
  for (const SDL_Scancode host : us_keyboard) {
    const machine::PcKey key = pc_key_of(host);
    EXPECT_NE(key, machine::PcKey::none) << SDL_GetScancodeName(host);
    // emplace leaves an existing entry alone and returns false in second, so seen[key] in the
    // message still names the position that claimed the key first.
    EXPECT_TRUE(seen.emplace(key, host).second)
        << SDL_GetScancodeName(host) << " is the same key as " << SDL_GetScancodeName(seen[key]);
  }
  // The PC keys all but the 102-key keyboard's extra one.
  EXPECT_EQ(seen.size() + 1, machine::pc_keys.size());
}

// What the port holds after a run of events reaches it in one refresh.
struct RouteCase {
  // Also becomes the last part of the test's name, so it must be unique in the list and made of
  // letters, digits or underscores.
  const char* name;
  struct Event {
    SDL_Scancode key;
    bool pressed;
    bool repeat;
    // SDL's KMOD bits as they stand with this event: Alt's own press already carries KMOD_LALT,
    // and its release carries 0.
    Uint16 modifiers;
  };
  std::vector<Event> events;
  // Only the last byte delivered. A release is the press code with the top bit set, so Esc is 0x01
  // going down and 0x01 + 0x80 = 0x81 coming up.
  std::uint8_t port;
  int fullscreen_toggles;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyRouting : public testing::TestWithParam<RouteCase> {};

// Router and keyboard are made anew for each case, so no held key carries over from one case to
// the next.
TEST_P(KeyRouting, LeavesThePortHoldingTheLastByte) {
  const RouteCase& c = GetParam();
  KeyRouter router;
  machine::KeyboardController keyboard;
  int toggles = 0;
  for (const RouteCase::Event& e : c.events) {
    // One router sees the whole list. In AltEnterIsTheHosts the last two Enter events come with
    // modifiers 0, so only what it remembers of the earlier press can tell them from a plain
    // Enter.
    const KeyRoute route = router.route(e.key, e.pressed, e.repeat, e.modifiers);
    // Counted rather than noted as a flag, so that a held F11 which toggled again on its repeat
    // would give 2 and fail.
    toggles += route.toggle_fullscreen ? 1 : 0;
    // An event can yield no bytes, as F11 must, or several, as for extended keys with a prefix.
    // The named route keeps the bytes alive while the loop walks them.
    for (const std::uint8_t byte : route.bytes.view()) {
      keyboard.deliver(byte);
    }
  }
  // Nothing reads the port between deliveries, so earlier bytes are overwritten and a wrong one
  // before the last goes unnoticed here.
  EXPECT_EQ(keyboard.port_60h(), c.port);
  EXPECT_EQ(toggles, c.fullscreen_toggles);
}

constexpr SDL_Scancode esc = SDL_SCANCODE_ESCAPE;
// The main Enter key, not the keypad's, which is a scancode of its own.
constexpr SDL_Scancode enter = SDL_SCANCODE_RETURN;

// Expected bytes can be traced by hand. RightArrowRelease is 0x4D + 0x80 = 0xCD. In
// AltEnterIsTheHosts, Alt goes down as 0x38, Enter adds nothing, and Alt's release leaves 0x38 +
// 0x80 = 0xB8 with one toggle. CtrlBreakIsJustKeys ends on 0xC6, the release code of 0x46, which
// the key sends while Ctrl is held.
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
        RouteCase{"AltPrintScreenIsSysRq",
                  {{SDL_SCANCODE_LALT, true, false, KMOD_LALT},
                   {SDL_SCANCODE_PRINTSCREEN, true, false, KMOD_LALT}},
                  0x54,
                  0},
        RouteCase{"SysRqPositionIsSysRq", {{SDL_SCANCODE_SYSREQ, false, false, 0}}, 0xD4, 0},
        RouteCase{"PrintScreenAlone", {{SDL_SCANCODE_PRINTSCREEN, true, false, 0}}, 0x37, 0},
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
    [](const testing::TestParamInfo<RouteCase>& named) { return named.param.name; });

}  // namespace
}  // namespace front_ends::window
