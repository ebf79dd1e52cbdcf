// What pages can read of windows, webviews, monitors and the pointer under GTK.
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/main_thread.h"
#include "framework/gtk/x11_window.h"

// Xlib names a type Status by a macro; ours is meant below.
#include <gdk/gdkx.h>
#undef Status

#include <algorithm>

namespace framework::gtk {
namespace {

// GDK counts in logical units; multiplying by the whole-number scale gives pixels: (100, 50) at
// scale 2 becomes (200, 100).
PixelPoint scaled(int x, int y, int scale) {
  return {x * scale, y * scale};
}

PixelSize scaled_size(int width, int height, int scale) {
  return {width * scale, height * scale};
}

// Fills the answer from GDK first, then lets the X server's figures replace positions and sizes
// where x11_monitor has them. Name and scale factor come from GDK in both cases.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Monitor answer{.name = model ? model : "",
                 .position = scaled(geometry.x, geometry.y, scale),
                 .size = scaled_size(geometry.width, geometry.height, scale),
                 .work_position = scaled(work.x, work.y, scale),
                 .work_size = scaled_size(work.width, work.height, scale),
                 .scale_factor = static_cast<double>(scale)};
  if (const auto server = x11_monitor(monitor)) {
    answer.position = {server->area.x, server->area.y};
    answer.size = {server->area.width, server->area.height};
    answer.work_position = {server->work_area.x, server->work_area.y};
    answer.work_size = {server->work_area.width, server->work_area.height};
  }
  return answer;
}

}  // namespace

// Reads the window in one visit through on_window, whose lambda fills the local state. What needs
// a GdkWindow is read only when the widget has one. If on_window fails, its error is returned in
// place of the state.
std::expected<WindowState, std::string> GtkWindowBackend::state() {
  WindowState state;
  auto read = on_window([&state](GtkWindow* window, WebKitWebView*) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    const gchar* title = gtk_window_get_title(window);
    state.title = title ? title : "";
    state.dark = prefers_dark(gtk_settings_get_default());
    state.scale_factor = scale;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    state.inner_size = scaled_size(width, height, scale);
    // Holds until a surface gives the frame; without one, the outer size equals the inner one.
    state.outer_size = state.inner_size;
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (surface != nullptr) {
      if (const auto server = x11_geometry(surface)) {
        // The server's pixels: GDK's are scaled down and rounded.
        const FrameExtents& frame = server->frame;
        state.inner_position = {server->x, server->y};
        state.inner_size = {server->width, server->height};
        // The server's area lies inside the frame, so the frame is added around it: 800x600 at
        // (100, 130) with 5 left, right and bottom and 30 on top gives an outer window of 810x635
        // at (95, 100).
        state.outer_position = {server->x - frame.left, server->y - frame.top};
        state.outer_size = {server->width + frame.left + frame.right,
                            server->height + frame.top + frame.bottom};
      } else {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(surface, &x, &y);
        state.inner_position = scaled(x, y, scale);
        // GDK's frame extents include the decorations already, so nothing is added to them.
        GdkRectangle frame;
        gdk_window_get_frame_extents(surface, &frame);
        state.outer_position = scaled(frame.x, frame.y, scale);
        state.outer_size = scaled_size(frame.width, frame.height, scale);
      }
      const GdkWindowState flags = gdk_window_get_state(surface);
      state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
      state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
      // GDK does not follow this state when the window manager changes it.
      state.always_on_top = GDK_IS_X11_WINDOW(surface)
                                ? x11_has_wm_state(surface, "_NET_WM_STATE_ABOVE")
                                : (flags & GDK_WINDOW_STATE_ABOVE) != 0;
      if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface)) {
        state.monitor = monitor_of(monitor);
      }
      if (GDK_IS_X11_WINDOW(surface)) {
        state.native_window = gdk_x11_window_get_xid(surface);
      }
    } else {
      // A window that is not realized has no surface to ask for its origin, so GTK's own position
      // serves for both.
      int x = 0;
      int y = 0;
      gtk_window_get_position(window, &x, &y);
      state.inner_position = state.outer_position = scaled(x, y, scale);
    }
    state.focused = gtk_window_is_active(window);
    state.decorated = gtk_window_get_decorated(window);
    state.resizable = gtk_window_get_resizable(window);
    // GTK offers to maximise only a resizable window, and to minimise every normal one.
    state.maximizable = state.resizable;
    state.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
    state.closable = gtk_window_get_deletable(window);
    state.visible = gtk_widget_get_visible(widget);
    state.enabled = gtk_widget_get_sensitive(widget);
    if (GDK_IS_X11_DISPLAY(display)) {
      state.native_display = gdk_display_get_name(display);
    }
  });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return state;
}

