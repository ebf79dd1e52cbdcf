// Page listeners belong to the document that registered them: a document that takes the window
// ends the listeners of the one before, and so does a relay that refuses an event.
#include <gtest/gtest.h>

#include "framework/app_core.h"
#include "framework/headless/headless_app.h"

namespace framework {
namespace {

class EventDocumentsTest : public ::testing::Test {
 protected:
  EventDocumentsTest() {
    EXPECT_TRUE(app_.handle().create_window({.label = "main", .url = "https://panel.example/"}));
  }

  // A call from `document` of the window "main"; the event commands answer at once.
  std::expected<Json, std::string> call(std::string document, std::string command, Json args) {
    std::optional<std::expected<Json, std::string>> answer;
    app_.handle().core()->dispatch(detail::PageCall{
        std::move(command), std::move(args), "main", "https://panel.example/",
        Reply([&answer](std::expected<Json, std::string> result) { answer = std::move(result); }),
        std::move(document)});
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::unexpected("no answer"));
  }

  void listen(const std::string& document, int handler) {
    EXPECT_EQ(call(document, "event_listen", Json{{"event", "tick"}, {"handler", handler}}),
              Json(handler));
  }

  // The documents that the next event is handed to.
  std::vector<std::string> handed() {
    std::size_t before = app_.record("main")->scripts.size();
    app_.handle().emit("tick", Json(1));
    auto scripts = app_.record("main")->scripts;
    std::vector<std::string> documents;
    for (std::size_t i = before; i < scripts.size(); ++i) {
      const std::string& script = scripts[i];
      auto open = script.find('"');
      documents.push_back(script.substr(open + 1, script.find('"', open + 1) - open - 1));
    }
    return documents;
  }

  headless::App app_;
};

TEST_F(EventDocumentsTest, ANewDocumentEndsTheListenersOfTheOneBefore) {
  listen("doc-a", 1);
  EXPECT_EQ(handed(), std::vector<std::string>{"doc-a"});
  // Any call of the next document, even one that is refused, shows that it holds the window.
  EXPECT_FALSE(call("doc-b", "no_such_command", Json::object()));
  EXPECT_TRUE(handed().empty());
  // A late call of the document that is gone registers nothing and brings nothing back.
  listen("doc-a", 2);
  EXPECT_EQ(call("doc-a", "event_unlisten", Json{{"event", "tick"}, {"eventId", 1}}),
            Json(nullptr));
  EXPECT_TRUE(handed().empty());
  listen("doc-b", 1);
  EXPECT_EQ(handed(), std::vector<std::string>{"doc-b"});
}

TEST_F(EventDocumentsTest, ARelayThatRefusesAnEventEndsThatDocumentsListeners) {
  listen("doc-a", 1);
  app_.handle().core()->forget_document("main", "doc-a");
  EXPECT_TRUE(handed().empty());
  listen("doc-a", 3);  // the document is gone for good
  EXPECT_TRUE(handed().empty());
  // Refusing a document that no longer holds the window changes nothing for the one that does.
  listen("doc-b", 1);
  app_.handle().core()->forget_document("main", "doc-a");
  EXPECT_EQ(handed(), std::vector<std::string>{"doc-b"});
}

// What a page's listeners keep in the shell is bounded: the names' length and the listeners of
// one document.
TEST_F(EventDocumentsTest, ADocumentHoldsABoundedNumberOfListenersWithShortNames) {
  const std::string longest(1000, 'e');
  EXPECT_EQ(call("doc-a", "event_listen", Json{{"event", longest}, {"handler", 1}}), Json(1));
  for (const char* command : {"event_listen", "event_emit"}) {
    auto answer =
        call("doc-a", command, Json{{"event", longest + "e"}, {"handler", 2}, {"payload", 1}});
    ASSERT_FALSE(answer.has_value()) << command;
    EXPECT_EQ(answer.error(), "an event name holds at most 1000 bytes") << command;
  }

  for (int handler = 2; handler <= 10000; ++handler) {
    ASSERT_EQ(call("doc-a", "event_listen",
                   Json{{"event", "e" + std::to_string(handler % 7)}, {"handler", handler}}),
              Json(handler));
  }
  auto full = call("doc-a", "event_listen", Json{{"event", "tick"}, {"handler", 10001}});
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), "a page listens with at most 10000 handlers");
  // Listening again with a handler that listens already takes no more room.
  EXPECT_EQ(call("doc-a", "event_listen", Json{{"event", "e2"}, {"handler", 2}}), Json(2));
  EXPECT_EQ(call("doc-a", "event_unlisten", Json{{"event", "e2"}, {"eventId", 2}}), Json(nullptr));
  listen("doc-a", 10001);
  EXPECT_EQ(handed(), std::vector<std::string>{"doc-a"});
  // The next document starts with none.
  listen("doc-b", 1);
}

}  // namespace
}  // namespace framework
