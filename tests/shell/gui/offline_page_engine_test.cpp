// The offline page in the real engine: what its document shows for hostile titles and retry
// addresses.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

#include "src/main/offline_page.h"

namespace {

// Loads the page as the shell shows it, in place of a failed address, and returns what the script
// reads from the document.
std::string evaluate_in_page(const std::string& page, const char* script) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // A new widget has a floating reference. Sinking it makes this function an owner, matched by the
  // unref at the end.
  g_object_ref_sink(view);
  bool loaded = false;
  // Connected before the load starts so that the finish can't be missed. The handler keeps a
  // pointer to `loaded`, which stays valid because the view is released before the function
  // returns.
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) {
                       *static_cast<bool*>(done) = true;
                     }
                   }),
                   &loaded);
  webkit_web_view_load_alternate_html(view, page.c_str(), "https://panel.orvik.example/failed",
                                      nullptr);
  // The engine reports back through the main context, so the wait has to run it; a plain blocking
  // wait would never see the load finish.
  while (!loaded) {
    g_main_context_iteration(nullptr, TRUE);
  }
  struct Result {
    bool done = false;
    std::string text;
  } result;
  // The callback writes into `result` on this stack frame, so the function mustn't return before
  // the loop below has seen `done`.
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
        if (value != nullptr) {
          gchar* text = jsc_value_to_string(value);
          out->text = text;
          g_free(text);
          g_object_unref(value);
        } else {
          // A script failure becomes the returned text, so the comparison in the test fails and
          // shows the engine's message.
          out->text = std::string("error: ") + (error ? error->message : "?");
          g_clear_error(&error);
        }
        out->done = true;
      },
      &result);
  while (!result.done) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_object_unref(view);
  return result.text;
}

// Reads everything in one call as a JSON array. `U` and `go` are globals of the page's script. The
// last two values reveal injection: `window.pwned` must be undefined and the document must hold a
// single script element.
constexpr const char* kReadOut =
    "JSON.stringify([document.title, document.querySelector('h1').textContent,"
    " document.querySelector('small').textContent, U, typeof go, window.pwned === undefined,"
    " document.querySelectorAll('script').length])";

TEST(OfflinePageInTheEngine, HostileTitleShowsLiterally) {
  // Mixes tags, quotes and an entity that is already escaped. "&amp;" has to show as those five
  // characters, which needs its ampersand escaped again.
  const std::string title = "<b>T</b> & \"q\" &amp; <script>window.pwned=1</script>";
  const std::string text =
      evaluate_in_page(shell::offline_page(title, 13, "https://panel.orvik.example/a"), kReadOut);
  EXPECT_EQ(text,
            "[\"<b>T</b> & \\\"q\\\" &amp; <script>window.pwned=1</script>\","
            "\"<b>T</b> & \\\"q\\\" &amp; <script>window.pwned=1</script>\","
            "\"کدِ خطا · error 13\",\"https://panel.orvik.example/a\",\"function\",true,1]");
}

TEST(OfflinePageInTheEngine, RetryAddressIsExactlyTheStartAddress) {
  // Each address tests another way out of a script string: closing the script element, closing the
  // quote with a final backslash, and line separators with a comment opener. The first is an
  // ordinary address whose "&" must stay as it is.
  const char* addresses[] = {
      "https://panel.orvik.example/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3",
      "https://panel.orvik.example/a</script><script>window.pwned=1</script>",
      "https://panel.orvik.example/\"+(window.pwned=1)+\"'\\",
      "https://panel.orvik.example/\u2028\u2029\n\r<!--سلام",
  };
  for (const char* address : addresses) {
    const std::string text =
        evaluate_in_page(shell::offline_page("T", 0, address),
                         "JSON.stringify([U, window.pwned === undefined, typeof go])");
    // The address as the engine writes it in JSON.
    JSCContext* context = jsc_context_new();
    JSCValue* expected = jsc_value_new_string(context, address);
    // Indent 0 gives compact JSON, the form JSON.stringify returns, so the texts can be compared
    // without guessing which characters the engine escapes.
    gchar* json = jsc_value_to_json(expected, 0);
    EXPECT_EQ(text, "[" + std::string(json) + ",true,\"function\"]") << address;
    g_free(json);
    g_object_unref(expected);
    g_object_unref(context);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // GTK has to be initialised before the first web view is made, which is why this program has its
  // own main.
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
