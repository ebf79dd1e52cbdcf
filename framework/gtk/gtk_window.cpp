/*
 * Runs one GTK top-level window around a WebKit webview and reports what happens as window events
 * and navigation results. build sets up scripts, webview and window, stores a shared_ptr to the
 * backend on the window and starts the load; destroyed empties the pointers again. Callers reach
 * the window through on_window or a posted task, and both check that it still exists. Page calls
 * arrive as script messages, are checked, go to the core and are answered through PendingReply.
 * The requested size, the largest frame seen and a deadline together let centring cope with a
 * window manager that answers late.
 */
#include <cmath>
#include <future>
#include <tuple>
#include <utility>

#include "core/url/url.h"
#include "framework/context.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/main_thread.h"
#include "framework/gtk/x11_window.h"
#include "framework/ipc_message.h"
#include "web/scripts.h"

namespace framework::gtk {
namespace {

int to_pixels(double logical) {
  return static_cast<int>(std::max(1L, std::lround(logical)));
}

// The window system takes a title in one request of bounded length, and an X error ends the
// program: a longer title is cut at a character boundary.
constexpr std::size_t kMaxTitleBytes = 4096;

std::string window_system_title(std::string_view title) {
  std::size_t end = std::min(title.size(), kMaxTitleBytes);
  // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back until it stands
  // before a first byte. If a three-byte character fills bytes 4095 to 4097, byte 4096 is a
  // continuation and the cut moves to 4095, dropping the whole character. A title of up to 4096
  // bytes skips the loop.
  while (end < title.size() && end > 0 && (static_cast<unsigned char>(title[end]) & 0xc0) == 0x80) {
    --end;
  }
  return std::string(title.substr(0, end));
}

void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  // WebKit takes a C string, and a string_view need not end in a NUL character.
  std::string text(source);
  // A null world puts the script among the page's own scripts. A named world shares the document
  // but has its own JavaScript globals. Both variants run in the top frame at document start,
  // before the page's own scripts.
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager keeps its own reference to the script.
  webkit_user_script_unref(script);
}

template <class F>
void connect(gpointer instance, const char* signal, F* handler, gpointer data) {
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr,
                        G_CONNECT_DEFAULT);
}

// Same scheme, host and port: a change between such addresses keeps the document's origin.
bool same_origin(std::string_view a, std::string_view b) {
  auto first = core::url::parse(a);
  auto second = core::url::parse(b);
  // An address that does not parse has the same origin as nothing, not even as an equal string.
  return first && second && first->scheme() == second->scheme() &&
         first->host() == second->host() && first->port() == second->port();
}

