#include <pthread.h>

#include <gtest/gtest.h>

#include "src/main/startup_thread.h"
#include "src/main/webkit_environment.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(StartupThread, RunsTheBodyOnAnotherThreadWithAnEightMebibyteStackAndJoins) {
  pthread_t caller = pthread_self();
  bool other_thread = false;
  std::size_t stack_size = 0;
  shell::run_on_startup_thread([&] {
    other_thread = pthread_equal(caller, pthread_self()) == 0;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack_size, shell::kStartupThreadStackBytes);
}

TEST(WebkitEnvironment, SetsOnlyVariablesThatAreUnset) {
  struct Case {
    const char* dmabuf_before;
    const char* compositing_before;
    const char* dmabuf_after;
    const char* compositing_after;
  };
  const Case cases[] = {
      {nullptr, nullptr, "1", "1"},
      {"0", nullptr, "0", "1"},
      {"", "", "", ""},
      {nullptr, "yes", "1", "yes"},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf_before);
    test_support::ScopedEnv compositing("WEBKIT_DISABLE_COMPOSITING_MODE", c.compositing_before);
    shell::set_webkit_environment();
    EXPECT_STREQ(getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf_after);
    EXPECT_STREQ(getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), c.compositing_after);
  }
}

}  // namespace
