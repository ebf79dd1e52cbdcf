// The first-byte time limit of a webview's top-level loads: a timer from the start of each load
// (and of each redirect) until the load commits, its response arrives or it fails. When it runs
// out, the load is stopped and completes as failed with the time-out status.
#include <memory>

#include "framework/gtk/gtk_backend.h"

namespace framework::gtk {

Status GtkWindowBackend::set_first_byte_time_limit(std::chrono::milliseconds limit) {
  return on_window([this, limit](GtkWindow*, WebKitWebView* webview) {
    first_byte_limit_ = limit;
    if (limit <= std::chrono::milliseconds::zero()) {
      stop_first_byte_timer();
      return;
    }
    if (!first_byte_watched_) {
      first_byte_watched_ = true;
      g_signal_connect(webview, "load-changed", G_CALLBACK(&on_first_byte_load_changed), this);
      g_signal_connect(webview, "decide-policy", G_CALLBACK(&on_first_byte_response), this);
      // The window's first load started before: it gets the limit from now on.
      if (webkit_web_view_is_loading(webview) && !committed_uri_) {
        start_first_byte_timer();
      }
    }
  });
}

void GtkWindowBackend::on_first_byte_load_changed(WebKitWebView*, WebKitLoadEvent event,
                                                  gpointer data) {
  auto* self = static_cast<GtkWindowBackend*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      self->start_first_byte_timer();
      return;
    case WEBKIT_LOAD_COMMITTED:
    case WEBKIT_LOAD_FINISHED:
      self->stop_first_byte_timer();
      return;
  }
}

gboolean GtkWindowBackend::on_first_byte_response(WebKitWebView*, WebKitPolicyDecision* decision,
                                                  WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
      webkit_response_policy_decision_is_main_frame_main_resource(
          WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
    static_cast<GtkWindowBackend*>(data)->stop_first_byte_timer();
  }
  // The decision itself is left to the other handlers and the engine.
  return FALSE;
}

void GtkWindowBackend::first_byte_load_failed(const GError* error) {
  // The network gives up on its own on a TLS handshake that never ends (after about 10 s) and
  // reports that as cancelled, not as the replaced load that a cancelled load otherwise is:
  // before the first byte it is a time-out too.
  if (first_byte_timer_ != 0 && error != nullptr &&
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    load_failure_ = WebErrorStatus::timeout;
  }
  stop_first_byte_timer();
}

void GtkWindowBackend::start_first_byte_timer() {
  stop_first_byte_timer();
  if (first_byte_limit_ <= std::chrono::milliseconds::zero()) {
    return;
  }
  // The timer holds the window weakly: a window gone before it runs is left alone.
  auto* window = new std::weak_ptr<GtkWindowBackend>(shared_from_this());
  first_byte_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(first_byte_limit_.count()),
      [](gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<GtkWindowBackend>*>(data)->lock();
        if (self && self->webview_ != nullptr) {
          self->first_byte_timer_ = 0;
          // Noted first: the stop makes the engine report a cancelled load, which does not
          // replace a failure already noted.
          self->load_failure_ = WebErrorStatus::timeout;
          webkit_web_view_stop_loading(self->webview_);
        }
        return G_SOURCE_REMOVE;
      },
      window, [](gpointer data) { delete static_cast<std::weak_ptr<GtkWindowBackend>*>(data); });
}

void GtkWindowBackend::stop_first_byte_timer() {
  if (first_byte_timer_ != 0) {
    g_source_remove(first_byte_timer_);
    first_byte_timer_ = 0;
  }
}

}  // namespace framework::gtk