// Holds a page's pending reply until it is answered; an unanswered one is released on the main
// thread (the page then gets no answer).
struct PendingReply {
  // Takes one reference on the reply and one on its context, as WebKit's own may end when the
  // signal handler returns. The destructor gives both back.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    // The task gets copies of the pointers, because this object no longer exists when it runs.
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = context;
    post_to_main([r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
  // A copy would release the same two references a second time.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(std::string text) const {
    // The task holds references of its own, so the answer still goes out if the last owner of this
    // object lets go right after send.
    auto* r = webkit_script_message_reply_ref(reply);
    auto* c = JSC_CONTEXT(g_object_ref(context));
    post_to_main([r, c, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(c, text.c_str());
      webkit_script_message_reply_return_value(r, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }

  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

}  // namespace

GtkWindowBackend::GtkWindowBackend(GtkAppBackend& app, std::string label)
    : app_(app), label_(std::move(label)) {}

GtkWindowBackend::~GtkWindowBackend() = default;

// Runs once the backend is owned by a shared_ptr, which shared_from_this below requires. The load
// is started last, when scripts, message handler and signals are in place.
void GtkWindowBackend::build(const WindowOptions& options) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Page API and relay first, so that the window's own script finds the page API.
  std::string page_api(web::as_text(web::page_api_script()));
  // The added text is a call with one boolean argument, so the page API script has to end in an
  // expression that can be called.
  page_api += app_.context().config.global_page_api ? "(true);" : "(false);";
  add_script(manager, page_api, nullptr);
  add_script(manager, web::as_text(web::ipc_relay_script()), kRelayWorld);
  if (!options.init_script.empty()) {
    add_script(manager, options.init_script, nullptr);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kIpcHandler,
                                                                         kRelayWorld);
  // The part after the two colons selects messages by handler name, so it must equal the name
  // registered above.
  connect(manager, "script-message-with-reply-received::__shell_ipc", &on_script_message, this);

  WebKitSettings* settings = new_webview_settings();
  webview_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                   "user-content-manager", manager, "settings", settings, nullptr));
  g_object_unref(settings);
  manager_ = manager;  // our reference, released when the window is destroyed

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The window keeps this backend alive for as long as its signals can fire.
  g_object_set_data_full(G_OBJECT(window_), "framework-window",
                         new std::shared_ptr<GtkWindowBackend>(shared_from_this()), [](gpointer p) {
                           delete static_cast<std::shared_ptr<GtkWindowBackend>*>(p);
                         });
  gtk_window_set_title(window_, window_system_title(options.title).c_str());
  gtk_window_set_default_size(window_, to_pixels(options.inner_size.width),
                              to_pixels(options.inner_size.height));
  // Remembered until a configure event reports this size. Until then centring uses it in place of
  // the size GTK reports.
  requested_size_ = options.inner_size;
  min_inner_size_ = options.min_inner_size;
  if (options.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = to_pixels(options.min_inner_size->width);
    geometry.min_height = to_pixels(options.min_inner_size->height);
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webview_));
  connect_signals();
  if (options.maximized) {
    gtk_window_maximize(window_);
  }
  // Has to be set before the window is shown, because it applies at the moment of mapping.
  gtk_window_set_focus_on_map(window_, options.focused);
  gtk_widget_show(GTK_WIDGET(webview_));
  if (options.focused) {
    gtk_widget_grab_focus(GTK_WIDGET(webview_));
  }
  // A window that starts hidden still loads its page below.
  if (options.visible) {
    gtk_widget_show(GTK_WIDGET(window_));
    if (options.focused) {
      gtk_window_present(window_);
    }
  }
  webkit_web_view_load_uri(webview_, options.url.c_str());
}

gboolean GtkWindowBackend::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowBackend*>(self)->deliver(
      {.kind = WindowEvent::Kind::focused, .focused = true});
  // FALSE lets GTK's own focus handling go on.
  return FALSE;
}

gboolean GtkWindowBackend::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowBackend*>(self)->deliver(
      {.kind = WindowEvent::Kind::focused, .focused = false});
  return FALSE;
}

// Compares with the geometry of the previous event and reports only what changed. Moving an 800 by
// 600 window from x 10 to x 30 gives a moved event and no resized event; the first event after
// creation gives both.
gboolean GtkWindowBackend::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  GdkRectangle now{event->x, event->y, event->width, event->height};
  std::optional<GdkRectangle> before = self->geometry_;
  self->geometry_ = now;
  if (!before || before->x != now.x || before->y != now.y) {
    self->deliver({.kind = WindowEvent::Kind::moved, .x = now.x, .y = now.y});
  }
  if (!before || before->width != now.width || before->height != now.height) {
    // Comes before the resized event, so a callback already sees the size request as settled.
    self->size_arrived(now.width, now.height);
    self->deliver({.kind = WindowEvent::Kind::resized,
                   .size = {static_cast<double>(now.width), static_cast<double>(now.height)}});
  }
  return FALSE;
}

gboolean GtkWindowBackend::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowBackend*>(self)->deliver({.kind = WindowEvent::Kind::close_requested});
  // FALSE lets GTK go on and destroy the window: the event announces the closing and cannot stop
  // it.
  return FALSE;
}

void GtkWindowBackend::on_destroy(GtkWidget*, gpointer self) {
  static_cast<GtkWindowBackend*>(self)->destroyed();
}

void GtkWindowBackend::on_scale_factor(GObject* object, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(object));
  // The starting value is read in connect_signals, so a notification that repeats the known scale
  // is not reported.
  if (scale != self->scale_factor_) {
    self->scale_factor_ = scale;
    self->deliver({.kind = WindowEvent::Kind::scale_factor_changed,
                   .scale_factor = static_cast<double>(scale)});
  }
}

