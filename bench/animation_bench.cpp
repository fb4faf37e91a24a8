// Benchmark of flikka's animation display: a show of SCREENS full CGA
// screens, one second each, recorded as a GIF (FLIKKA_DISPLAY=animation,
// the virtual clock), timed from start to the file in place. Each screen
// differs from the last all over (a page of "text" that moves on), so no
// frame is a small rectangle. The result is checked while it runs: giflib
// must read SCREENS frames of 640 x 480, each of 100 hundredths. The time
// that counts is flikka's processor time (user + system): the machine is
// shared, and the wall time tells more of the other jobs than of flikka
// (it is shown too).
//
//   flikka_animation_bench FLIKKA SCREENS TARGET_SECONDS
//
// TARGET_SECONDS 0 only reports the time. Exit status 1 for a wrong result
// or a time above the target.

#include <gif_lib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double NowSeconds() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Put16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Screen n: lines of "words" (runs of lit bytes) whose lengths depend on
// the line and on n, so every line changes from one screen to the next.
void AppendScreen(std::vector<std::uint8_t>& pic, int n) {
  constexpr int kWidth = 640, kHeight = 200, kRow = kWidth / 8;
  const int size = 4 + kHeight * kRow;
  pic.insert(pic.end(), {2, 0});
  for (int v : {1, 4, size, 0, 0, kWidth - 1, kHeight - 1}) Put16(pic, v);
  std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(n) * 16777619u;
  for (int y = 0; y < kHeight; ++y) {
    for (int b = 0; b < kRow; ++b) {
      state = state * 1103515245u + 12345u;
      const bool text_line = y % 10 < 7;
      pic.push_back(text_line && (state >> 16) % 5 != 0 ? static_cast<std::uint8_t>(state >> 20)
                                                        : 0);
    }
  }
}

struct GifCheck {
  int frames = 0;
  bool sizes_right = true;
  bool delays_right = true;
};

GifCheck CheckGif(const fs::path& path) {
  GifCheck check;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return check;
  if (DGifSlurp(gif) == GIF_OK) {
    check.frames = gif->ImageCount;
    check.sizes_right = gif->SWidth == 640 && gif->SHeight == 480;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb = {};
      DGifSavedExtensionToGCB(gif, i, &gcb);
      if (gcb.DelayTime != 100) check.delays_right = false;
    }
  }
  DGifCloseFile(gif, &error);
  return check;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: flikka_animation_bench FLIKKA SCREENS TARGET_SECONDS\n");
    return 2;
  }
  const std::string flikka = argv[1];
  const int screens = std::atoi(argv[2]);
  const double target = std::atof(argv[3]);
  char pattern[] = "/tmp/flikka-animation-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  std::vector<std::uint8_t> pic;
  for (int n = 0; n < screens; ++n) AppendScreen(pic, n);
  std::ofstream(dir / "SHOW.PIC", std::ios::binary)
      .write(reinterpret_cast<const char*>(pic.data()), static_cast<std::streamsize>(pic.size()));

  const double start = NowSeconds();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("FLIKKA_DISPLAY", "animation", 1);
    setenv("FLIKKA_OUTPUT", "show.gif", 1);
    setenv("FLIKKA_KEYS", "", 1);
    unsetenv("FLIKKA_CLOCK");
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execl(flikka.c_str(), "flikka", "SHOW", "/D1000", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(child, &status, 0, &usage);
  const double seconds = NowSeconds() - start;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const GifCheck check = CheckGif(dir / "show.gif");
  const auto gif_size = fs::exists(dir / "show.gif") ? fs::file_size(dir / "show.gif") : 0;
  fs::remove_all(dir);

  const bool right = WIFEXITED(status) && WEXITSTATUS(status) == 0 && check.frames == screens &&
                     check.sizes_right && check.delays_right;
  const bool in_time = target <= 0 || cpu < target;
  std::printf("%-32s %4d screens  %5.2f s processor (%.2f s wall)  %7.1f KB  %s\n", "show to GIF",
              screens, cpu, seconds, static_cast<double>(gif_size) / 1024.0,
              !right        ? "WRONG RESULT"
              : target <= 0 ? "ok"
              : in_time     ? "ok (target under 5 s)"
                            : "ABOVE TARGET");
  if (!right) {
    std::printf("  status %d, %d frames of %d, sizes %s, delays %s\n", status, check.frames,
                screens, check.sizes_right ? "right" : "wrong",
                check.delays_right ? "right" : "wrong");
  }
  return right && in_time ? 0 : 1;
}
