// What the X server and the window manager hold of a top-level window, in the server's own
// (physical) pixels. GDK keeps these scaled down by its window scale and updates them only as its
// events arrive.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <utility>

namespace framework::gtk {

// What the window manager's frame adds on each side.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

struct X11Geometry {
  // The client area, from the top left of the screen.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  FrameExtents frame;
};

// Nothing for a window that is not an X window or that the server no longer has.
std::optional<X11Geometry> x11_geometry(GdkWindow* surface);

// The extents the window manager announces (_NET_FRAME_EXTENTS), else those of the frame window it
// put around the window; none without a window manager's frame.
std::optional<FrameExtents> x11_frame_extents(GdkWindow* surface);

// Whether the window manager lists `state` (such as "_NET_WM_STATE_ABOVE") in the window's
// _NET_WM_STATE.
bool x11_has_wm_state(GdkWindow* surface, const char* state);

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct X11Monitor {
  ScreenArea area;
  // What windows may cover: the area less panels and docks.
  ScreenArea work_area;
};

// The server's monitor that GDK shows scaled down as `monitor`.
std::optional<X11Monitor> x11_monitor(GdkMonitor* monitor);

// The pointer's position on the screen.
std::optional<std::pair<int, int>> x11_pointer(GdkDisplay* display);

}  // namespace framework::gtk
