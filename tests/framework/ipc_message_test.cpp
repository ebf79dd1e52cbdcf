/*
 * Feeds request texts to the IPC parser and checks what comes out: base64 bytes, JSON values, the
 * envelope around a call and the reply text. read_ipc_request also takes an admission callback,
 * and its error carries the request id once that has been read; parse_ipc_request takes the text
 * alone. call_text and nested build the requests whose arguments or depth a test must control
 * exactly. The tests share no state, so they can run in any order.
 */
#include "framework/ipc_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/json_reader.h"

namespace framework {
namespace {

TEST(IpcMessageTest, DecodesStandardBase64AndRefusesAnythingElse) {
  EXPECT_EQ(decode_base64(""), Bytes{});
  // The last group `+g==` holds the values 62 and 32, so its single byte is 62 * 4 + 32 / 16 =
  // 250. The `+` belongs to the standard alphabet, not the URL-safe one.
  EXPECT_EQ(decode_base64("AQID+g=="), (Bytes{1, 2, 3, 250}));
  EXPECT_EQ(decode_base64("AQIDBA=="), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(decode_base64("AQID"), (Bytes{1, 2, 3}));
  EXPECT_EQ(decode_base64("AQIDBAU="), (Bytes{1, 2, 3, 4, 5}));
  // In turn: a length that is no multiple of four, data after padding, three padding signs,
  // padding first, a group of padding alone, a character outside the alphabet, and padding before
  // the last group.
  for (const char* bad : {"AQI", "AQ=D", "A===", "=AQI", "AQID====", "AQ!D", "AQ==AQID"}) {
    EXPECT_FALSE(decode_base64(bad)) << bad;
  }
}

TEST(IpcMessageTest, ReadsCallsAndWritesReplies) {
  auto call = parse_ipc_request(R"({"id":3,"cmd":"tts_speak","args":{"text":"x"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "tts_speak");
  // std::get throws if the payload holds the other alternative, so this also checks that `args`
  // gives Json and not Bytes.
  EXPECT_EQ(std::get<Json>(call->payload), (Json{{"text", "x"}}));

  auto bytes = parse_ipc_request(R"({"id":4,"cmd":"tts_stop","bytes":"AAE="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 1}));

  // The id must be a number and the command a string, and bytes that do not decode fail the whole
  // request.
  for (const char* bad : {"", "[]", R"({"cmd":"x"})", R"({"id":"1","cmd":"x"})",
                          R"({"id":1,"cmd":2})", R"({"id":1,"cmd":"x","bytes":"***"})"}) {
    EXPECT_FALSE(parse_ipc_request(bad)) << bad;
  }

  EXPECT_EQ(ipc_reply_text(Json(3), Json{{"a", 1}}), R"({"id":3,"ok":true,"value":{"a":1}})");
  EXPECT_EQ(ipc_reply_text(Json(3), std::unexpected(std::string("no"))),
            R"({"id":3,"ok":false,"error":"no"})");
}

// The request text as the page API writes it, with these arguments.
std::string call_text(std::string_view command, std::string_view args) {
  // The arguments go in verbatim, so a test can pass broken JSON. The id is fixed at 9, which is
  // the value the tests look for in errors.
  return R"({"id":9,"cmd":")" + std::string(command) + R"(","args":)" + std::string(args) + "}";
}

// Balanced arrays, one inside the other: nested(2) is `[[]]`.
std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(IpcMessageTest, AdmissionComesBeforeTheArgumentsAreReadOrDecoded) {
  std::vector<std::string> asked;
  // A returned text refuses the command. Each call is recorded, so the test can tell that
  // admission was asked, and how often.
  auto refuse = [&](std::string_view command) -> std::optional<std::string> {
    asked.emplace_back(command);
    return "refused " + std::string(command);
  };
  // Arguments that could not be read, after and before the command name: the refusal wins.
  for (const std::string& text :
       {call_text("x", "{\"a\":[1,}"), std::string(R"({"id":9,"cmd":"x","bytes":"***"})"),
        call_text("x", "{\"deep\":" + nested(100000) + "}"),
        std::string(R"({"args":{"a":1},"id":9,"cmd":"x"})")}) {
    // Cut to 60 characters because one of the texts holds 200000 brackets.
    SCOPED_TRACE(text.substr(0, 60));
    auto request = read_ipc_request(text, refuse);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().id, Json(9));
    EXPECT_EQ(request.error().error, "refused x");
  }
  // Four requests, four questions: admission is asked once for each.
  EXPECT_EQ(asked.size(), 4u);
  // A request without a command or an id is not asked about.
  asked.clear();
  EXPECT_FALSE(read_ipc_request(R"({"id":9,"args":{}})", refuse));
  EXPECT_FALSE(read_ipc_request(R"({"cmd":"x","args":{}})", refuse));
  EXPECT_TRUE(asked.empty());
}

TEST(IpcMessageTest, ArgumentsNestAtMost512LevelsAndTheIdComesBack) {
  // The arguments object is level 1.
  auto deepest = parse_ipc_request(call_text("e", "{\"p\":" + nested(511) + "}"));
  // 511 arrays inside the arguments object make exactly 512 levels, the deepest that is accepted.
  ASSERT_TRUE(deepest);
  // 512 arrays plus the object are 513 levels, one too many. The id stands before the arguments in
  // call_text, so it is known when the depth is refused.
  for (std::size_t levels : {512u, 513u, 100000u}) {
    SCOPED_TRACE(levels);
    auto request = read_ipc_request(call_text("e", "{\"p\":" + nested(levels) + "}"), nullptr);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().error, kBadIpcMessage);
    EXPECT_EQ(request.error().id, Json(9));
  }
  std::string objects;
  for (int i = 0; i < 100000; ++i) {
    objects += R"({"a":)";
  }
  // The text is well formed, so only its depth can refuse it; objects count as levels just as
  // arrays do.
  EXPECT_FALSE(parse_ipc_request(call_text("e", objects + "1" + std::string(100000, '}'))));
  // Before the id, too deep is just as bad, and no id is known.
  auto early = read_ipc_request(R"({"args":)" + nested(600) + R"(,"id":9,"cmd":"e"})", nullptr);
  ASSERT_FALSE(early);
  EXPECT_FALSE(early.error().id);
}

TEST(IpcMessageTest, TheWholeTextIsReadAndTextSurvives) {
  const std::string good = call_text("e", R"({"a":"x"})");
  EXPECT_TRUE(parse_ipc_request(good));
  // A reader that stopped at the NUL would see only the good request and accept it.
  EXPECT_FALSE(parse_ipc_request(good + std::string(1, '\0') + "{}"));
  EXPECT_FALSE(parse_ipc_request(call_text("e", std::string(R"({"a":"x)") + '\0' + R"("})")));

  using namespace std::string_view_literals;
  const struct {
    const char* json;
    std::string_view text;
  } strings[] = {
      {R"("a\u0000b")", "a\0b"sv},
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("\udc00x")", "\xEF\xBF\xBDx"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\ud83d\ude00\u00e9\/\"\\\b\f\n\r\t")", "\xF0\x9F\x98\x80\xC3\xA9/\"\\\b\f\n\r\t"},
      {"\"\xED\xA0\x80|\xC3\xA9|\xFF|\xE2\x82\"",
       "\xEF\xBF\xBD|\xC3\xA9|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {R"("سلام")", "سلام"},
  };
  for (const auto& entry : strings) {
    SCOPED_TRACE(entry.json);
    auto value = read_json(entry.json, 1);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->get<std::string>(), entry.text);
  }
}

TEST(IpcMessageTest, ReadsJsonAsTheModelWouldAndRefusesWhatItIsNot) {
  const char* same[] = {
      R"({"b":1,"a":[true,false,null,-0,0.5,-12,18446744073709551615,1e3,1E-2,"x"],"c":{}})",
      R"([[],{},[{"":""}]])",
      "-9223372036854775808",
      "18446744073709551616",
      " \t\r\n\"x\" ",
  };
  for (const char* text : same) {
    SCOPED_TRACE(text);
    auto value = read_json(text, 10);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json::parse(text));
    // The dumped text also shows the kind of a number, such as 1000 against 1000.0, which equality
    // may not tell apart.
    EXPECT_EQ(value->dump(), Json::parse(text).dump());
  }
  // Duplicate names: first position, last value, also past the index threshold.
  EXPECT_EQ(read_json(R"({"a":1,"b":2,"a":3})", 2)->dump(), R"({"a":3,"b":2})");
  std::string many = "{";
  for (int i = 0; i < 100; ++i) {
    many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  // The 101st member repeats k5, so the object must still have 100 members, with k5 changed and k0
  // still first.
  many += R"("k5":"again"})";
  auto object = read_json(many, 2);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->size(), 100u);
  EXPECT_EQ((*object)["k5"], "again");
  EXPECT_EQ(object->begin().key(), "k0");