void GtkWindowBackend::on_load_changed(WebKitWebView* webview, WebKitLoadEvent event,
                                       gpointer data) {
  // At the commit the new document replaces the old one, so from here its address is the one calls
  // are checked against.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* self = static_cast<GtkWindowBackend*>(data);
    const gchar* uri = webkit_web_view_get_uri(webview);
    self->committed_uri_ = uri ? uri : "";
    // The page listeners stay filed under their document: they go once the new document calls or
    // its relay refuses an event for the old one (this signal may come after the new document's
    // first calls).
    if (auto core = self->app_.core()) {
      core->resources().drop_owner(self->label_);
    }
  }
}

void GtkWindowBackend::on_uri_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  const gchar* uri = webkit_web_view_get_uri(self->webview_);
  // The webview's address can change before a load has committed, while the old document is still
  // running. A change within the origin, such as a new fragment, is taken over at once; an address
  // of another origin has to wait for its commit.
  if (uri != nullptr && self->committed_uri_ && same_origin(uri, *self->committed_uri_)) {
    self->committed_uri_ = uri;
  }
}

// The address that page calls are judged by and that url() returns: the committed one, or before
// the first commit whatever the webview reports, possibly nothing.
std::string GtkWindowBackend::shown_uri() const {
  if (committed_uri_) {
    return *committed_uri_;
  }
  const gchar* uri = webkit_web_view_get_uri(webview_);
  return uri ? uri : "";
}

void GtkWindowBackend::connect_signals() {
  connect(window_, "focus-in-event", &on_focus_in, this);
  connect(window_, "focus-out-event", &on_focus_out, this);
  connect(window_, "configure-event", &on_configure, this);
  connect(window_, "delete-event", &on_delete, this);
  connect(window_, "destroy", &on_destroy, this);
  connect(window_, "notify::scale-factor", &on_scale_factor, this);
  connect(webview_, "load-changed", &on_load_changed, this);
  connect(webview_, "notify::uri", &on_uri_changed, this);
  // Connected after on_configure on purpose of order: GLib calls handlers in the order of
  // connection, so size_arrived has already settled the request when on_frame_configure looks at
  // it.
  connect(window_, "configure-event", &on_frame_configure, this);
  connect(webview_, "load-changed", &on_navigation_load_changed, this);
  connect(webview_, "load-failed", &on_load_failed, this);
  connect(webview_, "load-failed-with-tls-errors", &on_load_failed_with_tls_errors, this);
  // Read directly, since the signal reports later changes and not the value at the start.
  scale_factor_ = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

void GtkWindowBackend::destroyed() {
  // Sent first, while the pointers are still set and the callbacks still registered.
  deliver({.kind = WindowEvent::Kind::destroyed});
  // Nothing of this window may reach the backend from now on.
  g_signal_handlers_disconnect_by_data(manager_, this);
  g_signal_handlers_disconnect_by_data(webview_, this);
  g_clear_object(&manager_);
  // The null pointers are what on_window and the posted script tasks test to learn that the window
  // is gone.
  window_ = nullptr;
  webview_ = nullptr;
  callables_.clear();
  navigation_handlers_.clear();
  // Comes last, when this object no longer holds anything of the window that the app backend could
  // meet.
  app_.window_destroyed(label_);
}

void GtkWindowBackend::deliver(const WindowEvent& event) {
  // Iterates over a copy, because a callback may register another one or close the window, and
  // both change callables_. The copied shared_ptrs keep the running callback alive.
  auto callables = callables_;
  for (auto& callable : callables) {
    (*callable)(event);
  }
}

// Takes one page call from the relay: checks the message's shape, notes the calling document,
// reads and admits the request, then dispatches it. A malformed or refused call is answered here
// at once; an accepted one is answered later. Each path returns TRUE, which tells WebKit that the
// reply is taken care of.
gboolean GtkWindowBackend::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  auto core = self->app_.core();
  // The relay sends {document, request}: the calling document's identity and the request text.
  JSCValue* document = nullptr;
  JSCValue* text = nullptr;
  if (core && self->webview_ != nullptr && jsc_value_is_object(value)) {
    document = jsc_value_object_get_property(value, "document");
    text = jsc_value_object_get_property(value, "request");
  }
  // Either value may be null or of the wrong type, and g_clear_object accepts null, so one exit
  // serves every malformed message.
  if (document == nullptr || text == nullptr || !jsc_value_is_string(document) ||
      !jsc_value_is_string(text)) {
    g_clear_object(&document);
    g_clear_object(&text);
    webkit_script_message_reply_return_error_message(reply, kBadIpcMessage);
    return TRUE;
  }
  gchar* raw_document = jsc_value_to_string(document);
  std::string caller = raw_document != nullptr ? raw_document : "";
  g_free(raw_document);
  g_object_unref(document);
  // Noted before the request is read, so the core knows the calling document even if the call is
  // then refused.
  core->note_document(self->label_, caller);

  // The whole text, NUL characters included; admission before the arguments are read.
  GBytes* bytes = jsc_value_to_string_as_bytes(text);
  g_object_unref(text);
  gsize size = 0;
  const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Taken once, so that the admission check and the dispatched call see the same address.
  const std::string page_url = self->shown_uri();
  auto request = read_ipc_request(
      std::string_view(chars != nullptr ? chars : "", size),
      [&](std::string_view command) { return core->refusal(command, self->label_, page_url); });
  // The bytes go away here while the request is still used below, so the request must not keep
  // views into them.
  g_bytes_unref(bytes);
  if (!request) {
    const IpcRefusal& refusal = request.error();
    // Without an id no reply text can be addressed to the request, so the relay's own call fails
    // with the message. With an id the refusal is sent as a normal reply that carries the error.
    if (!refusal.id) {
      webkit_script_message_reply_return_error_message(reply, refusal.error.c_str());
      return TRUE;
    }
    std::string answer = ipc_reply_text(*refusal.id, std::unexpected(refusal.error));
    JSCValue* answer_value = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, answer_value);
    g_object_unref(answer_value);
    return TRUE;
  }
  // Shared because the answer callback has to be copyable and may outlive this handler. The reply
  // stays open until the last copy of the callback is gone.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Reply answer([pending, id = request->id](std::expected<Json, std::string> result) {
    pending->send(ipc_reply_text(id, result));
  });
  core->dispatch(detail::PageCall{std::move(request->command), std::move(request->payload),
                                  self->label_, page_url, std::move(answer), std::move(caller),
                                  true});
  return TRUE;
}

