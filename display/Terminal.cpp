#include "display/Terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/Stops.h"
#include "common/WriteAll.h"

using common::SetExitHook;
using common::WriteAll;

namespace display {

namespace {

// Leaving the alternate screen also brings back the text that was on the
// terminal before; the cursor is shown again and the colours reset.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Presses and releases (1000), drags (1002), in the SGR form (1006), which
// has no limit on the column and tells a release from a press.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Read by the signal-time restore, so plain data only.
int tty_fd = -1;
struct termios saved_mode;
volatile std::sig_atomic_t raw_mode_set = 0;
volatile std::sig_atomic_t screen_entered = 0;
const char* volatile leave_extra = nullptr;
bool hooks_installed = false;
// The session the show wants (a TerminalUse), -1 for none; kept across a
// stop so that the continued process sets the same one up again.
volatile std::sig_atomic_t wanted_use = -1;
volatile std::sig_atomic_t stopped_by_us = 0;
volatile std::sig_atomic_t redraw_requested = 0;
volatile std::sig_atomic_t mouse_wanted = 0;
volatile std::sig_atomic_t mouse_on = 0;
volatile std::sig_atomic_t resized = 0;
bool hung_up = false;

// Async-signal-safe: WriteAll and tcsetattr() only. A terminal that takes no
// more is left as it is.
void RestoreTerminal() {
  if (tty_fd < 0) return;
  if (mouse_on) {
    WriteAll(tty_fd, kMouseOff, sizeof kMouseOff - 1);
    mouse_on = 0;
  }
  if (screen_entered) {
    if (const char* extra = leave_extra) WriteAll(tty_fd, extra, std::strlen(extra));
    WriteAll(tty_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
    screen_entered = 0;
  }
  if (raw_mode_set) {
    tcsetattr(tty_fd, TCSAFLUSH, &saved_mode);
    raw_mode_set = 0;
  }
}

// Async-signal-safe as well: the session is also set up again when the
// process is continued after a stop.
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

void EnterSession(int use) {
  SetRawMode(use != static_cast<int>(TerminalUse::kDrawOnly));
  if (use != static_cast<int>(TerminalUse::kReadOnly)) {
    screen_entered = 1;
    WriteAll(tty_fd, kEnterScreen, sizeof kEnterScreen - 1);
  }
  if (mouse_wanted) {
    mouse_on = 1;
    WriteAll(tty_fd, kMouseOn, sizeof kMouseOn - 1);
  }
}

// SIGQUIT, SIGABRT (std::terminate, a failed allocation, assert) and the
// faults end the process as they always do, but only after the terminal is
// put back; SIGTERM and SIGHUP do the same through the exit hook of the
// common stops.
void OnFatalSignal(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminal();
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
  errno = saved_errno;
}

// Ctrl-Z (where the terminal still turns it into a signal) or kill -TSTP:
// the shell gets its terminal back as it was, main screen, cursor and all,
// before the process stops. A process whose group has no shell to continue
// it is not stopped at all; it then goes on at once.
void OnStopRequest(int) {
  const int saved_errno = errno;
  const bool active = raw_mode_set || screen_entered;
  RestoreTerminal();
  stopped_by_us = active ? 1 : 0;
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued (or never stopped): SIGCONT set the session up again, unless
  // no SIGCONT came.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  struct sigaction action = {};
  action.sa_handler = &OnStopRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  if (stopped_by_us && wanted_use >= 0) {
    stopped_by_us = 0;
    EnterSession(wanted_use);
    redraw_requested = 1;
  }
  errno = saved_errno;
}

// The shell may have changed the terminal's modes while the process was
// stopped (and after kill -STOP nobody put them back): they are taken as
// the ones to restore at the end, and the session is set up again.
void OnContinue(int) {
  const int saved_errno = errno;
  if (wanted_use >= 0 && tty_fd >= 0) {
    if (stopped_by_us) {
      stopped_by_us = 0;
      struct termios now;
      if (tcgetattr(tty_fd, &now) == 0) saved_mode = now;
    }
    EnterSession(wanted_use);
    redraw_requested = 1;
  }
  errno = saved_errno;
}

void OnResize(int) {
  resized = 1;
}

void InstallHandler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction old = {};
  sigaction(signal_number, nullptr, &old);
  // A signal ignored at start (nohup, a shell without job control) stays
  // ignored.
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

void InstallRestoreHooks() {
  if (hooks_installed) return;
  hooks_installed = true;
  SetExitHook(&RestoreTerminal);
  for (int signal_number : {SIGQUIT, SIGABRT}) {
    InstallHandler(signal_number, &OnFatalSignal, 0);
  }
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers report these themselves, and must be left to.
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    InstallHandler(signal_number, &OnFatalSignal, 0);
  }
#endif
  InstallHandler(SIGTSTP, &OnStopRequest, SA_RESTART);
  InstallHandler(SIGCONT, &OnContinue, SA_RESTART);
  InstallHandler(SIGWINCH, &OnResize, SA_RESTART);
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

void BeginTerminalSession(TerminalUse use, bool mouse) {
  if (!OpenTerminal() || TerminalSessionActive()) return;
  InstallRestoreHooks();
  mouse_wanted = mouse ? 1 : 0;
  wanted_use = static_cast<int>(use);
  EnterSession(wanted_use);
}

void EndTerminalSession() {
  wanted_use = -1;
  RestoreTerminal();
}

bool TakeTerminalRedrawRequest() {
  if (!redraw_requested) return false;
  redraw_requested = 0;
  return true;
}

bool TakeTerminalResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool TerminalSessionActive() {
  return raw_mode_set || screen_entered || mouse_on;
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

bool TerminalPixelSize(int& width, int& height) {
  struct winsize size = {};
  if (tty_fd < 0 || ioctl(tty_fd, TIOCGWINSZ, &size) != 0 || size.ws_xpixel == 0 ||
      size.ws_ypixel == 0) {
    return false;
  }
  width = size.ws_xpixel;
  height = size.ws_ypixel;
  return true;
}

void SetTerminalLeaveExtra(const char* text) {
  leave_extra = text;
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
  const int ready = poll(&p, 1, milliseconds);
  if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hung_up = true;
  return ready > 0 && (p.revents & POLLIN) != 0;
}

bool TerminalHungUp() {
  return hung_up;
}

}  // namespace display
