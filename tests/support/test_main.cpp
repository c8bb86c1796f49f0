// The main of every GoogleTest binary. It runs the tests as gtest_main does and
// then says on its own line when a run skipped all it ran and failed none, so
// that CTest can count that run as skipped (SKIP_REGULAR_EXPRESSION). A run of
// the whole binary that skipped some tests and passed others still passes, and
// one that failed anything still fails: GoogleTest's own "[  SKIPPED ]" lines
// appear in both, so they alone cannot tell CTest.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
      run.failed_test_count() == 0) {
    std::printf("FLOWTAB_TESTS_ALL_SKIPPED\n");
    std::fflush(stdout);
  }
  return result;
}
