// The setup runs the shared sign-in's hand-off and watcher unless it is switched off; the tests of
// this binary keep the user's own sign-in, credential store and network out of reach.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SigninOff : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("ORVIK_SHARED_SIGNIN", "0", 1); }
};

[[maybe_unused]] const auto* const kSigninOff = ::testing::AddGlobalTestEnvironment(new SigninOff);

}  // namespace
