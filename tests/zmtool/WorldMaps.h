#pragma once

// The bundled crude coastlines as raw text (WORLD.ZM1) and converted to
// the three forms (WORLD.ZM3, WORLD.ZM2, WORLD.ZM0), made once for a test
// suite and shared by its tests, which must not change them.

#include <gtest/gtest.h>

#include <filesystem>

#include "ZmtoolRun.h"

class WorldMaps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::filesystem::copy_file(std::filesystem::path(EXAMPLES_DIR) / "WORLD-c.ZM1",
                               dir_->path() / "WORLD.ZM1");
    for (int form : {3, 2, 0}) ASSERT_EQ(Gridprep(dir_->path(), form, "WORLD.ZM1").exit_code, 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static inline TempDir* dir_ = nullptr;
};