  // Besides broken syntax, this covers a number too large for a double (1e400), a raw tab inside a
  // string and text after the value.
  for (const char* bad : {"",          "{",   "[1,]", "{\"a\"}", "{\"a\":1,}", "01",   "1.",
                          ".5",        "-",   "1e",   "+1",      "tru",        "nul",  "\"\\x\"",
                          "\"\\u12\"", "\"a", "1 2",  "1e400",   "\"\t\"",     "[1]x", "NaN"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_json(bad, 10));
  }
  // The limit is inclusive: ten levels pass a limit of 10, eleven do not.
  EXPECT_TRUE(read_json(nested(10), 10));
  EXPECT_FALSE(read_json(nested(11), 10));
}

TEST(IpcMessageTest, OneRequestIsAtMost32MiB) {
  const std::string prefix = R"({"id":9,"cmd":"e","args":{"s":")";
  const std::string suffix = R"("}})";
  std::string text =
      prefix + std::string(kMaxRequestBytes - prefix.size() - suffix.size(), 'x') + suffix;
  ASSERT_EQ(text.size(), kMaxRequestBytes);
  EXPECT_TRUE(parse_ipc_request(text));
  // The extra character goes inside the string, so the JSON stays well formed and only the length
  // can refuse it.
  text.insert(prefix.size(), "x");
  auto request = parse_ipc_request(text);
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(), kIpcMessageTooLarge);
}

