// Numbers into terminal output, written through a pointer into room the
// caller has made: the encoders' hot loops cannot afford a string per
// number.
#pragma once

namespace front_ends::terminal {

// Writes `value` (0 or more) in decimal at p; returns the end.
inline char* put_decimal(char* p, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    *p++ = digits[--n];
  }
  return p;
}

}  // namespace front_ends::terminal
