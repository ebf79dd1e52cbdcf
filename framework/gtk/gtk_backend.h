// The GTK 3 + WebKitGTK backend: one GtkWindow holding one WebKitWebView per window.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app_core.h"
#include "framework/backend.h"
#include "framework/gtk/gtk_menus.h"

namespace framework::gtk {

class GtkAppBackend;

class GtkWindowBackend final : public WindowBackend,
                               public std::enable_shared_from_this<GtkWindowBackend> {
 public:
  GtkWindowBackend(GtkAppBackend& app, std::string label);
  ~GtkWindowBackend() override;

  // Builds the window and its webview and loads the page (main thread).
  void build(const WindowOptions& options);

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status focus() override;
  Status set_inner_size(Size size) override;
  Status center() override;
  Status set_fullscreen(bool fullscreen) override;
  Status maximize() override;
  Status unmaximize() override;
  Status set_decorations(bool decorated) override;
  Status set_title(std::string title) override;
  Status close() override;
  std::expected<std::string, std::string> url() override;
  Status navigate(std::string url) override;
  Status clear_browsing_data() override;
  Status evaluate_script(std::string script) override;
  Status run_relay_script(std::string script, std::function<void(bool)> answered) override;
  Status with_webview(std::function<void(NativeWebview)> callable) override;
  Status on_event(std::function<void(const WindowEvent&)> callable) override;

  // Read-outs (readouts.cpp).
  std::expected<WindowState, std::string> state() override;
  std::expected<WebviewBounds, std::string> webview_bounds() override;
  Status toggle_devtools() override;

  // Main thread only.
  void deliver(const WindowEvent& event);

  // Failed navigations and pages of the application's own in their place.
  Status set_builtin_error_page(bool enabled) override;
  Status on_navigation_completed(NavigationHandler handler) override;
  Status show_html(std::string html) override;
  Status set_first_byte_time_limit(std::chrono::milliseconds limit) override;

 private:
  // Runs an operation on the open window, on the main thread.
  Status on_window(std::function<void(GtkWindow*, WebKitWebView*)> operation);
  void connect_signals();
  void destroyed();

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_scale_factor(GObject* object, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
  // The address of the document the webview shows (main thread).
  std::string shown_uri() const;
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);

  GtkAppBackend& app_;
  const std::string label_;
  GtkWindow* window_ = nullptr;  // null once destroyed
  WebKitWebView* webview_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> callables_;
  std::optional<GdkRectangle> geometry_;
  std::optional<Size> requested_size_;
  // The webview's own URI turns to the requested address as soon as a load starts; this one is the
  // address of the committed document, followed through same-origin changes (history API).
  std::optional<std::string> committed_uri_;
  int scale_factor_ = 1;

  // Failed navigations: what the current top-level load has shown so far.
  static void on_navigation_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                 GTlsCertificateFlags problems, gpointer self);
  bool builtin_error_page_ = true;
  std::optional<WebErrorStatus> load_failure_;
  bool http_error_ = false;
  std::string navigation_uri_;
  std::vector<std::shared_ptr<NavigationHandler>> navigation_handlers_;

  // The first-byte time limit of top-level loads (first_byte_limit.cpp).
  static void on_first_byte_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_first_byte_response(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self);
  void first_byte_load_failed(const GError* error);
  void start_first_byte_timer();
  void stop_first_byte_timer();
  std::chrono::milliseconds first_byte_limit_{0};
  guint first_byte_timer_ = 0;
  bool first_byte_watched_ = false;

  // Window geometry: the width and height the frame adds, as seen on the restored window.
  static gboolean on_frame_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  std::pair<int, int> frame_size() const;
  std::optional<std::pair<int, int>> current_frame() const;
  void move_to_centre(GtkWindow* window);
  // Until when (monotonic time) a centred window is centred again once its requested size has
  // arrived in the normal state; 0 when not.
  gint64 centre_again_until_ = 0;
  static constexpr gint64 kCentreAgainWithin = 2 * G_USEC_PER_SEC;
  // The requested inner size in pixels, at least the minimum size (requested_size_ is set).
  std::pair<int, int> requested_pixels() const;
  void size_arrived(int width, int height);
  // More than any window manager's frame adds.
  static constexpr int kMaxFrame = 200;
  std::optional<std::pair<int, int>> normal_frame_;
  std::optional<Size> min_inner_size_;
};

class GtkAppBackend final : public AppBackend {
 public:
  GtkAppBackend(std::weak_ptr<detail::AppCore> core, const Context& context);

  std::expected<std::shared_ptr<WindowBackend>, std::string> create_window(
      WindowOptions options) override;
  std::shared_ptr<WindowBackend> find_window(std::string_view label) override;
  std::vector<std::shared_ptr<WindowBackend>> windows() override;
  void exit(int code) override;
  MenuBackend* menus() override { return &menus_; }

  // Read-outs (readouts.cpp).
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::expected<PixelPoint, std::string> cursor_position() override;

  // Main thread only.
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitWebsiteDataManager* data_manager() const { return data_manager_; }
  const Context& context() const { return context_; }
  std::shared_ptr<detail::AppCore> core() const { return core_.lock(); }
  void window_destroyed(const std::string& label);
  void theme_changed();
  int exit_code() const { return exit_code_; }

 private:
  void make_web_context();

  std::weak_ptr<detail::AppCore> core_;
  const Context& context_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkWindowBackend>, std::less<>> windows_;
  int exit_code_ = 0;
  GtkMenuBackend menus_;
};

// Whether the GTK settings ask for a dark theme.
bool prefers_dark(GtkSettings* settings);

// New settings for a webview: the engine's defaults, less what crashes it in this environment.
WebKitSettings* new_webview_settings();

// The handler of the local origin's scheme: serves the context's embedded assets.
void serve_local_asset(WebKitURISchemeRequest* request, const Context& context);

// The name of the script message handler and of the relay's isolated script world.
inline constexpr const char* kIpcHandler = "__shell_ipc";
inline constexpr const char* kRelayWorld = "shell-ipc-relay";

}  // namespace framework::gtk
