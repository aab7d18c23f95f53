#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Dates in the tests are worked out for this zone unless a test says otherwise.
  setenv("TZ", "America/Sao_Paulo", 0);
  tzset();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
