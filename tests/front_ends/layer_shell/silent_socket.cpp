// A Unix socket that takes every connection and never says a word: what a
// client sees of a compositor that is hung, or of a socket left by
// something else under the compositor's name.
//
// Usage: silent_socket PATH (until killed)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: silent_socket PATH\n");
    return 2;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) {
    std::fprintf(stderr, "silent_socket: the path is too long\n");
    return 2;
  }
  std::memcpy(address.sun_path, argv[1], std::strlen(argv[1]) + 1);
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listening < 0 ||
      bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening, 8) != 0) {
    std::perror("silent_socket");
    return 1;
  }
  // Held open, never read: the client's requests wait in the socket.
  std::vector<int> accepted;
  for (;;) {
    const int connection = accept(listening, nullptr, nullptr);
    if (connection >= 0) {
      accepted.push_back(connection);
    }
  }
}
