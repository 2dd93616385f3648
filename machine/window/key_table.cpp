/*
 * Maps SDL's physical key positions to keys of the PC keyboard. The pairs are written as a
 * readable list, which the compiler unrolls into an array indexed by scancode, so that pc_key_of()
 * needs just a range check and one read. Nothing here changes at run time, and no setup call is
 * needed before the first lookup. Modifiers and press or release play no part: the caller handles
 * those.
 */
#include "machine/window/key_table.h"

#include <array>

namespace machine::window {

namespace {

// One pair of the list. Several host positions may share a PC key, as backslash and Print Screen
// do below, but a host position should appear once, since it has a single slot in the table.
struct HostKey {
  SDL_Scancode host;
  PcKey key;
};

// Every key of the 104-key US layout and the 102-key layout's extra key next
// to left Shift. SysRq is the Print Screen key pressed with Alt, which some
// hosts report as a position of its own.
constexpr HostKey host_keys[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::escape},
    {SDL_SCANCODE_1, PcKey::digit_1},
    {SDL_SCANCODE_2, PcKey::digit_2},
    {SDL_SCANCODE_3, PcKey::digit_3},
    {SDL_SCANCODE_4, PcKey::digit_4},
    {SDL_SCANCODE_5, PcKey::digit_5},
    {SDL_SCANCODE_6, PcKey::digit_6},
    {SDL_SCANCODE_7, PcKey::digit_7},
    {SDL_SCANCODE_8, PcKey::digit_8},
    {SDL_SCANCODE_9, PcKey::digit_9},
    {SDL_SCANCODE_0, PcKey::digit_0},
    {SDL_SCANCODE_MINUS, PcKey::minus},
    {SDL_SCANCODE_EQUALS, PcKey::equals},
    {SDL_SCANCODE_BACKSPACE, PcKey::backspace},
    {SDL_SCANCODE_TAB, PcKey::tab},
    {SDL_SCANCODE_Q, PcKey::q},
    {SDL_SCANCODE_W, PcKey::w},
    {SDL_SCANCODE_E, PcKey::e},
    {SDL_SCANCODE_R, PcKey::r},
    {SDL_SCANCODE_T, PcKey::t},
    {SDL_SCANCODE_Y, PcKey::y},
    {SDL_SCANCODE_U, PcKey::u},
    {SDL_SCANCODE_I, PcKey::i},
    {SDL_SCANCODE_O, PcKey::o},
    {SDL_SCANCODE_P, PcKey::p},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::right_bracket},
    {SDL_SCANCODE_RETURN, PcKey::enter},
    {SDL_SCANCODE_LCTRL, PcKey::left_ctrl},
    {SDL_SCANCODE_A, PcKey::a},
    {SDL_SCANCODE_S, PcKey::s},
    {SDL_SCANCODE_D, PcKey::d},
    {SDL_SCANCODE_F, PcKey::f},
    {SDL_SCANCODE_G, PcKey::g},
    {SDL_SCANCODE_H, PcKey::h},
    {SDL_SCANCODE_J, PcKey::j},
    {SDL_SCANCODE_K, PcKey::k},
    {SDL_SCANCODE_L, PcKey::l},
    {SDL_SCANCODE_SEMICOLON, PcKey::semicolon},
    {SDL_SCANCODE_APOSTROPHE, PcKey::apostrophe},
    {SDL_SCANCODE_GRAVE, PcKey::grave},
    {SDL_SCANCODE_LSHIFT, PcKey::left_shift},
    {SDL_SCANCODE_BACKSLASH, PcKey::backslash},
    // ISO keyboards report the key left of Enter as its own position; a PC
    // keyboard sends 2Bh for it all the same.
    {SDL_SCANCODE_NONUSHASH, PcKey::backslash},
    {SDL_SCANCODE_Z, PcKey::z},
    {SDL_SCANCODE_X, PcKey::x},
    {SDL_SCANCODE_C, PcKey::c},
    {SDL_SCANCODE_V, PcKey::v},
    {SDL_SCANCODE_B, PcKey::b},
    {SDL_SCANCODE_N, PcKey::n},
    {SDL_SCANCODE_M, PcKey::m},
    {SDL_SCANCODE_COMMA, PcKey::comma},
    {SDL_SCANCODE_PERIOD, PcKey::period},
    {SDL_SCANCODE_SLASH, PcKey::slash},
    {SDL_SCANCODE_RSHIFT, PcKey::right_shift},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::keypad_multiply},
    {SDL_SCANCODE_LALT, PcKey::left_alt},
    {SDL_SCANCODE_SPACE, PcKey::space},
    {SDL_SCANCODE_CAPSLOCK, PcKey::caps_lock},
    {SDL_SCANCODE_F1, PcKey::f1},
    {SDL_SCANCODE_F2, PcKey::f2},
    {SDL_SCANCODE_F3, PcKey::f3},
    {SDL_SCANCODE_F4, PcKey::f4},
    {SDL_SCANCODE_F5, PcKey::f5},
    {SDL_SCANCODE_F6, PcKey::f6},
    {SDL_SCANCODE_F7, PcKey::f7},
    {SDL_SCANCODE_F8, PcKey::f8},
    {SDL_SCANCODE_F9, PcKey::f9},
    {SDL_SCANCODE_F10, PcKey::f10},
    {SDL_SCANCODE_NUMLOCKCLEAR, PcKey::num_lock},
    {SDL_SCANCODE_SCROLLLOCK, PcKey::scroll_lock},
    {SDL_SCANCODE_KP_7, PcKey::keypad_7},
    {SDL_SCANCODE_KP_8, PcKey::keypad_8},
    {SDL_SCANCODE_KP_9, PcKey::keypad_9},
    {SDL_SCANCODE_KP_MINUS, PcKey::keypad_minus},
    {SDL_SCANCODE_KP_4, PcKey::keypad_4},
    {SDL_SCANCODE_KP_5, PcKey::keypad_5},
    {SDL_SCANCODE_KP_6, PcKey::keypad_6},
    {SDL_SCANCODE_KP_PLUS, PcKey::keypad_plus},
    {SDL_SCANCODE_KP_1, PcKey::keypad_1},
    {SDL_SCANCODE_KP_2, PcKey::keypad_2},
    {SDL_SCANCODE_KP_3, PcKey::keypad_3},
    {SDL_SCANCODE_KP_0, PcKey::keypad_0},
    {SDL_SCANCODE_KP_PERIOD, PcKey::keypad_period},
    {SDL_SCANCODE_SYSREQ, PcKey::print_screen},
    {SDL_SCANCODE_PRINTSCREEN, PcKey::print_screen},
    {SDL_SCANCODE_PAUSE, PcKey::pause},
    {SDL_SCANCODE_NONUSBACKSLASH, PcKey::international_backslash},
    {SDL_SCANCODE_F11, PcKey::f11},
    {SDL_SCANCODE_F12, PcKey::f12},
    {SDL_SCANCODE_KP_ENTER, PcKey::keypad_enter},
    {SDL_SCANCODE_RCTRL, PcKey::right_ctrl},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::keypad_divide},
    {SDL_SCANCODE_RALT, PcKey::right_alt},
    {SDL_SCANCODE_HOME, PcKey::home},
    {SDL_SCANCODE_UP, PcKey::up},
    {SDL_SCANCODE_PAGEUP, PcKey::page_up},
    {SDL_SCANCODE_LEFT, PcKey::left},
    {SDL_SCANCODE_RIGHT, PcKey::right},
    {SDL_SCANCODE_END, PcKey::end},
    {SDL_SCANCODE_DOWN, PcKey::down},
    {SDL_SCANCODE_PAGEDOWN, PcKey::page_down},
    {SDL_SCANCODE_INSERT, PcKey::insert},
    {SDL_SCANCODE_DELETE, PcKey::delete_key},
    {SDL_SCANCODE_LGUI, PcKey::left_windows},
    {SDL_SCANCODE_RGUI, PcKey::right_windows},
    {SDL_SCANCODE_APPLICATION, PcKey::menu},
};

using KeyTable = std::array<PcKey, SDL_NUM_SCANCODES>;

// Spreads the list over one slot per SDL scancode. The order of the list does not matter as long
// as no host position is repeated; with a repeat the later entry would win.
constexpr KeyTable build_key_table() {
  // Positions missing from the list keep PcKey's zero value, so PcKey::none has to be the
  // enumerator with value 0 for pc_key_of() to report them as absent.
  KeyTable table{};
  for (const HostKey& k : host_keys) {
    // The scancode itself is the index: Escape is 41 in SDL, so slot 41 receives PcKey::escape. As
    // this runs in a constant expression, an index outside the array stops the build.
    table[k.host] = k.key;
  }
  return table;
}

// Being constexpr, the table is ready before any other static object is constructed.
constexpr KeyTable key_table = build_key_table();

}  // namespace

PcKey pc_key_of(SDL_Scancode key) {
  // The array's operator[] does not check its index, and an SDL_Scancode can carry a number
  // outside the enumeration. Such a key is treated like one the PC keyboard lacks.
  if (key < 0 || key >= SDL_NUM_SCANCODES) {
    return PcKey::none;
  }
  return key_table[static_cast<std::size_t>(key)];
}

}  // namespace machine::window
