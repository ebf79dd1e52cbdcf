#include "framework/window.h"

#include "framework/backend.h"

namespace framework {

std::string app_url(std::string_view asset_path) {
  while (!asset_path.empty() && asset_path.front() == '/') {
    asset_path.remove_prefix(1);
  }
  std::string url(kLocalOrigin);
  url += '/';
  url += asset_path;
  return url;
}

std::string label_in_use_error(std::string_view label) {
  return "a window with the label `" + std::string(label) + "` already exists";
}

std::string window_closed_error(std::string_view label) {
  return "the window `" + std::string(label) + "` is closed";
}

std::string devtools_off_error() {
  return "the developer tools are off in this build";
}

Window::Window(std::shared_ptr<WindowBackend> backend) : backend_(std::move(backend)) {}

const std::string& Window::label() const {
  return backend_->label();
}
Status Window::show() const {
  return backend_->show();
}
Status Window::hide() const {
  return backend_->hide();
}
Status Window::focus() const {
  return backend_->focus();
}
Status Window::set_inner_size(Size size) const {
  return backend_->set_inner_size(size);
}
Status Window::center() const {
  return backend_->center();
}
Status Window::set_fullscreen(bool fullscreen) const {
  return backend_->set_fullscreen(fullscreen);
}
Status Window::maximize() const {
  return backend_->maximize();
}
Status Window::unmaximize() const {
  return backend_->unmaximize();
}
Status Window::set_decorations(bool decorated) const {
  return backend_->set_decorations(decorated);
}
Status Window::set_title(std::string title) const {
  return backend_->set_title(std::move(title));
}
Status Window::close() const {
  return backend_->close();
}
std::expected<std::string, std::string> Window::url() const {
  return backend_->url();
}
Status Window::navigate(std::string url) const {
  return backend_->navigate(std::move(url));
}
Status Window::clear_browsing_data() const {
  return backend_->clear_browsing_data();
}
Status Window::evaluate_script(std::string script) const {
  return backend_->evaluate_script(std::move(script));
}
Status Window::with_webview(std::function<void(NativeWebview)> callable) const {
  return backend_->with_webview(std::move(callable));
}
std::expected<WindowState, std::string> Window::state() const {
  return backend_->state();
}
std::expected<WebviewBounds, std::string> Window::webview_bounds() const {
  return backend_->webview_bounds();
}
Status Window::toggle_devtools() const {
  return backend_->toggle_devtools();
}
Status Window::on_event(std::function<void(const WindowEvent&)> callable) const {
  return backend_->on_event(std::move(callable));
}

Status Window::set_builtin_error_page(bool enabled) const {
  return backend_->set_builtin_error_page(enabled);
}
Status Window::on_navigation_completed(NavigationHandler handler) const {
  return backend_->on_navigation_completed(std::move(handler));
}
Status Window::show_html(std::string html) const {
  return backend_->show_html(std::move(html));
}
Status Window::set_first_byte_time_limit(std::chrono::milliseconds limit) const {
  return backend_->set_first_byte_time_limit(limit);
}

}  // namespace framework
