/*
 * Checks the code string of each kind of sign-in error and how SigninError::from converts a
 * NetError: Refused equals refused(), while Unavailable and BadReply become codes of their own,
 * the latter with Kind::Other.
 */
#include "desktop-shell/shared-signin/src/net/signin_error.h"

#include <gtest/gtest.h>

namespace signin {
namespace {

TEST(SigninErrorTest, CodesAndTheKindsOfExchangeFailures) {
  EXPECT_EQ(SigninError::busy().code(), "busy");
  EXPECT_EQ(SigninError::refused().code(), "refused");
  EXPECT_EQ(SigninError::no_vault().code(), "no-vault");
  EXPECT_EQ(SigninError::other("bad-ticket").code(), "bad-ticket");
  EXPECT_EQ(SigninError::from(NetError::Refused), SigninError::refused());
  EXPECT_EQ(SigninError::from(NetError::Unavailable).code(), "unavailable");
  EXPECT_EQ(SigninError::from(NetError::BadReply).code(), "bad-reply");
  EXPECT_EQ(SigninError::from(NetError::BadReply).kind, SigninError::Kind::Other);
}

}  // namespace
}  // namespace signin
