#pragma once

#include <optional>
#include <string>

#include "tests/support/Run.h"

namespace test_support {

// A virtual X server (Xvfb) on a display number of its own choosing, which
// it writes to its standard output; stopped when this goes.
class VirtualXServer {
 public:
  VirtualXServer(int width, int height);
  ~VirtualXServer();
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;

  const std::string& display() const { return display_; }  // empty: it did not start
  // Ends the server now (its clients lose their connection); a no-op the
  // second time.
  void Stop();

 private:
  std::optional<Process> server_;
  std::string display_;
};

}  // namespace test_support