TEST(IpcMessageTest, BytesMayBeEscapedAndTheEnvelopeIsStrict) {
  auto bytes = parse_ipc_request(R"({"id":4,"cmd":"x","bytes":"AA\u0045="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 1}));
  // An unknown member is skipped, and a call with neither `args` nor `bytes` gets an empty object.
  auto none = parse_ipc_request(R"({"id":4,"cmd":"x","other":[1,{"a":2}]})");
  ASSERT_TRUE(none);
  EXPECT_EQ(std::get<Json>(none->payload), Json::object());
  // A repeated envelope member is refused, though read_json lets the last value win. `args` and
  // `bytes` exclude each other even when both are empty, and an unknown member must still be valid
  // JSON.
  for (const char* bad :
       {R"({"id":4,"cmd":"x","cmd":"y"})", R"({"id":4,"id":5,"cmd":"x"})",
        R"({"id":4,"cmd":"x","args":{},"bytes":""})", R"({"id":4,"cmd":"x"} x)",
        R"({"id":-4,"cmd":"x"})", R"({"id":4.5,"cmd":"x"})", R"({"id":4,"cmd":"x","other":[1,})"}) {
    EXPECT_FALSE(parse_ipc_request(bad)) << bad;
  }
}

}  // namespace
}  // namespace framework