// Runs the operation on the main thread and hands back its outcome, or an error if the window is
// already destroyed. The captured self keeps the backend alive meanwhile, which is why the
// operations below may capture this.
Status GtkWindowBackend::on_window(std::function<void(GtkWindow*, WebKitWebView*)> operation) {
  auto self = shared_from_this();
  return run_on_main([self, operation = std::move(operation)]() -> Status {
    if (self->window_ == nullptr) {
      return std::unexpected(window_closed_error(self->label_));
    }
    operation(self->window_, self->webview_);
    return {};
  });
}

Status GtkWindowBackend::show() {
  return on_window([](GtkWindow* window, WebKitWebView*) { gtk_widget_show(GTK_WIDGET(window)); });
}

Status GtkWindowBackend::hide() {
  return on_window([](GtkWindow* window, WebKitWebView*) { gtk_widget_hide(GTK_WIDGET(window)); });
}

Status GtkWindowBackend::focus() {
  return on_window([](GtkWindow* window, WebKitWebView* webview) {
    gtk_window_present(window);
    // Presenting raises the window; the keyboard focus inside it has to be given to the webview
    // separately.
    gtk_widget_grab_focus(GTK_WIDGET(webview));
  });
}

Status GtkWindowBackend::set_inner_size(Size size) {
  return on_window([this, size](GtkWindow* window, WebKitWebView*) {
    // The resize takes effect later, so the wanted size is kept for centring until a configure
    // event confirms it.
    requested_size_ = size;
    gtk_window_resize(window, to_pixels(size.width), to_pixels(size.height));
  });
}

Status GtkWindowBackend::center() {
  return on_window([this](GtkWindow* window, WebKitWebView*) {
    // Moves at once with the sizes known now. on_frame_configure repeats the move if the window
    // settles before the deadline, which is counted on the monotonic clock so that a change of the
    // system time does not shift it.
    move_to_centre(window);
    // A restore or resize still on its way changes the size and the frame: centre again once the
    // window has them.
    centre_again_until_ = g_get_monotonic_time() + kCentreAgainWithin;
  });
}

