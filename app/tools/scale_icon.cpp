// Build tool: writes a square PNG icon scaled down to a smaller side, alpha kept.
// Usage: scale_icon <icon.png> <side in pixels> <output.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

int fail(std::string_view message) {
  std::fprintf(stderr, "scale_icon: %.*s\n", static_cast<int>(message.size()), message.data());
  return 1;
}

// The decimal side, 1 to `largest`; 0 for anything else.
int parse_side(std::string_view text, int largest) {
  if (text.empty() || text.size() > 5) {
    return 0;
  }
  int side = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return 0;
    }
    side = side * 10 + (c - '0');
  }
  return side <= largest ? side : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return fail("usage: scale_icon <icon.png> <side> <output.png>");
  }
  GError* error = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (source == nullptr) {
    const std::string text = error ? error->message : "cannot read the icon";
    g_clear_error(&error);
    return fail(text);
  }
  const int width = gdk_pixbuf_get_width(source);
  const int height = gdk_pixbuf_get_height(source);
  if (width != height || !gdk_pixbuf_get_has_alpha(source)) {
    g_object_unref(source);
    return fail("the icon must be square, with an alpha channel");
  }
  const int side = parse_side(argv[2], width);
  if (side == 0) {
    g_object_unref(source);
    return fail("the side must be 1 to the icon's own side");
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, side, side, GDK_INTERP_HYPER);
  g_object_unref(source);
  if (scaled == nullptr) {
    return fail("cannot scale the icon");
  }
  // No text or time chunks: the same input gives the same bytes.
  const gboolean saved =
      gdk_pixbuf_save(scaled, argv[3], "png", &error, "compression", "9", nullptr);
  g_object_unref(scaled);
  if (!saved) {
    const std::string text = error ? error->message : "cannot write the icon";
    g_clear_error(&error);
    std::remove(argv[3]);
    return fail(text);
  }
  return 0;
}
