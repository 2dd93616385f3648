// Prints the terminal's 256 indexed colours as it reports them, one
// "index rgb:..." line each, for comparing before and after a run.
// Usage: terminal_palette_probe   (on the terminal to ask)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "front_ends/terminal/terminal_queries.h"

int main() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) {
    std::fprintf(stderr, "terminal_palette_probe: no terminal\n");
    return 2;
  }
  termios start{};
  ::tcgetattr(tty, &start);
  termios raw = start;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(tty, TCSANOW, &raw);
  std::string query = "\x1b]4";
  for (int i = 0; i < 256; ++i) {
    query.append(";").append(std::to_string(i)).append(";?");
  }
  query += "\x1b\\\x1b[c";
  if (::write(tty, query.data(), query.size()) != static_cast<ssize_t>(query.size())) {
    return 2;
  }
  front_ends::terminal::ReplyFilter replies;
  std::vector<std::uint8_t> keys;
  // The terminal answers in order, so the device attributes that follow
  // the colours say it has told all it will. Answers to a program that ran
  // before may still be on their way (one that gave up waiting for them
  // on a loaded machine): those come before any colour, and say nothing.
  long replies_before_colours = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!replies.report().whole_palette_reported() &&
         !(replies_before_colours >= 0 &&
           replies.report().device_attributes_replies > replies_before_colours) &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{tty, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      continue;
    }
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(tty, buffer, sizeof buffer);
    if (n > 0) {
      replies.filter({buffer, static_cast<std::size_t>(n)}, keys);
      if (replies_before_colours < 0 && replies.report().palette_entries_reported > 0) {
        // Answers in the same read may have come before the colours or
        // after them: only a later one is sure to be after.
        replies_before_colours = replies.report().device_attributes_replies;
      }
    }
  }
  ::tcsetattr(tty, TCSANOW, &start);
  for (int i = 0; i < 256; ++i) {
    const front_ends::terminal::TerminalColour& c =
        replies.report().palette[static_cast<std::size_t>(i)];
    if (c.reported) {
      std::printf("%d rgb:%04x/%04x/%04x\n", i, c.red, c.green, c.blue);
    } else {
      std::printf("%d\n", i);
    }
  }
  if (replies.report().palette_entries_reported == 0) {
    std::fprintf(stderr, "terminal_palette_probe: no colour reported (%ld device attributes)\n",
                 replies.report().device_attributes_replies);
    return 1;
  }
  return 0;
}
