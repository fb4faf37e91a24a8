/*
 * Reports at run time whether the build defined ZEMLARO_REQUIRE_TEST_TOOLS.
 */
#include "tests/support/Skip.h"

namespace test_support {

bool EveryTestMustRun() {
#ifdef ZEMLARO_REQUIRE_TEST_TOOLS
  return true;
#else
  return false;
#endif
}

}  // namespace test_support
