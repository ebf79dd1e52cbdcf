#include "desktop-shell/shared-signin/src/net/shared_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "desktop-shell/shared-signin/src/net/now_ms.h"

namespace signin {
namespace {

const std::string kUser = "user-1_A";
const std::string kToken = "tok.en+/=~_-0123456789";

struct RecordCase {
  std::string user_id;
  std::string refresh_token;
  bool valid;
};

TEST(SharedRecordTest, CreateAppliesTheRecordRules) {
  const RecordCase cases[] = {
      {std::string(64, 'a'), kToken, true},
      {std::string(65, 'a'), kToken, false},
      {"", kToken, false},
      {"a.b", kToken, false},
      {"a b", kToken, false},
      {"\xC3\xA9", kToken, false},
      {"AZaz09-_", kToken, true},
      {kUser, std::string(16, 't'), true},
      {kUser, std::string(15, 't'), false},
      {kUser, std::string(4096, 't'), true},
      {kUser, std::string(4097, 't'), false},
      {kUser, "%" + std::string(16, 't'), false},
      {kUser, std::string(16, 't') + " ", false},
      {kUser, std::string(8, 't') + "\n" + std::string(8, 't'), false},
      {kUser, "+/=~" + std::string(12, 'x'), true},
      {kUser, std::string(16, 't') + "\x80", false},
      {kUser, std::string(16, 't') + "\"", false},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.user_id + " / " + c.refresh_token);
    const auto record = SharedRecord::create(c.user_id, c.refresh_token);
    ASSERT_EQ(record.has_value(), c.valid);
    if (record) {
      EXPECT_EQ(record->v(), 1);
      EXPECT_EQ(record->user_id(), c.user_id);
      EXPECT_EQ(record->refresh_token(), c.refresh_token);
    }
  }
}

TEST(SharedRecordTest, CreateStampsTheCurrentTime) {
  const std::int64_t before = now_ms();
  const auto record = SharedRecord::create(kUser, kToken);
  const std::int64_t after = now_ms();
  ASSERT_TRUE(record);
  EXPECT_GE(record->updated_at(), before);
  EXPECT_LE(record->updated_at(), after);
}

TEST(SharedRecordTest, TokenAlphabet) {
  std::string accepted;
  for (int c = 0; c < 256; ++c) {
    if (is_token_char(static_cast<char>(c))) {
      accepted.push_back(static_cast<char>(c));
    }
  }
  EXPECT_EQ(accepted, "+-./0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
}

TEST(SharedRecordTest, JsonFormIsCompactAndOrdered) {
  const auto record = SharedRecord::create("u-1", "abcdefghijklmnop", -42);
  ASSERT_TRUE(record);
  EXPECT_EQ(shared_record_to_json(*record),
            R"({"v":1,"user_id":"u-1","refresh_token":"abcdefghijklmnop","updated_at":-42})");
}

TEST(SharedRecordTest, JsonLengthIs53PlusTheTextsAndDigits) {
  const auto record =
      SharedRecord::create(std::string(64, 'u'), std::string(1150, 't'), 1'700'000'000'000);
  ASSERT_TRUE(record);
  EXPECT_EQ(shared_record_to_json(*record).size(), 1280u);
}

TEST(SharedRecordTest, JsonReadsBackAsTheSameRecord) {
  const auto record = SharedRecord::create(kUser, kToken, std::numeric_limits<std::int64_t>::min());
  ASSERT_TRUE(record);
  EXPECT_EQ(shared_record_from_json(shared_record_to_json(*record)), record);
}

struct ReaderCase {
  const char* name;
  std::string text;
  std::optional<std::int64_t> updated_at;  // nullopt: nothing is read
};

TEST(SharedRecordTest, ReaderRules) {
  const std::string u = R"("user_id":"user-1_A")";
  const std::string t = R"("refresh_token":"tok.en+/=~_-0123456789")";
  const std::string fields = R"({"v":1,)" + u + "," + t;
  const std::string array_prefix = R"([1,"user-1_A","tok.en+/=~_-0123456789")";
  const ReaderCase cases[] = {
      {"canonical", fields + R"(,"updated_at":7})", 7},
      {"any order, extra member, no time", "{" + t + R"(,"extra":[1,{"v":2}],"v":1,)" + u + "}", 0},
      {"array of three", array_prefix + "]", 0},
      {"array of four", array_prefix + ",9]", 9},
      {"array of five", array_prefix + ",9,9]", std::nullopt},
      {"array of two", R"([1,"user-1_A"])", std::nullopt},
      {"array with a nested element", array_prefix + ",[9]]", std::nullopt},
      {"v 2", R"({"v":2,)" + u + "," + t + "}", std::nullopt},
      {"v 1.0", R"({"v":1.0,)" + u + "," + t + "}", std::nullopt},
      {"v 1e0", R"({"v":1e0,)" + u + "," + t + "}", std::nullopt},
      {"v as a string", R"({"v":"1",)" + u + "," + t + "}", std::nullopt},
      {"v 256", R"({"v":256,)" + u + "," + t + "}", std::nullopt},
      {"v -1", R"({"v":-1,)" + u + "," + t + "}", std::nullopt},
      {"v null", R"({"v":null,)" + u + "," + t + "}", std::nullopt},
      {"v missing", "{" + u + "," + t + "}", std::nullopt},
      {"user_id missing", R"({"v":1,)" + t + "}", std::nullopt},
      {"refresh_token missing", R"({"v":1,)" + u + "}", std::nullopt},
      {"negative time", fields + R"(,"updated_at":-5})", -5},
      {"largest time", fields + R"(,"updated_at":9223372036854775807})",
       std::numeric_limits<std::int64_t>::max()},
      {"smallest time", fields + R"(,"updated_at":-9223372036854775808})",
       std::numeric_limits<std::int64_t>::min()},
      {"time over the range", fields + R"(,"updated_at":9223372036854775808})", std::nullopt},
      {"time under the range", fields + R"(,"updated_at":-9223372036854775809})", std::nullopt},
      {"time with a fraction", fields + R"(,"updated_at":1.5})", std::nullopt},
      {"time with an exponent", fields + R"(,"updated_at":1e3})", std::nullopt},
      {"time as a string", fields + R"(,"updated_at":"5"})", std::nullopt},
      {"time null", fields + R"(,"updated_at":null})", std::nullopt},
      {"user id as a number", R"({"v":1,"user_id":5,)" + t + "}", std::nullopt},
      {"user id null", R"({"v":1,"user_id":null,)" + t + "}", std::nullopt},
      {"token as an object", R"({"v":1,)" + u + R"(,"refresh_token":{}})", std::nullopt},
      {"user id twice", fields + "," + u + "}", std::nullopt},
      {"v twice", fields + R"(,"v":1})", std::nullopt},
      {"time twice", fields + R"(,"updated_at":1,"updated_at":1})", std::nullopt},
      {"unknown key twice", fields + R"(,"x":1,"x":2})", 0},
      {"keys are case-sensitive", R"({"V":1,)" + u + "," + t + "}", std::nullopt},
      {"escaped key", R"({"v":1,"user\u005fid":"user-1_A",)" + t + "}", 0},
      {"escaped value", R"({"v":1,"user_id":"\u0041b",)" + t + "}", 0},
      {"escape of a space breaks the rules", R"({"v":1,"user_id":"a\u0020b",)" + t + "}",
       std::nullopt},
      {"invalid user id", R"({"v":1,"user_id":"a.b",)" + t + "}", std::nullopt},
      {"short token", R"({"v":1,)" + u + R"(,"refresh_token":"short"})", std::nullopt},
      {"line break after", fields + "}\n", 0},
      {"whitespace around", " \t\r\n" + fields + "} \t\r\n", 0},
      {"other character after", fields + "}x", std::nullopt},
      {"second value after", fields + "}{}", std::nullopt},
      {"form feed after", fields + "}\f", std::nullopt},
      {"byte order mark before", "\xEF\xBB\xBF" + fields + "}", std::nullopt},
      {"comment", fields + "}/**/", std::nullopt},
      {"NUL then more after", fields + "}" + std::string("\0{}", 3), std::nullopt},
      {"NUL after", fields + "}" + std::string(1, '\0'), std::nullopt},
      {"NUL before", std::string(1, '\0') + fields + "}", std::nullopt},
      {"empty", "", std::nullopt},
      {"whitespace alone", " \n", std::nullopt},
      {"null", "null", std::nullopt},
      {"number", "1", std::nullopt},
      {"string", R"("x")", std::nullopt},
      {"unterminated", fields, std::nullopt},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.text);
    const auto record = shared_record_from_json(c.text);
    ASSERT_EQ(record.has_value(), c.updated_at.has_value());
    if (record) {
      EXPECT_EQ(record->updated_at(), *c.updated_at);
      EXPECT_EQ(record->refresh_token(), "tok.en+/=~_-0123456789");
      EXPECT_TRUE(record->user_id() == "user-1_A" || record->user_id() == "Ab");
    }
  }
}

TEST(NowMsTest, CutsSubMillisecondsAndClampsBefore1970) {
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  const system_clock::time_point epoch{};
  EXPECT_EQ(ms_since_epoch(epoch), 0);
  EXPECT_EQ(ms_since_epoch(epoch + nanoseconds(1'999'999)), 1);
  EXPECT_EQ(ms_since_epoch(epoch - nanoseconds(1)), 0);
  EXPECT_EQ(ms_since_epoch(epoch - std::chrono::hours(24 * 365)), 0);
  EXPECT_EQ(ms_since_epoch(epoch + std::chrono::seconds(1'700'000'000) + nanoseconds(123'456'789)),
            1'700'000'000'123);
}

}  // namespace
}  // namespace signin
