/*
 * Reads window areas, frame extents, window-manager states, monitor areas and the pointer position
 * straight from the X server, in its own unscaled pixels. Each public function first checks that
 * its GDK object belongs to X11, giving nullopt or false if not, and then holds an ErrorTrap over
 * its requests. The two geometry queries share read_client, which measures the client area that
 * frame_extents works from, while property fetches the window manager's hints. Nothing is kept
 * between calls, so a result is a snapshot that may already be out of date.
 */
#include "framework/gtk/x11_window.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace framework::gtk {
namespace {

// X errors (a window the server no longer has) are caught, not fatal, while one of these lives.
class ErrorTrap {
 public:
  explicit ErrorTrap(GdkDisplay* display) : display_(display) {
    gdk_x11_display_error_trap_push(display_);
  }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  // A copy would pop the same trap a second time, and GDK needs one pop for each push.
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

bool is_x11(GdkWindow* surface) {
  return surface != nullptr && GDK_IS_X11_WINDOW(surface) &&
         GDK_IS_X11_DISPLAY(gdk_window_get_display(surface));
}

// The 32-bit items of a property, at most `limit` of them.
template <class T>
std::optional<std::vector<T>> property(Display* xdisplay, ::Window window, Atom name, Atom type,
                                       long limit) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The limit counts 32-bit units. A longer property is cut there without notice, since
  // `remaining` is not looked at.
  const int read = XGetWindowProperty(xdisplay, window, name, 0, limit, False, type, &actual_type,
                                      &format, &count, &remaining, &data);
  std::optional<std::vector<T>> items;
  // A missing property also reads as Success, but with type None, so the type check is what turns
  // it into nullopt. A property that exists with no items gives an empty vector instead.
  if (read == Success && actual_type == type && format == 32 && data != nullptr) {
    // Xlib hands 32-bit items as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    items.emplace();
    // Where long is 64 bits, four items fill 32 bytes, so each must be read as a long and narrowed
    // on its own.
    for (unsigned long i = 0; i < count; ++i) {
      items->push_back(static_cast<T>(values[i]));
    }
  }
  if (data != nullptr) {
    XFree(data);
  }
  return items;
}

// The window's ancestor just below the root: the frame a reparenting window manager put around it.
std::optional<::Window> frame_window(Display* xdisplay, ::Window window) {
  // Bounds the round trips of the climb. With client 5 inside frame 7 below root 1, the first pass
  // moves to 7 and the second returns it. A window directly below the root returns itself.
  constexpr int kMaxDepth = 64;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(xdisplay, window, &root, &parent, &children, &count) == 0) {
      return std::nullopt;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == root || parent == None) {
      return window;
    }
    window = parent;
  }
  return std::nullopt;
}

