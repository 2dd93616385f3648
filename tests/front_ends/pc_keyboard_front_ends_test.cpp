// The same key of the PC keyboard sends the same bytes whichever front-end
// it is typed on: the window (SDL key positions), the page (the browser's
// key names) and the terminal (the kitty keyboard protocol's key events).
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "front_ends/page/key_table.h"
#include "front_ends/terminal/key_decoder.h"
#include "front_ends/window/key_routing.h"
#include "machine/pc_keyboard.h"

namespace machine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One key as each front-end receives it, with the bytes that all three must send for it.
struct SameKeyCase {
  // GoogleTest appends this to the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  SDL_Scancode window_key;
  std::string_view page_key;
  // The modifiers number is 1 plus a bit for each one held, 2 for Alt and 4 for Ctrl, so Alt gives
  // 3 and Ctrl gives 5. A release adds :3 after it, which is why a release with nothing held still
  // spells out the 1.
  std::string terminal_press;  // kitty: CSI number ; modifiers u
  std::string terminal_release;
  // Read for the window and the page only. The terminal sequences carry their own modifiers, so a
  // row must state the same ones in both places.
  HeldModifiers held;
  // A release code is the press code with its top bit set, as in 1E and 9E; an E0 prefix stays as
  // it is.
  Bytes press;
  Bytes release;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SameKeyCase. Without it a failing case would be printed as a dump of raw bytes.
void PrintTo(const SameKeyCase& c, std::ostream* out) {
  *out << c.name;
}

// The window gets the held modifiers as a mask along with the key event, so no modifier key is
// pressed first. The router is new for each call, and a release therefore reaches it without the
// press before it.
Bytes window_bytes(const SameKeyCase& c, bool pressed) {
  front_ends::window::KeyRouter router;
  Uint16 modifiers = 0;
  if (c.held.ctrl) {
    modifiers |= KMOD_LCTRL;
  }
  if (c.held.alt) {
    modifiers |= KMOD_LALT;
  }
  const front_ends::window::KeyRoute route = router.route(c.window_key, pressed, false, modifiers);
  // The braces pick the vector's iterator-range constructor, as the iterators are not bytes
  // themselves; the copy outlives the local route.
  return {route.bytes.view().begin(), route.bytes.view().end()};
}

// The page has no mask to pass, so the modifier is pressed as a key of its own first. The bytes of
// that press are dropped, and only those of the key under test are returned.
Bytes page_bytes(const SameKeyCase& c, bool pressed) {
  front_ends::page::PageKeyboard keyboard;
  if (c.held.ctrl) {
    keyboard.key_event("ControlLeft", true);
  }
  if (c.held.alt) {
    keyboard.key_event("AltLeft", true);
  }
  const ScanCodeBytes sent = keyboard.key_event(c.page_key, pressed);
  return {sent.view().begin(), sent.view().end()};
}

Bytes terminal_bytes(const std::string& sequence) {
  front_ends::terminal::KeyDecoder decoder;
  Bytes codes;
  decoder.decode({reinterpret_cast<const std::uint8_t*>(sequence.data()), sequence.size()}, codes);
  // Lets the decoder give up whatever it still holds as unfinished input. Those codes join the
  // same vector, so stray bytes would fail the comparison.
  decoder.expire(codes);
  return codes;
}

class SameKey : public testing::TestWithParam<SameKeyCase> {};

// Every call builds its own front-end object, so the six checks share no state, and one that fails
// does not stop the others.
TEST_P(SameKey, SendsTheSameBytesThroughEveryFrontEnd) {
  const SameKeyCase& c = GetParam();
  EXPECT_EQ(window_bytes(c, true), c.press) << "window";
  EXPECT_EQ(page_bytes(c, true), c.press) << "page";
  EXPECT_EQ(terminal_bytes(c.terminal_press), c.press) << "terminal";
  EXPECT_EQ(window_bytes(c, false), c.release) << "window";
  EXPECT_EQ(page_bytes(c, false), c.release) << "page";
  EXPECT_EQ(terminal_bytes(c.terminal_release), c.release) << "terminal";
}

// The fields are given in the order ctrl, alt; swapping them would exchange the SysRq and Break
// rows' modifiers.
constexpr HeldModifiers nothing{};
constexpr HeldModifiers ctrl{true, false};
constexpr HeldModifiers alt{false, true};

// PrintScreen and Pause each have two rows, plain and with the modifier that changes their bytes:
// Alt makes PrintScreen 54, and Ctrl makes Pause E0 46 E0 C6. The Pause and Break rows expect no
// bytes on release, because their press already sent the release codes. A new row needs both
// terminal sequences, and its held field has to agree with the modifiers number in them.
INSTANTIATE_TEST_SUITE_P(
    Keys, SameKey,
    testing::Values(
        SameKeyCase{"Esc",
                    SDL_SCANCODE_ESCAPE,
                    "Escape",
                    "\x1b[27u",
                    "\x1b[27;1:3u",
                    nothing,
                    {0x01},
                    {0x81}},
        SameKeyCase{
            "A", SDL_SCANCODE_A, "KeyA", "\x1b[97u", "\x1b[97;1:3u", nothing, {0x1E}, {0x9E}},
        SameKeyCase{"Enter",
                    SDL_SCANCODE_RETURN,
                    "Enter",
                    "\x1b[13u",
                    "\x1b[13;1:3u",
                    nothing,
                    {0x1C},
                    {0x9C}},
        SameKeyCase{"LeftShift",
                    SDL_SCANCODE_LSHIFT,
                    "ShiftLeft",
                    "\x1b[57441u",
                    "\x1b[57441;1:3u",
                    nothing,
                    {0x2A},
                    {0xAA}},
        SameKeyCase{"RightCtrl",
                    SDL_SCANCODE_RCTRL,
                    "ControlRight",
                    "\x1b[57448u",
                    "\x1b[57448;1:3u",
                    nothing,
                    {0xE0, 0x1D},
                    {0xE0, 0x9D}},
        SameKeyCase{"Keypad7",
                    SDL_SCANCODE_KP_7,
                    "Numpad7",
                    "\x1b[57406u",
                    "\x1b[57406;1:3u",
                    nothing,
                    {0x47},
                    {0xC7}},
        SameKeyCase{"KeypadEnter",
                    SDL_SCANCODE_KP_ENTER,
                    "NumpadEnter",
                    "\x1b[57414u",
                    "\x1b[57414;1:3u",
                    nothing,
                    {0xE0, 0x1C},
                    {0xE0, 0x9C}},
        SameKeyCase{"Up",
                    SDL_SCANCODE_UP,
                    "ArrowUp",
                    "\x1b[A",
                    "\x1b[1;1:3A",
                    nothing,
                    {0xE0, 0x48},
                    {0xE0, 0xC8}},
        SameKeyCase{"Delete",
                    SDL_SCANCODE_DELETE,
                    "Delete",
                    "\x1b[3~",
                    "\x1b[3;1:3~",
                    nothing,
                    {0xE0, 0x53},
                    {0xE0, 0xD3}},
        SameKeyCase{
            "F5", SDL_SCANCODE_F5, "F5", "\x1b[15~", "\x1b[15;1:3~", nothing, {0x3F}, {0xBF}},
        SameKeyCase{"PrintScreen",
                    SDL_SCANCODE_PRINTSCREEN,
                    "PrintScreen",
                    "\x1b[57361u",
                    "\x1b[57361;1:3u",
                    nothing,
                    {0xE0, 0x2A, 0xE0, 0x37},
                    {0xE0, 0xB7, 0xE0, 0xAA}},
        SameKeyCase{"SysRq",
                    SDL_SCANCODE_PRINTSCREEN,
                    "PrintScreen",
                    "\x1b[57361;3u",
                    "\x1b[57361;3:3u",
                    alt,
                    {0x54},
                    {0xD4}},
        SameKeyCase{"Pause",
                    SDL_SCANCODE_PAUSE,
                    "Pause",
                    "\x1b[57362u",
                    "\x1b[57362;1:3u",
                    nothing,
                    {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5},
                    {}},
        SameKeyCase{"Break",
                    SDL_SCANCODE_PAUSE,
                    "Pause",
                    "\x1b[57362;5u",
                    "\x1b[57362;5:3u",
                    ctrl,
                    {0xE0, 0x46, 0xE0, 0xC6},
                    {}}),
    [](const testing::TestParamInfo<SameKeyCase>& named) { return named.param.name; });

}  // namespace
}  // namespace machine