void GtkWindowBackend::move_to_centre(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that was never realized has no surface to locate, so the primary monitor stands in,
  // then the first one. With no monitor the window stays where it is.
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return;
  }
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // While a requested size is pending, GTK may still report the old one.
  if (requested_size_) {
    std::tie(width, height) = requested_pixels();
  }
  // The window manager places the frame: centre the frame around the inner size.
  const auto [frame_width, frame_height] = frame_size();
  width += frame_width;
  height += frame_height;
  // A work area of 1920 by 1040 at (0, 40), an inner size of 800 by 600 and a frame of 2 by 30
  // make an outer size of 802 by 630, so the window goes to x = 1118 / 2 = 559 and y = 40 + 410 /
  // 2 = 245.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

Status GtkWindowBackend::set_fullscreen(bool fullscreen) {
  return on_window([fullscreen](GtkWindow* window, WebKitWebView*) {
    if (fullscreen) {
      gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
  });
}

Status GtkWindowBackend::maximize() {
  return on_window([](GtkWindow* window, WebKitWebView*) { gtk_window_maximize(window); });
}

Status GtkWindowBackend::unmaximize() {
  return on_window([](GtkWindow* window, WebKitWebView*) { gtk_window_unmaximize(window); });
}

Status GtkWindowBackend::set_decorations(bool decorated) {
  return on_window([decorated](GtkWindow* window, WebKitWebView*) {
    gtk_window_set_decorated(window, decorated);
  });
}

Status GtkWindowBackend::set_title(std::string title) {
  // The title is cut before the task is made, so the main thread gets one of bounded length.
  return on_window([title = window_system_title(title)](GtkWindow* window, WebKitWebView*) {
    gtk_window_set_title(window, title.c_str());
  });
}

Status GtkWindowBackend::close() {
  // Also for a window that was never shown, which gets no delete event from the display.
  return on_window([this](GtkWindow* window, WebKitWebView*) {
    // Callbacks are told first, then the window is destroyed whatever they do. Destroying it emits
    // the destroy signal, which leads to the destroyed event.
    deliver({.kind = WindowEvent::Kind::close_requested});
    gtk_widget_destroy(GTK_WIDGET(window));
  });
}

std::expected<std::string, std::string> GtkWindowBackend::url() {
  std::string current;
  // Writing to the local by reference works because on_window returns after the operation has run.
  auto read = on_window([this, &current](GtkWindow*, WebKitWebView*) { current = shown_uri(); });
  if (!read) {
    return std::unexpected(read.error());
  }
  return current;
}

Status GtkWindowBackend::navigate(std::string url) {
  // Success means that the load was started. How it ended is reported to the navigation handlers.
  return on_window([url = std::move(url)](GtkWindow*, WebKitWebView* webview) {
    webkit_web_view_load_uri(webview, url.c_str());
  });
}

// Starts an asynchronous clearing and waits for its end. The state is shared between this call and
// the WebKit callback, which gets a heap-allocated shared_ptr and frees it when done.
Status GtkWindowBackend::clear_browsing_data() {
  struct Clearing {
    std::promise<Status> done;
    bool finished = false;
  };
  auto clearing = std::make_shared<Clearing>();
  auto future = clearing->done.get_future();
  auto started = on_window([this, clearing](GtkWindow*, WebKitWebView*) {
    // The 0 is the time span, which WebKit reads as data of any age.
    webkit_website_data_manager_clear(
        app_.data_manager(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        +[](GObject* manager, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Clearing>> state(
              static_cast<std::shared_ptr<Clearing>*>(data));
          GError* error = nullptr;
          Status outcome;
          if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager),
                                                        result, &error)) {
            outcome = std::unexpected(std::string(error ? error->message : "clearing failed"));
            g_clear_error(&error);
          }
          (*state)->finished = true;
          (*state)->done.set_value(std::move(outcome));
        },
        new std::shared_ptr<Clearing>(clearing));
  });
  // The clearing was not started, so no callback will fulfil the promise and waiting for it would
  // not end.
  if (!started) {
    return started;
  }
  // The callback is run by the main loop, so blocking this thread on the future would keep it from
  // arriving. Other events are handled during the wait as well, and the window may close
  // meanwhile; the code after the loop uses local state alone.
  if (on_main_thread()) {
    // Called on the main thread: let the loop run until the data is gone.
    while (!clearing->finished) {
      g_main_context_iteration(nullptr, TRUE);
    }
  }
  return future.get();
}

