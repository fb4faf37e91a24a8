/*
 * Starts Xvfb with its standard output on a pipe, reads the display number it writes there, and
 * keeps the Process so Stop can end it with SIGTERM and wait.
 */
#include "tests/support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace test_support {

VirtualXServer::VirtualXServer(int width, int height) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  Command command;
  command.program = "Xvfb";
  command.args = {"-displayfd",
                  "1",
                  "-screen",
                  "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x24",
                  "-nolisten",
                  "tcp",
                  "-noreset"};
  command.directory = std::filesystem::temp_directory_path();
  try {
    server_.emplace(command, null, fds[1], null);
  } catch (const std::runtime_error&) {
    // Not installed: display() stays empty and the test is skipped.
  }
  // Closing this write end lets read see end of file once the server exits.
  close(fds[1]);
  if (null >= 0) close(null);
  std::string number;
  struct pollfd p = {fds[0], POLLIN, 0};
  // Each byte may take up to ten seconds; a newline, end of file or time-out ends the number, so
  // "99\n" gives ":99".
  while (server_ && poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualXServer::~VirtualXServer() {
  Stop();
}

void VirtualXServer::Stop() {
  if (!server_) return;
  server_->Signal(SIGTERM);
  server_->Wait();
  server_.reset();
}

}  // namespace test_support
