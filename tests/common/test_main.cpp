// The main of every test suite: GoogleTest with the engine reset before each test.
#include <gtest/gtest.h>

#include "engine_reset.h"

namespace {
class ResetBetweenTests : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Engine_resetForTests(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
  return RUN_ALL_TESTS();
}
