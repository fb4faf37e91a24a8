#pragma once

#include <gtest/gtest.h>

namespace test_support {

// True in a build configured to run every test (ZEMLARO_REQUIRE_TEST_TOOLS,
// which `make test` sets): a test whose outside program is missing then
// fails instead of skipping.
bool EveryTestMustRun();

}  // namespace test_support

// Leaves the current test for want of `what` (an outside program): a skip,
// or a failure where every test must run.
#define SKIP_WITHOUT(what)                                                           \
  do {                                                                               \
    if (test_support::EveryTestMustRun()) FAIL() << "cannot run without " << (what); \
    GTEST_SKIP() << "cannot run without " << (what);                                 \
  } while (false)
