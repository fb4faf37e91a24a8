#include "flikka/platform/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/Stops.h"
#include "common/WriteAll.h"

namespace platform {

namespace {

// Leaving the alternate screen also brings back the text that was on the
// terminal before; the cursor is shown again and the colours reset.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Read by the signal-time restore, so plain data only.
int tty_fd = -1;
struct termios saved_mode;
volatile std::sig_atomic_t raw_mode_set = 0;
volatile std::sig_atomic_t screen_entered = 0;
bool hooks_installed = false;

// Async-signal-safe: WriteAll and tcsetattr() only. A terminal that takes no
// more is left as it is.
void RestoreTerminal() {
  if (tty_fd < 0) return;
  if (screen_entered) {
    WriteAll(tty_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
    screen_entered = 0;
  }
  if (raw_mode_set) {
    tcsetattr(tty_fd, TCSAFLUSH, &saved_mode);
    raw_mode_set = 0;
  }
}

// SIGTERM, SIGHUP and SIGQUIT end the process as they always do, but only
// after the terminal is put back.
void OnTerminatingSignal(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminal();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  errno = saved_errno;
}

void InstallRestoreHooks() {
  if (hooks_installed) return;
  hooks_installed = true;
  SetExitHook(&RestoreTerminal);
  struct sigaction action = {};
  action.sa_handler = &OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old = {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
  }
}

void SetRawMode(bool keys_are_read) {
  struct termios mode = saved_mode;
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  if (keys_are_read) {
    // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as keys, as on the PC.
    mode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | BRKINT));
  }
  mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | ISTRIP));
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(tty_fd, TCSANOW, &mode) == 0) raw_mode_set = 1;
}

}  // namespace

bool OpenTerminal() {
  if (tty_fd >= 0) return true;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd) || tcgetattr(fd, &saved_mode) != 0) {
    close(fd);
    return false;
  }
  tty_fd = fd;
  return true;
}

void BeginTerminalSession(TerminalUse use) {
  if (!OpenTerminal() || TerminalSessionActive()) return;
  InstallRestoreHooks();
  SetRawMode(use != TerminalUse::kDrawOnly);
  if (use != TerminalUse::kReadOnly) {
    screen_entered = 1;
    WriteAll(tty_fd, kEnterScreen, sizeof kEnterScreen - 1);
  }
}

void EndTerminalSession() {
  RestoreTerminal();
}

bool TerminalSessionActive() {
  return raw_mode_set || screen_entered;
}

bool TerminalSize(int& columns, int& rows) {
  struct winsize size = {};
  if (tty_fd < 0 || ioctl(tty_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return false;
  }
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool WriteTerminal(std::string_view text) {
  return WriteAll(tty_fd, text.data(), text.size()) == 0;
}

std::string ReadTerminalBytes() {
  std::string bytes;
  if (!raw_mode_set) return bytes;
  char chunk[256];
  for (;;) {
    const ssize_t n = read(tty_fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool WaitForTerminalInput(int milliseconds) {
  if (!raw_mode_set) return false;
  struct pollfd p = {tty_fd, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace platform
