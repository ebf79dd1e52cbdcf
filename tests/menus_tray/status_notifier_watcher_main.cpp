// The test suite's StatusNotifierWatcher as a program, for the end-to-end tests: on the session bus
// of its environment it takes registrations and prints one JSON line per report on stdout
// ({"event": "ready"}, then "registered", "changed", "unregistered" with the item's state). Lines
// on stdin act as a tray would:
//   activate SERVICE X Y | secondary SERVICE X Y | context SERVICE X Y | scroll SERVICE DELTA
//   ORIENTATION click SERVICE LABEL   (a click on the first menu entry with that label)
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/menus_tray/status_notifier_watcher.h"

namespace {

using nlohmann::json;

// Builds the object depth first, calling itself for each child, so the JSON nests as deeply as the
// menu does.
json entry_json(const sni_test::MenuEntry& entry) {
  // Starting from an explicit array makes an entry without children print `[]`; a default json
  // value would print null.
  json children = json::array();
  for (auto& child : entry.children) {
    children.push_back(entry_json(child));
  }
  return {{"id", entry.id},
          {"type", entry.type},
          {"label", entry.label},
          {"enabled", entry.enabled},
          {"toggleType", entry.toggle_type},
          {"toggleState", entry.toggle_state},
          {"shortcut", entry.shortcut},
          {"icon", entry.has_icon},
          {"children", children}};
}

void print(const json& line) {
  // Indent -1 keeps the report on one line, and newlines inside strings come out escaped. The
  // replace handler substitutes U+FFFD for invalid UTF-8 that an item may send, where the default
  // handler would throw. `std::endl` flushes, so a reader on a pipe gets the report at once.
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

// Set in main before the loop runs. The captureless GLib callbacks and run_command reach the
// watcher through it.
sni_test::Watcher* watcher = nullptr;

void run_command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  std::string service;
  in >> verb >> service;
  if (verb == "activate" || verb == "secondary" || verb == "context") {
    // Coordinates that are missing or unreadable stay 0: `activate SERVICE 5` calls the item with
    // x 5 and y 0.
    int x = 0;
    int y = 0;
    in >> x >> y;
    watcher->call_item(service,
                       verb == "activate"    ? "Activate"
                       : verb == "secondary" ? "SecondaryActivate"
                                             : "ContextMenu",
                       x, y);
  } else if (verb == "scroll") {
    int delta = 0;
    std::string orientation;
    in >> delta >> orientation;
    watcher->scroll(service, delta, orientation);
  } else if (verb == "click") {
    std::string label;
    // The label is the rest of the line, so it may contain spaces: `click SERVICE Open file` looks
    // for "Open file".
    std::getline(in >> std::ws, label);
    auto found = watcher->items().find(service);
    // An unknown service gives 0, the same value as a label that isn't found, so both end in the
    // same error line and no click is sent.
    int id = found == watcher->items().end()
                 ? 0
                 : sni_test::Watcher::entry_with_label(found->second.menu, label);
    if (id == 0) {
      print({{"event", "error"}, {"error", "no menu entry " + label}});
      return;
    }
    watcher->click_entry(service, id);
  } else {
    print({{"event", "error"}, {"error", "unknown command " + line}});
  }
}

}  // namespace

int main() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) {
    std::fprintf(stderr, "status-notifier-watcher: no session bus\n");
    return 1;
  }
  sni_test::Watcher instance(address, [](const std::string& what,
                                         const sni_test::WatchedItem& item) {
    // Stays null in the output unless the item has an icon with a width above 0.
    json icon = nullptr;
    if (item.icon_width > 0) {
      icon = {{"width", item.icon_width}, {"height", item.icon_height}, {"argb", item.icon_argb}};
    }
    // The root of the menu is a container, so only its children are printed.
    print({{"event", what},
           {"service", item.service},
           {"id", item.id},
           {"title", item.title},
           {"tooltip", item.tooltip},
           {"status", item.status},
           {"itemIsMenu", item.item_is_menu},
           {"menuPath", item.menu_path},
           {"icon", icon},
           {"revision", item.revision},
           {"menu", entry_json(item.menu)["children"]}});
  });
  // The constructor received a std::string made from the address, so the C string can go now.
  g_free(address);
  watcher = &instance;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Looks every 20 ms whether the name has been acquired, prints "ready" once and then removes
  // itself. While the name isn't owned, nothing is printed and the timer goes on.
  g_timeout_add(
      20,
      +[](gpointer) -> gboolean {
        if (!watcher->owns_name()) {
          return G_SOURCE_CONTINUE;
        }
        print({{"event", "ready"}});
        return G_SOURCE_REMOVE;
      },
      nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(
      input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
      +[](GIOChannel* channel, GIOCondition condition, gpointer data) -> gboolean {
        gchar* text = nullptr;
        gsize length = 0;
        // A hang-up can arrive together with unread input, so reading comes first while G_IO_IN is
        // set. End of input or a read error falls through to the quit below, and the program ends
        // with status 0.
        if ((condition & G_IO_IN) != 0 && g_io_channel_read_line(channel, &text, &length, nullptr,
                                                                 nullptr) == G_IO_STATUS_NORMAL) {
          std::string line(text, length);
          g_free(text);
          // The line comes with its terminator; "\r\n" loses both characters. What is empty after
          // that is skipped without an error.
          while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
          }
          if (!line.empty()) {
            run_command(line);
          }
          return G_SOURCE_CONTINUE;
        }
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
