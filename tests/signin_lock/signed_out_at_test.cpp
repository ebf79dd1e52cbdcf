/*
 * Checks how a sign-out stamp becomes a signed 64-bit number, first as bare text through
 * parse_signed_out_at, then as a file through read_signed_out_at. Both give 0 for unusable input,
 * so a stamp of zero and a missing one look alike to the caller. The fixture names a sign-in
 * directory inside a scratch directory, and a test has to call make_dir before write_stamp can
 * leave a file there.
 */
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "tests/support/scratch_dir.h"

namespace signin {
namespace {

TEST(SignedOutAtTest, ParsesTrimmedSigned64BitDecimals) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Out-of-range text gives 0 and is not clamped: 9223372036854775808 is one above kMax and yields
  // 0. The explicit length 2 in the last row keeps the NUL byte inside the string.
  const std::pair<std::string, std::int64_t> cases[] = {
      {" 42\n", 42},
      {" 123\r\n", 123},
      {"+7", 7},
      {"-5", -5},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"12345678901234567890", 0},
      {"\xC2\xA0"
       "5\xE3\x80\x80",
       5},  // no-break space, ideographic space
      {"abc", 0},
      {"12a", 0},
      {"1 2", 0},
      {"", 0},
      {" \t\n", 0},
      {"+", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"++5", 0},
      {"0x10", 0},
      {"1e3", 0},
      {"1.0", 0},
      {"\xFF"
       "5",
       0},
      {std::string("5\0", 2), 0},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_signed_out_at(text), expected) << "text: " << text;
  }
}

class ReadSignedOutAtTest : public ::testing::Test {
 protected:
  SigninDir dir() const { return SigninDir{temp_.path() / "signin"}; }
  void make_dir(mode_t mode) {
    // The umask can narrow the mode of a new directory, so chmod sets the exact bits afterwards.
    std::filesystem::create_directory(dir().path);
    ::chmod(dir().path.c_str(), mode);
  }
  void write_stamp(const std::string& text) {
    // Opening truncates an earlier stamp, and the temporary stream is flushed and closed at the
    // end of the statement, before the next read.
    std::ofstream(dir().path / "signed-out-at", std::ios::binary) << text;
  }
  test_support::ScratchDir temp_;
};

TEST_F(ReadSignedOutAtTest, ReadsTheStampFile) {
  EXPECT_EQ(read_signed_out_at(dir()), 0);  // no directory
  make_dir(0700);
  EXPECT_EQ(read_signed_out_at(dir()), 0);  // no file
  write_stamp(" 1700000000000\n");
  EXPECT_EQ(read_signed_out_at(dir()), 1'700'000'000'000);
  write_stamp("17x");
  EXPECT_EQ(read_signed_out_at(dir()), 0);
}

TEST_F(ReadSignedOutAtTest, UnsafePlacesReadAsZero) {
  make_dir(0700);
  const auto elsewhere = temp_.path() / "elsewhere";
  // The target holds a valid number, so following the link would show up as 99.
  std::ofstream(elsewhere) << "99";
  std::filesystem::create_symlink(elsewhere, dir().path / "signed-out-at");
  EXPECT_EQ(read_signed_out_at(dir()), 0);  // a link is not followed

  // The link has to go first, or write_stamp would write through it into the other file.
  std::filesystem::remove(dir().path / "signed-out-at");
  write_stamp("99");
  ::chmod(dir().path.c_str(), 0777);
  EXPECT_EQ(read_signed_out_at(dir()), 0);  // a directory others can write to

  std::ofstream(temp_.path() / "file") << "99";
  EXPECT_EQ(read_signed_out_at(SigninDir{temp_.path() / "file"}), 0);
}

// A valid stamp with white space around it fits in 64 bytes; a longer file is not read whole but
// taken as unreadable.
TEST_F(ReadSignedOutAtTest, AFileLongerThanAStampCanHoldReadsAsZero) {
  make_dir(0700);
  const std::pair<std::string, std::int64_t> cases[] = {
      {std::string(62, ' ') + "-5", -5},
      {std::string(63, ' ') + "-5", 0},
      {"5" + std::string(64, '\n'), 0},
      {"-9223372036854775808" + std::string(44, ' '), std::numeric_limits<std::int64_t>::min()},
      {"7" + std::string(std::size_t{1} << 20, ' '), 0},
  };
  for (const auto& [text, expected] : cases) {
    write_stamp(text);
    EXPECT_EQ(read_signed_out_at(dir()), expected) << text.size() << " bytes";
  }
}

}  // namespace
}  // namespace signin