// Returns success once the script is queued. A window that has gone by then is skipped, and with
// no callback given the script's result and errors are dropped.
Status GtkWindowBackend::evaluate_script(std::string script) {
  auto self = shared_from_this();
  post_to_main([self, script = std::move(script)] {
    if (self->webview_ != nullptr) {
      webkit_web_view_evaluate_javascript(self->webview_, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  });
  return {};
}

// Runs a script in the relay's world and reports whether it gave the boolean true. If the window
// is gone when the task runs, answered is not called at all.
Status GtkWindowBackend::run_relay_script(std::string script, std::function<void(bool)> answered) {
  auto self = shared_from_this();
  post_to_main([self, script = std::move(script), answered = std::move(answered)]() mutable {
    if (self->webview_ == nullptr) {
      return;
    }
    webkit_web_view_evaluate_javascript(
        self->webview_, script.c_str(), static_cast<gssize>(script.size()), kRelayWorld, nullptr,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back the heap-allocated function passed as user data, so it is freed on leaving
          // the callback.
          std::unique_ptr<std::function<void(bool)>> done(
              static_cast<std::function<void(bool)>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          // An exception leaves value null, and a value such as 1 is not a boolean: both count as
          // false.
          const bool yes = value != nullptr && jsc_value_is_boolean(value) &&
                           jsc_value_to_boolean(value) != FALSE;
          g_clear_object(&value);
          g_clear_error(&error);
          if (*done) {
            (*done)(yes);
          }
        },
        new std::function<void(bool)>(std::move(answered)));
  });
  return {};
}

Status GtkWindowBackend::with_webview(std::function<void(NativeWebview)> callable) {
  // Holding the callable by reference relies on on_window finishing the operation before it
  // returns.
  return on_window([&callable](GtkWindow* window, WebKitWebView* webview) {
    callable(NativeWebview{window, webview});
  });
}

Status GtkWindowBackend::on_event(std::function<void(const WindowEvent&)> callable) {
  // Wrapped in a shared_ptr so that deliver can copy the list cheaply and keep each callback alive
  // while it runs.
  auto shared = std::make_shared<std::function<void(const WindowEvent&)>>(std::move(callable));
  return on_window([this, shared](GtkWindow*, WebKitWebView*) { callables_.push_back(shared); });
}

// Failed navigations.

namespace {

// The error numbers that web_error_status reads.
static_assert(G_IO_ERROR_CANCELLED == 19 && G_IO_ERROR_TIMED_OUT == 24 &&
              G_IO_ERROR_HOST_NOT_FOUND == 28 && G_IO_ERROR_PARTIAL_INPUT == 34 &&
              G_IO_ERROR_INVALID_DATA == 35 && G_IO_ERROR_HOST_UNREACHABLE == 37 &&
              G_IO_ERROR_NETWORK_UNREACHABLE == 38 && G_IO_ERROR_CONNECTION_REFUSED == 39 &&
              G_IO_ERROR_CONNECTION_CLOSED == 44 && G_IO_ERROR_NOT_CONNECTED == 45);
// These checks stop the build if a library's numbering differs from the one the status mapping
// counts on.
static_assert(G_TLS_ERROR_BAD_CERTIFICATE == 2 && G_TLS_ERROR_CERTIFICATE_REQUIRED == 5);
static_assert(WEBKIT_NETWORK_ERROR_CANCELLED == 302 &&
              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE == 102);
// certificate_error_status gets WebKit's flags through a plain cast, so each bit has to mean the
// same on both sides.
static_assert(static_cast<unsigned>(G_TLS_CERTIFICATE_UNKNOWN_CA) == certificate_unknown_ca &&
              static_cast<unsigned>(G_TLS_CERTIFICATE_BAD_IDENTITY) == certificate_bad_identity &&
              static_cast<unsigned>(G_TLS_CERTIFICATE_NOT_ACTIVATED) == certificate_not_activated &&
              static_cast<unsigned>(G_TLS_CERTIFICATE_EXPIRED) == certificate_expired &&
              static_cast<unsigned>(G_TLS_CERTIFICATE_REVOKED) == certificate_revoked &&
              static_cast<unsigned>(G_TLS_CERTIFICATE_INSECURE) == certificate_insecure &&
              static_cast<unsigned>(G_TLS_CERTIFICATE_GENERIC_ERROR) == certificate_generic_error);

// The error must not be null. Domains are quarks assigned at run time, not constants, so they are
// compared one by one where a switch would not compile.
ErrorDomain domain_of(const GError* error) {
  if (error->domain == G_IO_ERROR) {
    return ErrorDomain::io;
  }
  if (error->domain == G_RESOLVER_ERROR) {
    return ErrorDomain::resolver;
  }
  if (error->domain == G_TLS_ERROR) {
    return ErrorDomain::tls;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return ErrorDomain::network;
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    return ErrorDomain::policy;
  }
  return ErrorDomain::other;
}

// Both bounds are included: 404 and 503 count as errors, 304 does not, nor does the 0 that stands
// for a missing response.
constexpr unsigned kFirstHttpError = 400;
constexpr unsigned kLastHttpError = 599;

}  // namespace

// Follows one navigation through its stages: the start clears what the last one left, the commit
// records an HTTP error, and the finish reports. WebKit signals a failure before the finish, so
// load_failure_ is already set when the outcome is made.
void GtkWindowBackend::on_navigation_load_changed(WebKitWebView* webview, WebKitLoadEvent event,
                                                  gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->load_failure_.reset();
      self->http_error_ = false;
      return;
    case WEBKIT_LOAD_COMMITTED: {
      WebKitWebResource* resource = webkit_web_view_get_main_resource(webview);
      WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
      const unsigned code = response ? webkit_uri_response_get_status_code(response) : 0;
      self->http_error_ = code >= kFirstHttpError && code <= kLastHttpError;
      return;
    }
    case WEBKIT_LOAD_FINISHED:
      break;
    default:
      return;
  }
  NavigationCompleted outcome;
  // A load failure carries its own status. An HTTP error page did load, so it is reported as
  // unsuccessful with the status unknown.
  if (self->load_failure_) {
    outcome = {.success = false, .status = *self->load_failure_};
  } else {
    const gchar* uri = webkit_web_view_get_uri(webview);
    self->navigation_uri_ = uri ? uri : "";
    outcome = {.success = !self->http_error_, .status = WebErrorStatus::unknown};
  }
  // Cleared before the handlers run, since a handler may start the next navigation.
  self->load_failure_.reset();
  self->http_error_ = false;
  const Window sender(self->shared_from_this());
  // A copy, because a handler may add another one, or close the window and so empty the list.
  auto handlers = self->navigation_handlers_;
  for (auto& handler : handlers) {
    (*handler)(sender, outcome);
  }
}

gboolean GtkWindowBackend::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri,
                                          GError* error, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  // A certificate failure was already told apart by its problems.
  if (!self->load_failure_) {
    self->load_failure_ =
        error ? web_error_status(domain_of(error), error->code) : WebErrorStatus::unknown;
  }
  self->first_byte_load_failed(error);
  // A failed load may leave the webview at another address. The failed one is kept so that
  // show_html can put its page in that place.
  self->navigation_uri_ = uri ? uri : "";
  // TRUE tells WebKit that the failure is handled, which keeps its own error page away.
  return self->builtin_error_page_ ? FALSE : TRUE;
}

