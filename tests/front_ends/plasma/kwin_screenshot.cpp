// Takes a screenshot of KWin's whole workspace through its ScreenShot2
// D-Bus interface and writes it as a binary 8-bit PPM.
//
// Usage: kwin_screenshot OUT.ppm
// KWin writes the picture's raw pixels into a pipe whose write end goes with
// the call; the reply says their size, stride and QImage format.
#include <poll.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwin_screenshot OUT.ppm\n");
    return 2;
  }
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    std::perror("kwin_screenshot: pipe");
    return 1;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
      QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
  QVariantMap options;
  options.insert(QStringLiteral("include-cursor"), false);
  options.insert(QStringLiteral("native-resolution"), true);
  // KWin may write before it answers, and this process keeps a copy of the
  // write end in the message, so the pipe never ends: it is read while the
  // answer is awaited, then until it holds the picture the answer sizes.
  call << options << QVariant::fromValue(QDBusUnixFileDescriptor(pipe_ends[1]));
  close(pipe_ends[1]);
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 20000);
  QByteArray pixels;
  char chunk[65536];
  const auto read_some = [&](int wait_ms) {
    pollfd readable{pipe_ends[0], POLLIN, 0};
    if (poll(&readable, 1, wait_ms) > 0) {
      const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
      if (got > 0) {
        pixels.append(chunk, static_cast<int>(got));
      }
      return got > 0;
    }
    return false;
  };
  while (!pending.isFinished()) {
    read_some(10);
    QCoreApplication::processEvents();
  }
  const QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "kwin_screenshot: %s\n", qPrintable(reply.errorMessage()));
    return 1;
  }
  const auto result = qdbus_cast<QVariantMap>(reply.arguments().value(0));
  const int width = result.value(QStringLiteral("width")).toInt();
  const int height = result.value(QStringLiteral("height")).toInt();
  const int stride = result.value(QStringLiteral("stride")).toInt();
  const auto format = static_cast<QImage::Format>(result.value(QStringLiteral("format")).toInt());
  const qsizetype wanted = static_cast<qsizetype>(stride) * height;
  while (pixels.size() < wanted && read_some(10000)) {
  }
  close(pipe_ends[0]);
  if (width <= 0 || height <= 0 || pixels.size() < wanted) {
    std::fprintf(stderr, "kwin_screenshot: %dx%d, %lld bytes of pixels\n", width, height,
                 static_cast<long long>(pixels.size()));
    return 1;
  }
  const QImage shot(reinterpret_cast<const uchar*>(pixels.constData()), width, height, stride,
                    format);
  const QImage rgb = shot.convertToFormat(QImage::Format_RGB888);
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror("kwin_screenshot: open");
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    std::fwrite(rgb.constScanLine(y), 3, static_cast<std::size_t>(width), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
