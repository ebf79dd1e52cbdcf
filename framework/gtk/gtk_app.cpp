/*
 * Starts the GTK application, owns its web context and keeps the table of open windows.
 * Builder::run sets up GTK, ties the core to the backend, queues the setup hook and runs the main
 * loop until exit() ends it. Windows are created on the main thread and leave the table when
 * destroyed, the last one ending the application. The mutex guards only the table and is released
 * before windows or the core are called.
 */
#include <gtk/gtk.h>

#include "framework/builder.h"
#include "framework/context.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/main_thread.h"
#include "platform/fatal_stop.h"
#include "platform/process_exit.h"

namespace framework::gtk {

bool prefers_dark(GtkSettings* settings) {
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  // g_object_get hands over a copy of the name, which may be null and must be freed here.
  std::string name = theme ? theme : "";
  g_free(theme);
  // The theme name alone can decide: "Adwaita-dark" counts as dark even when the preference flag
  // is off.
  return prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
}

namespace {

void set_default_icon(const Image& icon) {
  // Too little pixel data would make the pixbuf read past its end: a 32 by 32 icon needs 4096
  // bytes. Widening to size_t first keeps the product from wrapping at 32 bits on 64-bit
  // platforms.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  // The pixels are not copied, so they must outlive the icon. The pixbuf holds its own reference
  // to the GBytes, which allows the unref below.
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

GtkAppBackend::GtkAppBackend(std::weak_ptr<detail::AppCore> core, const Context& context)
    : core_(std::move(core)), context_(context), menus_(std::string(context.config.identifier)) {
  make_web_context();
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) {
    // The unary plus turns the lambda into a plain function pointer, which the cast to GCallback
    // needs.
    auto* changed = +[](GObject*, GParamSpec*, gpointer self) {
      static_cast<GtkAppBackend*>(self)->theme_changed();
    };
    for (const char* signal :
         {"notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme"}) {
      g_signal_connect_data(settings, signal, reinterpret_cast<GCallback>(changed), this, nullptr,
                            G_CONNECT_DEFAULT);
    }
  }
}

void GtkAppBackend::make_web_context() {
  const std::string identifier(context_.config.identifier);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                  "base-cache-directory", cache_dir, nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager_);
  // Cookies outlive the process only with persistent storage: a user stays signed in.
  gchar* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(web_context_),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  g_free(data_dir);
  g_free(cache_dir);

  const std::string scheme(kLocalScheme);
  // Registered on the shared context, before any window exists, so that the first page can already
  // load from the local scheme.
  webkit_web_context_register_uri_scheme(
      web_context_, scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) {
        serve_local_asset(request, static_cast<GtkAppBackend*>(self)->context_);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::expected<std::shared_ptr<WindowBackend>, std::string> GtkAppBackend::create_window(
    WindowOptions options) {
  std::shared_ptr<WindowBackend> created;
  // The lambda captures locals by reference and fills `created`, so this relies on run_on_main
  // returning only after it has run.
  auto made = run_on_main([&]() -> Status {
    {
      std::lock_guard lock(mutex_);
      if (windows_.contains(options.label)) {
        return std::unexpected(label_in_use_error(options.label));
      }
    }
    auto window = std::make_shared<GtkWindowBackend>(*this, options.label);
    {
      std::lock_guard lock(mutex_);
      // Entered in the table before build, so callbacks during the build can find the window by
      // label. The lock is released first because std::mutex is not recursive: a callback that
      // looked up a window would otherwise deadlock.
      windows_.emplace(options.label, window);
    }
    window->build(options);
    created = window;
    return {};
  });
  if (!made) {
    return std::unexpected(made.error());
  }
  return created;
}

std::shared_ptr<WindowBackend> GtkAppBackend::find_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

// Returns shared copies in label order; they stay valid even if a window leaves the table
// meanwhile.
std::vector<std::shared_ptr<WindowBackend>> GtkAppBackend::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<WindowBackend>> all;
  for (auto& [label, window] : windows_) {
    all.push_back(window);
  }
  return all;
}

void GtkAppBackend::window_destroyed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
    // Decided under the lock together with the erase, but acted on only after the core has dropped
    // what belonged to this label.
    last = windows_.empty();
  }
  if (auto core = core_.lock()) {
    core->forget_page_listeners(label);
    core->resources().drop_owner(label);
  }
  if (last) {
    exit(0);
  }
}

void GtkAppBackend::theme_changed() {
  GtkSettings* settings = gtk_settings_get_default();
  WindowEvent event{.kind = WindowEvent::Kind::theme_changed, .dark = prefers_dark(settings)};
  std::vector<std::shared_ptr<GtkWindowBackend>> all;
  {
    // Copied so that event handlers run without the lock and may themselves open or look up
    // windows.
    std::lock_guard lock(mutex_);
    for (auto& [label, window] : windows_) {
      all.push_back(window);
    }
  }
  for (auto& window : all) {
    window->deliver(event);
  }
}

void GtkAppBackend::exit(int code) {
  // Without a running loop nothing would process a posted quit, so the process ends directly.
  if (!loop_running()) {
    platform::exit_process(code);
  }
  // gtk_main_quit belongs on the main thread. The code is stored first, because Builder::run reads
  // it once gtk_main returns.
  post_to_main([this, code] {
    exit_code_ = code;
    set_loop_running(false);
    gtk_main_quit();
  });
}

}  // namespace framework::gtk

namespace framework {

// Returns only when the display cannot be opened; otherwise the process ends here with the stored
// exit code.
std::string Builder::run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return "cannot open the display";
  }
  gtk::mark_main_thread();
  const std::string identifier(context_->config.identifier);
  g_set_prgname(identifier.c_str());
  gtk::set_default_icon(context_->default_window_icon);

  auto core = std::make_shared<detail::AppCore>(context_, detail::context_permissions(context_),
                                                std::move(handler_));
  // The backend holds the core weakly while the core owns the backend, which avoids an ownership
  // cycle. The raw pointer taken before the move stays valid as long as `core` lives.
  auto backend = std::make_unique<gtk::GtkAppBackend>(core, *context_);
  auto* gtk_backend = backend.get();
  core->set_backend(std::move(backend));

  struct Start {
    std::shared_ptr<detail::AppCore> core;
    SetupHook setup;
  };
  // Setup waits for the loop's first idle moment, so an exit() called from it takes the posted
  // path instead of ending the process at once.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        // Takes ownership back, so the Start is freed after its single run.
        std::unique_ptr<Start> start(static_cast<Start*>(data));
        if (start->setup) {
          App app = start->core->app();
          auto done = start->setup(app);
          if (!done) {
            platform::fatal_stop(done.error());
          }
        }
        return G_SOURCE_REMOVE;
      },
      new Start{core, std::move(setup_)});

  gtk::set_loop_running(true);
  gtk_main();
  gtk::set_loop_running(false);
  platform::exit_process(gtk_backend->exit_code());
}

}  // namespace framework
