#include "front_ends/terminal/terminal_restore.h"

#include <gtest/gtest.h>
#include <termios.h>

namespace front_ends::terminal {
namespace {

// The modes a shell leaves a terminal in: cooked, with the signal keys,
// echo, flow control and output processing on.
termios cooked() {
  termios modes{};
  modes.c_iflag = BRKINT | ICRNL | IXON | IXANY | IMAXBEL | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS7 | CREAD | HUPCL | PARENB;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 5;
  modes.c_cc[VINTR] = 3;
  cfsetispeed(&modes, B38400);
  cfsetospeed(&modes, B38400);
  return modes;
}

// Ctrl-C, Ctrl-\ and Ctrl-Z must reach the program as keys: a raw mode that
// kept ISIG would still draw every picture, and only a user pressing them
// would see the program stopped or killed with the terminal left raw.
TEST(TerminalRawModes, TakeTheSignalKeysEchoLineEditingAndFlowControlAway) {
  const termios raw = raw_modes(cooked());
  struct Bit {
    const char* name;
    tcflag_t termios::*field;
    tcflag_t bit;
  };
  for (const Bit& b :
       {Bit{"ISIG", &termios::c_lflag, ISIG}, Bit{"ICANON", &termios::c_lflag, ICANON},
        Bit{"ECHO", &termios::c_lflag, ECHO}, Bit{"IEXTEN", &termios::c_lflag, IEXTEN},
        Bit{"IXON", &termios::c_iflag, IXON}, Bit{"ICRNL", &termios::c_iflag, ICRNL},
        Bit{"BRKINT", &termios::c_iflag, BRKINT}, Bit{"OPOST", &termios::c_oflag, OPOST},
        Bit{"PARENB", &termios::c_cflag, PARENB}}) {
    EXPECT_EQ(raw.*b.field & b.bit, 0U) << b.name << " is left on";
  }
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

// What raw mode has no reason to touch is the user's and stays as found.
TEST(TerminalRawModes, KeepWhatTheyDoNotNeedToChange) {
  const termios start = cooked();
  const termios raw = raw_modes(start);
  EXPECT_EQ(raw.c_cflag & (CREAD | HUPCL), start.c_cflag & (CREAD | HUPCL));
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&start));
  EXPECT_EQ(raw.c_iflag & IUTF8, start.c_iflag & IUTF8);
  EXPECT_EQ(raw.c_cc[VINTR], start.c_cc[VINTR]);
}

}  // namespace
}  // namespace front_ends::terminal