gboolean GtkWindowBackend::on_load_failed_with_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*,
                                                          GTlsCertificateFlags problems,
                                                          gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  // Set ahead of on_load_failed, which leaves an existing status alone and so does not replace the
  // certificate problem with a general TLS error.
  self->load_failure_ = certificate_error_status(static_cast<unsigned>(problems));
  // The engine goes on with load-failed, which decides about its own error page.
  return FALSE;
}

Status GtkWindowBackend::set_builtin_error_page(bool enabled) {
  return on_window([this, enabled](GtkWindow*, WebKitWebView*) { builtin_error_page_ = enabled; });
}

Status GtkWindowBackend::on_navigation_completed(NavigationHandler handler) {
  auto shared = std::make_shared<NavigationHandler>(std::move(handler));
  return on_window(
      [this, shared](GtkWindow*, WebKitWebView*) { navigation_handlers_.push_back(shared); });
}

Status GtkWindowBackend::show_html(std::string html) {
  return on_window([this, html = std::move(html)](GtkWindow*, WebKitWebView* webview) {
    // The page is shown under the address of the last finished or failed navigation, so an error
    // page stands at the address that failed. Before the first one the webview's current address
    // is used, then about:blank.
    std::string address = navigation_uri_;
    if (address.empty()) {
      const gchar* uri = webkit_web_view_get_uri(webview);
      address = uri ? uri : "about:blank";
    }
    webkit_web_view_load_alternate_html(webview, html.c_str(), address.c_str(), nullptr);
  });
}