struct Rectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A window's area on the screen, its border included.
std::optional<Rectangle> screen_area(Display* xdisplay, ::Window window) {
  ::Window root = None;
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (XGetGeometry(xdisplay, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
    return std::nullopt;
  }
  ::Window child = None;
  // XGetGeometry gave a position relative to the parent, which this replaces with root
  // coordinates.
  if (XTranslateCoordinates(xdisplay, window, root, 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  // The translated origin lies inside the border. Origin (102, 52), size 300x200 and border 2
  // become (100, 50) and 304x204.
  const int b = static_cast<int>(border);
  return Rectangle{x - b, y - b, static_cast<int>(width) + 2 * b, static_cast<int>(height) + 2 * b};
}

std::optional<FrameExtents> frame_extents(Display* xdisplay, ::Window window,
                                          const Rectangle& client) {
  static constexpr long kFourSides = 4;
  const Atom extents_atom = XInternAtom(xdisplay, "_NET_FRAME_EXTENTS", False);
  // The hint lists left, right, top, bottom. With fewer than four values it is passed over and the
  // frame is measured instead.
  if (auto sides = property<int>(xdisplay, window, extents_atom, XA_CARDINAL, kFourSides);
      sides && sides->size() == kFourSides) {
    const auto& s = *sides;
    return FrameExtents{s[0], s[1], s[2], s[3]};
  }
  const auto frame = frame_window(xdisplay, window);
  if (!frame || *frame == window) {
    return std::nullopt;
  }
  const auto area = screen_area(xdisplay, *frame);
  if (!area) {
    return std::nullopt;
  }
  // Client (105, 130) 800x600 in frame (100, 100) 810x635 gives left 5, right 100+810-105-800 = 5,
  // top 30 and bottom 5.
  return FrameExtents{.left = client.x - area->x,
                      .right = area->x + area->width - client.x - client.width,
                      .top = client.y - area->y,
                      .bottom = area->y + area->height - client.y - client.height};
}

// What `read(xdisplay, window, client area)` gives for the X11 window of `surface`, X errors
// trapped throughout; nullopt when the surface is not X11 or its area cannot be read.
template <class T, class Read>
std::optional<T> read_client(GdkWindow* surface, Read read) {
  if (!is_x11(surface)) {
    return std::nullopt;
  }
  GdkDisplay* display = gdk_window_get_display(surface);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const ::Window window = gdk_x11_window_get_xid(surface);
  // Declared before the first request and destroyed after `read` returns, so the callback's
  // requests are covered too.
  ErrorTrap trap(display);
  const auto client = screen_area(xdisplay, window);
  if (!client) {
    return std::nullopt;
  }
  return read(xdisplay, window, *client);
}

}  // namespace

// Unknown frame extents become a default FrameExtents here; x11_frame_extents reports them as
// nullopt, so only there can a caller tell the difference.
std::optional<X11Geometry> x11_geometry(GdkWindow* surface) {
  return read_client<X11Geometry>(surface, [](Display* xdisplay, ::Window window,
                                              const Rectangle& client) {
    return X11Geometry{.x = client.x,
                       .y = client.y,
                       .width = client.width,
                       .height = client.height,
                       .frame = frame_extents(xdisplay, window, client).value_or(FrameExtents{})};
  });
}

std::optional<FrameExtents> x11_frame_extents(GdkWindow* surface) {
  return read_client<FrameExtents>(surface, frame_extents);
}

bool x11_has_wm_state(GdkWindow* surface, const char* state) {
  if (!is_x11(surface)) {
    return false;
  }
  GdkDisplay* display = gdk_window_get_display(surface);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ErrorTrap trap(display);
  // More states than any window manager defines.
  constexpr long kMaxStates = 64;
  const Atom wanted = XInternAtom(xdisplay, state, False);
  const auto states =
      property<Atom>(xdisplay, gdk_x11_window_get_xid(surface),
                     XInternAtom(xdisplay, "_NET_WM_STATE", False), XA_ATOM, kMaxStates);
  return states && std::ranges::find(*states, wanted) != states->end();
}

std::optional<X11Monitor> x11_monitor(GdkMonitor* monitor) {
  GdkDisplay* display = monitor ? gdk_monitor_get_display(monitor) : nullptr;
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return std::nullopt;
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const ::Window root = DefaultRootWindow(xdisplay);
  // Kept at 1 or more because the matching below divides by it.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle scaled;
  gdk_monitor_get_geometry(monitor, &scaled);
  ErrorTrap trap(display);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(xdisplay, root, True, &count);
  std::optional<X11Monitor> found;
  // GDK divides the server's values by its scale.
  for (int i = 0; i < count && !found; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    // At scale 2, a server monitor at (1920, 0) sized 3840x2160 matches GDK's (960, 0) 1920x1080.
    // The result keeps the server's numbers.
    if (m.x / scale == scaled.x && m.y / scale == scaled.y && m.width / scale == scaled.width &&
        m.height / scale == scaled.height) {
      const ScreenArea area{m.x, m.y, m.width, m.height};
      found = X11Monitor{.area = area, .work_area = area};
    }
  }
  if (monitors != nullptr) {
    XRRFreeMonitors(monitors);
  }
  if (!found || !gdk_monitor_is_primary(monitor)) {
    return found;
  }
  // As GDK has it: the window manager's work area counts on the primary monitor only.
  const Atom desktop_atom = XInternAtom(xdisplay, "_NET_CURRENT_DESKTOP", False);
  const auto desktop = property<long>(xdisplay, root, desktop_atom, XA_CARDINAL, 1);
  // Without the hint, desktop 0 is assumed.
  const long current = desktop && !desktop->empty() ? desktop->front() : 0;
  constexpr long kMaxDesktops = 64;
  if (current < 0 || current >= kMaxDesktops) {
    return found;
  }
  const Atom workarea_atom = XInternAtom(xdisplay, "_NET_WORKAREA", False);
  // Each desktop has four values, so desktop 2 starts at index 8 and needs 12 read.
  const auto areas = property<long>(xdisplay, root, workarea_atom, XA_CARDINAL, 4 * (current + 1));
  const auto first = static_cast<std::size_t>(4 * current);
  if (!areas || areas->size() < first + 4) {
    return found;
  }
  const ScreenArea& whole = found->area;
  // The work area may span several monitors, so it is clipped to this one. Monitor (0, 0)
  // 1920x1080 with work area (0, 27) 3840x1053 gives (0, 27) 1920x1053.
  const long left = std::max<long>(whole.x, (*areas)[first]);
  const long top = std::max<long>(whole.y, (*areas)[first + 1]);
  const long right = std::min<long>(whole.x + whole.width, (*areas)[first] + (*areas)[first + 2]);
  const long bottom =
      std::min<long>(whole.y + whole.height, (*areas)[first + 1] + (*areas)[first + 3]);
  // With no overlap, the work area stays the whole monitor.
  if (right > left && bottom > top) {
    found->work_area = ScreenArea{static_cast<int>(left), static_cast<int>(top),
                                  static_cast<int>(right - left), static_cast<int>(bottom - top)};
  }
  return found;
}

std::optional<std::pair<int, int>> x11_pointer(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return std::nullopt;
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  ErrorTrap trap(display);
  ::Window root = None;
  ::Window child = None;
  int x = 0;
  int y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int buttons = 0;
  // Also returns 0 when the pointer is on another X screen than this root.
  if (XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &x, &y, &window_x,
                    &window_y, &buttons) == 0) {
    return std::nullopt;
  }
  return std::pair{x, y};
}

}  // namespace framework::gtk
