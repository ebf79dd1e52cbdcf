#include "framework/ipc_message.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

TEST(IpcMessageTest, DecodesStandardBase64AndRefusesAnythingElse) {
  EXPECT_EQ(decode_base64(""), Bytes{});
  EXPECT_EQ(decode_base64("AQID+g=="), (Bytes{1, 2, 3, 250}));
  EXPECT_EQ(decode_base64("AQIDBA=="), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(decode_base64("AQID"), (Bytes{1, 2, 3}));
  EXPECT_EQ(decode_base64("AQIDBAU="), (Bytes{1, 2, 3, 4, 5}));
  for (const char* bad : {"AQI", "AQ=D", "A===", "=AQI", "AQID====", "AQ!D", "AQ==AQID"}) {
    EXPECT_FALSE(decode_base64(bad)) << bad;
  }
}

TEST(IpcMessageTest, ReadsCallsAndWritesReplies) {
  auto call = parse_ipc_request(R"({"id":3,"cmd":"tts_speak","args":{"text":"x"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "tts_speak");
  EXPECT_EQ(std::get<Json>(call->payload), (Json{{"text", "x"}}));

  auto bytes = parse_ipc_request(R"({"id":4,"cmd":"tts_stop","bytes":"AAE="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 1}));

  for (const char* bad : {"", "[]", R"({"cmd":"x"})", R"({"id":"1","cmd":"x"})",
                          R"({"id":1,"cmd":2})", R"({"id":1,"cmd":"x","bytes":"***"})"}) {
    EXPECT_FALSE(parse_ipc_request(bad)) << bad;
  }

  EXPECT_EQ(ipc_reply_text(Json(3), Json{{"a", 1}}), R"({"id":3,"ok":true,"value":{"a":1}})");
  EXPECT_EQ(ipc_reply_text(Json(3), std::unexpected(std::string("no"))),
            R"({"id":3,"ok":false,"error":"no"})");
}

}  // namespace
}  // namespace framework