// Window geometry.

gboolean GtkWindowBackend::on_frame_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(self->window_));
  constexpr auto kNotNormal =
      GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED;
  // Maximised, full-screen, minimised and undecorated windows have no frame or a different one, so
  // they neither teach the normal frame nor use up the second centring.
  if (surface == nullptr || (gdk_window_get_state(surface) & kNotNormal) != 0 ||
      !gtk_window_get_decorated(self->window_)) {
    return FALSE;
  }
  // Right after leaving full screen or the maximised state the window manager may still announce
  // the smaller frame of that state: the largest one seen is the restored window's.
  if (const auto frame = self->current_frame()) {
    // Width and height grow separately: after (2, 30) has been seen, a late (0, 28) changes
    // nothing.
    const auto [seen_width, seen_height] = self->normal_frame_.value_or(std::pair{0, 0});
    self->normal_frame_ =
        std::pair{std::max(frame->first, seen_width), std::max(frame->second, seen_height)};
  }
  // A deadline of 0 means that no second centring is wanted. It is reset after one attempt, also
  // when the time has run out, so a much later resize does not pull the window back to the centre.
  if (self->centre_again_until_ != 0 && !self->requested_size_) {
    // The requested size has arrived on the restored window.
    if (g_get_monotonic_time() <= self->centre_again_until_) {
      self->move_to_centre(self->window_);
    }
    self->centre_again_until_ = 0;
  }
  return FALSE;
}

// The frame as the window manager has it now, in GDK's units. Read from the server, not from the
// window's size less GDK's last known size: those two may belong to different moments.
std::optional<std::pair<int, int>> GtkWindowBackend::current_frame() const {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  const auto extents = x11_frame_extents(surface);
  if (!extents) {
    return std::nullopt;
  }
  // The extents are in device pixels and GDK counts in scaled ones: 4 left and 4 right at scale 2
  // make a width of 4.
  const int scale = std::max(1, gdk_window_get_scale_factor(surface));
  const int width = (extents->left + extents->right) / scale;
  const int height = (extents->top + extents->bottom) / scale;
  // Values outside the plausible range are treated as no answer, so they do not enter the stored
  // maximum.
  if (width < 0 || height < 0 || width > kMaxFrame || height > kMaxFrame) {
    return std::nullopt;
  }
  return std::pair{width, height};
}

// The width and height that decorations add to the inner size: zero without decorations, then the
// frame remembered from the restored window, then the present one, or zero if it cannot be read.
std::pair<int, int> GtkWindowBackend::frame_size() const {
  if (!gtk_window_get_decorated(window_)) {
    return {0, 0};
  }
  if (normal_frame_) {
    return *normal_frame_;
  }
  // Not seen on the restored window yet: the frame as it is now.
  return current_frame().value_or(std::pair{0, 0});
}

// Call it only while requested_size_ is set. The minimum is applied because GTK applies it too: a
// request for 300 by 200 with a minimum of 400 by 150 ends as 400 by 200, and size_arrived has to
// compare with that.
std::pair<int, int> GtkWindowBackend::requested_pixels() const {
  int width = to_pixels(requested_size_->width);
  int height = to_pixels(requested_size_->height);
  if (min_inner_size_) {
    width = std::max(width, to_pixels(min_inner_size_->width));
    height = std::max(height, to_pixels(min_inner_size_->height));
  }
  return {width, height};
}

// The size of a change that came before the request (leaving full screen or the maximised state)
// may arrive after it: the request counts until the window has its size.
void GtkWindowBackend::size_arrived(int width, int height) {
  // Only an exact match settles the request. Another size, such as one from leaving full screen,
  // leaves it pending for the next configure event.
  if (requested_size_ && requested_pixels() == std::pair{width, height}) {
    requested_size_.reset();
  }
}

}  // namespace framework::gtk
