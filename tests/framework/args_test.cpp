#include "framework/args.h"

#include <gtest/gtest.h>

#include <limits>

#include "framework/headless/headless_app.h"

namespace framework {
namespace {

struct Slot {
  int value = 0;
};

class ArgsTest : public ::testing::Test {
 protected:
  ArgsTest() { (void)app_.handle().create_window({.label = "main", .url = "https://a.example/"}); }

  Invoke call(std::string command, Payload payload) {
    auto handle = app_.handle();
    return Invoke{std::move(command), std::move(payload), *handle.window("main"), handle,
                  Reply([](std::expected<Json, std::string>) {})};
  }

  headless::App app_;
};

enum class Kind { text, f32, f64, u64, optional_text, optional_f64, optional_u64 };

struct Case {
  const char* name;
  Kind kind;
  const char* payload;   // JSON text
  const char* expected;  // the value as JSON, or the error text
  bool ok;
};

std::expected<Json, std::string> read(Kind kind, const Invoke& call, std::string_view key) {
  auto wrap = [](auto result) -> std::expected<Json, std::string> {
    if (!result) {
      return std::unexpected(result.error());
    }
    if constexpr (requires { result->has_value(); }) {
      if (!result->has_value()) {
        return Json(nullptr);
      }
      return Json(**result);
    } else {
      return Json(*result);
    }
  };
  switch (kind) {
    case Kind::text:
      return wrap(args::text(call, key));
    case Kind::f32:
      return wrap(args::f32(call, key));
    case Kind::f64:
      return wrap(args::f64(call, key));
    case Kind::u64:
      return wrap(args::u64(call, key));
    case Kind::optional_text:
      return wrap(args::optional_text(call, key));
    case Kind::optional_f64:
      return wrap(args::optional_f64(call, key));
    case Kind::optional_u64:
      return wrap(args::optional_u64(call, key));
  }
  return std::unexpected("unreachable");
}

TEST_F(ArgsTest, ReadsNamedArgumentsAndDescribesEveryFailure) {
  const Case cases[] = {
      {"text present", Kind::text, R"({"text":"hi"})", R"("hi")", true},
      {"missing required", Kind::text, R"({})",
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text",
       false},
      {"null for required", Kind::text, R"({"text":null})",
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string", false},
      {"number for text", Kind::text, R"({"text":5})",
       "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string",
       false},
      {"text for number", Kind::f32, R"({"text":"fast"})",
       "invalid args `text` for command `tts_speak`: invalid type: string \"fast\", expected f32",
       false},
      {"integer as f32", Kind::f32, R"({"text":2})", "2.0", true},
      {"fraction as f64 kept", Kind::f64, R"({"text":1000.5})", "1000.5", true},
      {"u64 negative", Kind::u64, R"({"text":-1})",
       "invalid args `text` for command `tts_speak`: invalid value: integer `-1`, expected u64",
       false},
      {"u64 fraction", Kind::u64, R"({"text":1.5})",
       "invalid args `text` for command `tts_speak`: invalid type: floating point `1.5`, expected "
       "u64",
       false},
      {"u64 large", Kind::u64, R"({"text":18446744073709551615})", "18446744073709551615", true},
      {"optional missing", Kind::optional_text, R"({})", "null", true},
      {"optional null", Kind::optional_u64, R"({"text":null})", "null", true},
      {"optional wrong type", Kind::optional_f64, R"({"text":true})",
       "invalid args `text` for command `tts_speak`: invalid type: boolean `true`, expected f64",
       false},
      {"unknown member ignored", Kind::text, R"({"other":1,"text":"x"})", R"("x")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto invoke = call("tts_speak", Json::parse(c.payload));
    auto result = read(c.kind, invoke, "text");
    if (c.ok) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, Json::parse(c.expected));
    } else {
      ASSERT_FALSE(result.has_value()) << result->dump();
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

// A 32-bit float takes any JSON number; one beyond its range is infinity of the same sign.
TEST_F(ArgsTest, EveryJsonNumberIsA32BitFloat) {
  const struct {
    const char* payload;
    float expected;
  } cases[] = {
      {R"({"rate":1e300})", std::numeric_limits<float>::infinity()},
      {R"({"rate":-1e39})", -std::numeric_limits<float>::infinity()},
      {R"({"rate":3.4e38})", 3.4e38f},
      {R"({"rate":18446744073709551615})", 18446744073709551615.0f},
      {R"({"rate":-0.5})", -0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto invoke = call("tts_speak", Json::parse(c.payload));
    auto required = args::f32(invoke, "rate");
    ASSERT_TRUE(required) << required.error();
    EXPECT_EQ(*required, c.expected);
    auto optional = args::optional_f32(invoke, "rate");
    ASSERT_TRUE(optional && optional->has_value());
    EXPECT_EQ(**optional, c.expected);
  }
}

TEST_F(ArgsTest, BytesPayloadFailsEveryNamedArgument) {
  auto invoke = call("tts_speak", Bytes{1, 2, 3});
  auto required = args::text(invoke, "text");
  ASSERT_FALSE(required);
  EXPECT_EQ(
      required.error(),
      "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key "
      "text but the IPC call used a bytes payload");
  auto optional = args::optional_f32(invoke, "rate");
  ASSERT_FALSE(optional);
  EXPECT_NE(optional.error().find("bytes payload"), std::string::npos);
}

TEST_F(ArgsTest, ManagedStateFirstRegistrationWinsAndMissingStateIsAnError) {
  auto handle = app_.handle();
  EXPECT_EQ(handle.state<Slot>(), nullptr);
  auto invoke = call("orvik_update_begin", Json::object());
  auto missing = args::state<Slot>(invoke);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Slot"), std::string::npos);

  EXPECT_TRUE(handle.manage(Slot{1}));
  EXPECT_FALSE(handle.manage(Slot{2}));
  auto found = args::state<Slot>(invoke);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->value, 1);
  EXPECT_EQ(handle.state<Slot>(), *found);
}

}  // namespace
}  // namespace framework