// Gives the webview's allocation in pixels, cut to the server's window where x11_geometry answers.
std::expected<WebviewBounds, std::string> GtkWindowBackend::webview_bounds() {
  WebviewBounds bounds;
  auto read = on_window([&bounds](GtkWindow*, WebKitWebView* webview) {
    GtkWidget* widget = GTK_WIDGET(webview);
    const int scale = gtk_widget_get_scale_factor(widget);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    bounds.position = scaled(allocation.x, allocation.y, scale);
    bounds.size = scaled_size(allocation.width, allocation.height, scale);
    // The window's pixels end where the server's window does, which GDK rounds up to its scale.
    GdkWindow* surface = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    if (const auto server = x11_geometry(surface)) {
      // At scale 2 a server window 1001 wide is 501 to GDK, which makes 1002; a webview at x 0 is
      // cut back to 1001. The max keeps the size from going below 0 when the webview starts beyond
      // the edge.
      bounds.size.width =
          std::max(0, std::min(bounds.size.width, server->width - bounds.position.x));
      bounds.size.height =
          std::max(0, std::min(bounds.size.height, server->height - bounds.position.y));
    }
  });
  if (!read) {
    return std::unexpected(std::move(read.error()));
  }
  return bounds;
}

// Keeps two failures apart: on_window's own error is returned first, and only after a completed
// visit does a false value in available mean that developer extras are off.
Status GtkWindowBackend::toggle_devtools() {
  bool available = false;
  auto done = on_window([&available](GtkWindow*, WebKitWebView* webview) {
    available = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(webview));
    if (!available) {
      return;
    }
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(webview);
    // The inspector has a web view of its own while it is open, so a non-null one means close and
    // null means show.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
  });
  if (!done) {
    return done;
  }
  if (!available) {
    return std::unexpected(devtools_off_error());
  }
  return {};
}

// A missing display counts as zero monitors. The Status of run_on_main is dropped, so a call from
// another thread after the loop has ended gives an empty list as well.
std::vector<Monitor> GtkAppBackend::monitors() {
  std::vector<Monitor> all;
  (void)run_on_main([&all]() -> Status {
    GdkDisplay* display = gdk_display_get_default();
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
      all.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    }
    return {};
  });
  return all;
}

// Empty when there is no display, when GDK names no primary monitor, or when another thread asks
// after the loop has ended.
std::optional<Monitor> GtkAppBackend::primary_monitor() {
  std::optional<Monitor> primary;
  (void)run_on_main([&primary]() -> Status {
    GdkDisplay* display = gdk_display_get_default();
    if (GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr) {
      primary = monitor_of(monitor);
    }
    return {};
  });
  return primary;
}

std::expected<PixelPoint, std::string> GtkAppBackend::cursor_position() {
  // Starts as the error, which stands unless the work below stores a position; the return for a
  // missing pointer relies on that.
  std::expected<PixelPoint, std::string> position = std::unexpected("the display has no pointer");
  (void)run_on_main([&position]() -> Status {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
      return {};
    }
    // The server's coordinates are taken as pixels and must not be scaled again.
    if (const auto server = x11_pointer(display)) {
      position = PixelPoint{server->first, server->second};
      return {};
    }
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The scale is that of the monitor under the pointer: GDK's (500, 300) at scale 2 becomes
    // (1000, 600). Where GDK finds no monitor, scale 1 leaves the point as it is.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    position = scaled(x, y, scale);
    return {};
  });
  return position;
}

}  // namespace framework::gtk
