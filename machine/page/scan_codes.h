// The set-1 scan codes an AT keyboard sends, for the keys a browser names.
//
// A browser reports each key by its physical position (KeyboardEvent.code,
// "KeyA", "Escape", "ArrowUp", ...), which is what a scan code identifies
// too, whatever the layout. A key going down sends its make code, again at
// each typematic repeat; going up it sends the break code, the make code
// with bit 7 set. Keys of the extended set send E0h first; Pause sends its
// fixed six bytes on the way down and nothing on the way up.
#pragma once

#include <cstdint>
#include <string_view>

namespace machine::page {

inline constexpr int max_scan_code_bytes = 6;

struct ScanCodeBytes {
  std::uint8_t bytes[max_scan_code_bytes];
  int count;
};

// The bytes for code going down or up; count 0 for keys an AT keyboard
// does not have.
ScanCodeBytes scan_code_bytes(std::string_view code, bool key_down);

}  // namespace machine::page
