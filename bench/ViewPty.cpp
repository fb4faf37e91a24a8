// A terminal for bench/view: runs a program on a pseudo terminal of a given
// size in cells and pixels, reads everything it writes as fast as it comes
// (as a terminal would, without drawing it), answers the start-up probe as
// a terminal with kitty images, sixels or neither would, and reports what
// the program cost and sent:
//
//   bench_view_pty COLUMNS ROWS PIXEL_WIDTH PIXEL_HEIGHT kitty|sixel|text PROGRAM ARG...
//
// prints "CPU_SECONDS WALL_SECONDS PEAK_KB BYTES KITTY_FRAMES SIXEL_FRAMES"
// (the program's processor time, user and system, from its own resource
// usage; the wall time from start to exit) and exits with the program's
// status, 1 when it could not be run or did not end by itself.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double NowSeconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The device attributes end the probe's wait; the graphics answer before
// them tells kitty images, attribute 4 sixels.
std::string ProbeAnswer(const std::string& kind) {
  if (kind == "kitty") return "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c";
  if (kind == "sixel") return "\x1b[?62;4;22c";
  return "\x1b[?62;22c";
}

struct Counts {
  std::size_t bytes = 0, kitty = 0, sixel = 0;
  std::string tail;  // the last bytes read, to find sequences across reads
};

// Counts frame starts in `chunk`; true when it holds the probe's device
// attributes request.
bool Scan(Counts& counts, const char* chunk, std::size_t n) {
  counts.bytes += n;
  const std::string text = counts.tail + std::string(chunk, n);
  const std::size_t old = counts.tail.size();
  auto count = [&](const char* what) {
    std::size_t found = 0;
    const std::size_t length = std::strlen(what);
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      if (at + length > old) ++found;
    }
    return found;
  };
  counts.kitty += count("\x1b_Ga=T");
  counts.sixel += count("\x1bP");
  const bool probe = count("\x1b[c") > 0;
  counts.tail = text.substr(text.size() > 8 ? text.size() - 8 : 0);
  return probe;
}

[[noreturn]] void RunChild(int slave, char** argv) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  execvp(argv[0], argv);
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: bench_view_pty COLUMNS ROWS PIXEL_WIDTH PIXEL_HEIGHT kitty|sixel|text "
                 "PROGRAM ARG...\n");
    return 1;
  }
  struct winsize size = {};
  size.ws_col = static_cast<unsigned short>(std::atoi(argv[1]));
  size.ws_row = static_cast<unsigned short>(std::atoi(argv[2]));
  size.ws_xpixel = static_cast<unsigned short>(std::atoi(argv[3]));
  size.ws_ypixel = static_cast<unsigned short>(std::atoi(argv[4]));
  const std::string answer = ProbeAnswer(argv[5]);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return 1;
  const double start = NowSeconds();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    close(master);
    RunChild(slave, argv + 6);
  }
  close(slave);
  Counts counts;
  bool hung = false;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // A session that writes nothing for a minute has hung.
    if (poll(&p, 1, 60000) <= 0) {
      hung = true;
      break;
    }
    char chunk[1 << 16];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO: the program and its terminal are gone
    if (Scan(counts, chunk, static_cast<std::size_t>(n))) {
      if (write(master, answer.data(), answer.size()) < 0) break;
    }
  }
  if (hung) kill(pid, SIGKILL);
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid || hung) {
    std::fprintf(stderr, "bench_view_pty: %s did not end by itself\n", argv[6]);
    return 1;
  }
  const double wall = NowSeconds() - start;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.3f %ld %zu %zu %zu\n", cpu, wall, usage.ru_maxrss, counts.bytes, counts.kitty,
              counts.sixel);
  if (!WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}
