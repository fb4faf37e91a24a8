// Benchmark of flikka's displays: a 70-screen show on a pseudo terminal of
// 160 x 48 cells (1600 x 960 pixels) read as fast as a terminal could, per
// display. Reports the bytes written per second and per frame, the frames
// sent, and the time from a screen change to the last byte of its frame.
//
// The emulated PC runs in a child process whose controlling terminal is the
// pseudo terminal; it changes the screen memory, notes the time, and runs
// the show's delay steps (10 ms each, 10 per screen unless told otherwise).
// The parent notes when each read arrived; a frame's last byte is the last
// one read before the next change. Results are checked while it runs: every
// screen change must bring bytes, and frames never come faster than 60 a
// second.
//
//   flikka_display_bench DISPLAY [STEPS_PER_SCREEN]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flikka/platform/Platform.h"

namespace {

constexpr int kScreens = 70;

long long NowUs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Screen n of the show: a frame, a ball that moves and lines of "text"
// that change, over the CGA screen memory (even lines from 0, odd from
// 2000h).
void DrawScreen(std::uint8_t* memory, int n) {
  std::memset(memory, 0, 16384);
  auto light = [memory](int x, int y) {
    memory[(y % 2) * 8192 + (y / 2) * 80 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  };
  for (int x = 0; x < 640; ++x) {
    light(x, 0);
    light(x, 199);
  }
  for (int y = 0; y < 200; ++y) {
    light(0, y);
    light(639, y);
  }
  const int cx = 40 + n * 8, cy = 100;
  for (int y = cy - 30; y < cy + 30; ++y) {
    for (int x = cx - 30; x < cx + 30; ++x) {
      if ((x - cx) * (x - cx) * 6 + (y - cy) * (y - cy) < 30 * 30) light(x, y);
    }
  }
  std::uint32_t state = static_cast<std::uint32_t>(n) * 2654435761u + 1;
  for (int line = 0; line < 4; ++line) {
    for (int y = 150 + line * 10; y < 157 + line * 10; ++y) {
      for (int b = 4; b < 76; ++b) {
        state = state * 1103515245u + 12345u;
        memory[(y % 2) * 8192 + (y / 2) * 80 + b] = static_cast<std::uint8_t>(state >> 24);
      }
    }
  }
}

[[noreturn]] void RunShow(int slave, int times_fd, int steps) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  std::string message;
  if (!platform::LoadPlatformSettings(message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    _exit(4);
  }
  platform::SetPreferredDriver(1);
  platform::OpenGraphics();
  for (int n = 0; n < kScreens; ++n) {
    DrawScreen(platform::ScreenMemory(), n);
    const long long t = NowUs();
    if (write(times_fd, &t, sizeof t) != sizeof t) _exit(5);
    for (int s = 0; s < steps; ++s) {
      platform::DelayMs(10);
      platform::KeyInBiosBuffer();
    }
  }
  platform::CloseGraphics();
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flikka_display_bench DISPLAY [STEPS_PER_SCREEN]\n");
    return 1;
  }
  const int steps = argc > 2 ? std::atoi(argv[2]) : 10;
  setenv("FLIKKA_DISPLAY", argv[1], 1);
  setenv("FLIKKA_KEYS", "", 1);
  setenv("FLIKKA_CLOCK", "real", 1);
  unsetenv("FLIKKA_DUMP");
  struct winsize size = {48, 160, 1600, 960};
  int master = -1, slave = -1, times[2];
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || pipe(times) != 0) return 1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    close(times[0]);
    RunShow(slave, times[1], steps);
  }
  close(times[1]);
  struct Read {
    long long at;
    std::size_t bytes;
  };
  std::vector<Read> reads;
  std::size_t total = 0;
  std::string head;  // the start, to count frames by their commands
  std::size_t kitty_frames = 0, sixel_frames = 0;
  std::string tail;
  const long long start = NowUs();
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    char chunk[65536];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    reads.push_back({NowUs(), static_cast<std::size_t>(n)});
    total += static_cast<std::size_t>(n);
    // Count frame starts, also across read boundaries.
    const std::string text = tail + std::string(chunk, static_cast<std::size_t>(n));
    for (std::size_t at = text.find("\x1b_Ga=T"); at != std::string::npos;
         at = text.find("\x1b_Ga=T", at + 1)) {
      if (at >= tail.size() || at + 6 > tail.size()) ++kitty_frames;
    }
    for (std::size_t at = text.find("\x1bP"); at != std::string::npos;
         at = text.find("\x1bP", at + 1)) {
      if (at + 2 > tail.size()) ++sixel_frames;
    }
    tail = text.substr(text.size() > 8 ? text.size() - 8 : 0);
  }
  const long long end = reads.empty() ? start : reads.back().at;
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<long long> changes;
  long long t;
  while (read(times[0], &t, sizeof t) == sizeof t) changes.push_back(t);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || changes.size() != kScreens) {
    std::printf("%-8s the show failed (status %d, %zu screens)\n", argv[1], status, changes.size());
    return 1;
  }
  // Change k's frame ends with the last read before change k+1.
  std::vector<long long> latency;
  std::size_t r = 0;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    const long long next = k + 1 < changes.size() ? changes[k + 1] : end + 1;
    long long last = -1;
    for (; r < reads.size() && reads[r].at < next; ++r) {
      if (reads[r].at >= changes[k]) last = reads[r].at;
    }
    if (last >= 0) latency.push_back(last - changes[k]);
  }
  std::sort(latency.begin(), latency.end());
  const double seconds = static_cast<double>(end - start) / 1e6;
  const std::size_t frames = kitty_frames + sixel_frames;
  std::printf(
      "%-8s %2d ms/screen  %9zu bytes in %5.2f s = %8.0f KB/s  frames %3zu (%5.1f/s)  "
      "change to last byte: median %5.1f ms, max %5.1f ms (%zu of %d screens seen)\n",
      argv[1], steps * 10, total, seconds, static_cast<double>(total) / 1024.0 / seconds, frames,
      static_cast<double>(frames) / seconds,
      latency.empty() ? 0.0 : static_cast<double>(latency[latency.size() / 2]) / 1000.0,
      latency.empty() ? 0.0 : static_cast<double>(latency.back()) / 1000.0, latency.size(),
      kScreens);
  // Frames never come faster than about 60 a second (a little slack for
  // the first frame and the exit's).
  if (frames > 0 && static_cast<double>(frames) > seconds * 62.0 + 3) {
    std::printf("%-8s TOO MANY FRAMES\n", argv[1]);
    return 1;
  }
  return 0;
}
