/*
 * Turns a host key position into the PC key that sits there, by one array read. The pairs are kept
 * as a readable list, which the compiler spreads over an array indexed by SDL scancode, so no
 * search is made when a key goes down. KeyRouter::route() calls pc_key_of() for the events it
 * sends on to the keyboard port and passes the answer to scan_code_bytes(). The array is constant,
 * so calls share no changing state and may come in any order.
 */
#include "front_ends/window/key_table.h"

#include <array>

namespace front_ends::window {

namespace {

// One row of the list. Two rows may give the same key, as the Print Screen and SysRq positions do,
// but a host position should stand in one row: were it repeated, the later row would win without a
// warning.
struct HostKey {
  SDL_Scancode host;
  machine::PcKey key;
};

// Every key of the 104-key US layout and the 102-key layout's extra key next
// to left Shift. SysRq is the Print Screen key pressed with Alt, which some
// hosts report as a position of its own.
constexpr HostKey host_keys[] = {
    {SDL_SCANCODE_ESCAPE, machine::PcKey::escape},
    {SDL_SCANCODE_1, machine::PcKey::digit_1},
    {SDL_SCANCODE_2, machine::PcKey::digit_2},
    {SDL_SCANCODE_3, machine::PcKey::digit_3},
    {SDL_SCANCODE_4, machine::PcKey::digit_4},
    {SDL_SCANCODE_5, machine::PcKey::digit_5},
    {SDL_SCANCODE_6, machine::PcKey::digit_6},
    {SDL_SCANCODE_7, machine::PcKey::digit_7},
    {SDL_SCANCODE_8, machine::PcKey::digit_8},
    {SDL_SCANCODE_9, machine::PcKey::digit_9},
    {SDL_SCANCODE_0, machine::PcKey::digit_0},
    {SDL_SCANCODE_MINUS, machine::PcKey::minus},
    {SDL_SCANCODE_EQUALS, machine::PcKey::equals},
    {SDL_SCANCODE_BACKSPACE, machine::PcKey::backspace},
    {SDL_SCANCODE_TAB, machine::PcKey::tab},
    {SDL_SCANCODE_Q, machine::PcKey::q},
    {SDL_SCANCODE_W, machine::PcKey::w},
    {SDL_SCANCODE_E, machine::PcKey::e},
    {SDL_SCANCODE_R, machine::PcKey::r},
    {SDL_SCANCODE_T, machine::PcKey::t},
    {SDL_SCANCODE_Y, machine::PcKey::y},
    {SDL_SCANCODE_U, machine::PcKey::u},
    {SDL_SCANCODE_I, machine::PcKey::i},
    {SDL_SCANCODE_O, machine::PcKey::o},
    {SDL_SCANCODE_P, machine::PcKey::p},
    {SDL_SCANCODE_LEFTBRACKET, machine::PcKey::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, machine::PcKey::right_bracket},
    {SDL_SCANCODE_RETURN, machine::PcKey::enter},
    {SDL_SCANCODE_LCTRL, machine::PcKey::left_ctrl},
    {SDL_SCANCODE_A, machine::PcKey::a},
    {SDL_SCANCODE_S, machine::PcKey::s},
    {SDL_SCANCODE_D, machine::PcKey::d},
    {SDL_SCANCODE_F, machine::PcKey::f},
    {SDL_SCANCODE_G, machine::PcKey::g},
    {SDL_SCANCODE_H, machine::PcKey::h},
    {SDL_SCANCODE_J, machine::PcKey::j},
    {SDL_SCANCODE_K, machine::PcKey::k},
    {SDL_SCANCODE_L, machine::PcKey::l},
    {SDL_SCANCODE_SEMICOLON, machine::PcKey::semicolon},
    {SDL_SCANCODE_APOSTROPHE, machine::PcKey::apostrophe},
    {SDL_SCANCODE_GRAVE, machine::PcKey::grave},
    {SDL_SCANCODE_LSHIFT, machine::PcKey::left_shift},
    {SDL_SCANCODE_BACKSLASH, machine::PcKey::backslash},
    // ISO keyboards report the key left of Enter as its own position; a PC
    // keyboard sends 2Bh for it all the same.
    {SDL_SCANCODE_NONUSHASH, machine::PcKey::backslash},
    {SDL_SCANCODE_Z, machine::PcKey::z},
    {SDL_SCANCODE_X, machine::PcKey::x},
    {SDL_SCANCODE_C, machine::PcKey::c},
    {SDL_SCANCODE_V, machine::PcKey::v},
    {SDL_SCANCODE_B, machine::PcKey::b},
    {SDL_SCANCODE_N, machine::PcKey::n},
    {SDL_SCANCODE_M, machine::PcKey::m},
    {SDL_SCANCODE_COMMA, machine::PcKey::comma},
    {SDL_SCANCODE_PERIOD, machine::PcKey::period},
    {SDL_SCANCODE_SLASH, machine::PcKey::slash},
    {SDL_SCANCODE_RSHIFT, machine::PcKey::right_shift},
    {SDL_SCANCODE_KP_MULTIPLY, machine::PcKey::keypad_multiply},
    {SDL_SCANCODE_LALT, machine::PcKey::left_alt},
    {SDL_SCANCODE_SPACE, machine::PcKey::space},
    {SDL_SCANCODE_CAPSLOCK, machine::PcKey::caps_lock},
    {SDL_SCANCODE_F1, machine::PcKey::f1},
    {SDL_SCANCODE_F2, machine::PcKey::f2},
    {SDL_SCANCODE_F3, machine::PcKey::f3},
    {SDL_SCANCODE_F4, machine::PcKey::f4},
    {SDL_SCANCODE_F5, machine::PcKey::f5},
    {SDL_SCANCODE_F6, machine::PcKey::f6},
    {SDL_SCANCODE_F7, machine::PcKey::f7},
    {SDL_SCANCODE_F8, machine::PcKey::f8},
    {SDL_SCANCODE_F9, machine::PcKey::f9},
    {SDL_SCANCODE_F10, machine::PcKey::f10},
    {SDL_SCANCODE_NUMLOCKCLEAR, machine::PcKey::num_lock},
    {SDL_SCANCODE_SCROLLLOCK, machine::PcKey::scroll_lock},
    {SDL_SCANCODE_KP_7, machine::PcKey::keypad_7},
    {SDL_SCANCODE_KP_8, machine::PcKey::keypad_8},
    {SDL_SCANCODE_KP_9, machine::PcKey::keypad_9},
    {SDL_SCANCODE_KP_MINUS, machine::PcKey::keypad_minus},
    {SDL_SCANCODE_KP_4, machine::PcKey::keypad_4},
    {SDL_SCANCODE_KP_5, machine::PcKey::keypad_5},
    {SDL_SCANCODE_KP_6, machine::PcKey::keypad_6},
    {SDL_SCANCODE_KP_PLUS, machine::PcKey::keypad_plus},
    {SDL_SCANCODE_KP_1, machine::PcKey::keypad_1},
    {SDL_SCANCODE_KP_2, machine::PcKey::keypad_2},
    {SDL_SCANCODE_KP_3, machine::PcKey::keypad_3},
    {SDL_SCANCODE_KP_0, machine::PcKey::keypad_0},
    {SDL_SCANCODE_KP_PERIOD, machine::PcKey::keypad_period},
    {SDL_SCANCODE_SYSREQ, machine::PcKey::print_screen},
    {SDL_SCANCODE_PRINTSCREEN, machine::PcKey::print_screen},
    {SDL_SCANCODE_PAUSE, machine::PcKey::pause},
    {SDL_SCANCODE_NONUSBACKSLASH, machine::PcKey::international_backslash},
    {SDL_SCANCODE_F11, machine::PcKey::f11},
    {SDL_SCANCODE_F12, machine::PcKey::f12},
    {SDL_SCANCODE_KP_ENTER, machine::PcKey::keypad_enter},
    {SDL_SCANCODE_RCTRL, machine::PcKey::right_ctrl},
    {SDL_SCANCODE_KP_DIVIDE, machine::PcKey::keypad_divide},
    {SDL_SCANCODE_RALT, machine::PcKey::right_alt},
    {SDL_SCANCODE_HOME, machine::PcKey::home},
    {SDL_SCANCODE_UP, machine::PcKey::up},
    {SDL_SCANCODE_PAGEUP, machine::PcKey::page_up},
    {SDL_SCANCODE_LEFT, machine::PcKey::left},
    {SDL_SCANCODE_RIGHT, machine::PcKey::right},
    {SDL_SCANCODE_END, machine::PcKey::end},
    {SDL_SCANCODE_DOWN, machine::PcKey::down},
    {SDL_SCANCODE_PAGEDOWN, machine::PcKey::page_down},
    {SDL_SCANCODE_INSERT, machine::PcKey::insert},
    {SDL_SCANCODE_DELETE, machine::PcKey::delete_key},
    {SDL_SCANCODE_LGUI, machine::PcKey::left_windows},
    {SDL_SCANCODE_RGUI, machine::PcKey::right_windows},
    {SDL_SCANCODE_APPLICATION, machine::PcKey::menu},
};

using KeyTable = std::array<machine::PcKey, SDL_NUM_SCANCODES>;

// Gives the array one slot per scancode. Positions that no row names keep the zero value from
// table{}, so the header's promise of PcKey::none for them rests on none being PcKey's zero value.
constexpr KeyTable build_key_table() {
  KeyTable table{};
  for (const HostKey& k : host_keys) {
    // SDL numbers its positions as USB keyboard usages, so the row for A, scancode 4, fills slot
    // 4. As this runs while compiling, a row past the end of the array stops the build instead of
    // writing out of bounds.
    table[k.host] = k.key;
  }
  return table;
}

// Being constexpr, the table is complete before any code runs, even the set-up of other globals.
constexpr KeyTable key_table = build_key_table();

}  // namespace

// Takes out-of-range values too. SDL_SCANCODE_NONUSHASH gives PcKey::backslash, the same as
// SDL_SCANCODE_BACKSLASH, so from here on the two cannot be told apart.
machine::PcKey pc_key_of(SDL_Scancode key) {
  // The check has to come before the cast, since -1 as a std::size_t would be a huge index.
  // SDL_NUM_SCANCODES is a count and so is already one past the last slot. The router checks the
  // same range for its own array; this covers other callers.
  if (key < 0 || key >= SDL_NUM_SCANCODES) {
    return machine::PcKey::none;
  }
  // F11 has a slot although the router keeps its presses: a release whose press it did not keep is
  // still looked up here.
  return key_table[static_cast<std::size_t>(key)];
}

}  // namespace front_ends::window
