/*
 * Puts a tray icon on the session bus as a StatusNotifierItem object, with its menu beside it as a
 * dbusmenu object. create opens a connection, registers both objects, takes a bus name and then
 * waits for the watcher, to which it announces that name. From then on hosts read properties and
 * call methods, which Served answers from its copy of the state, while update and the menu's watch
 * send signals that tell them to read again. Clicks travel back through on_event or the chosen
 * menu node's activate. shutdown withdraws everything and may be called twice.
 */
#include "framework/gtk/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace framework::gtk {
namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The Menu property has the D-Bus type "o", which cannot hold an empty string, so an item without
// a menu still needs a well-formed path to answer with.
constexpr const char* kNoMenuPath = "/NO_DBUSMENU";
// Most ids a host may ask about in one group call.
constexpr gsize kMaxGroupIds = 1000;

// GDBus checks calls and property reads against this XML before they reach the handlers. The
// signatures must therefore match the format strings that unpack and build the values below, and a
// new method or property needs both an entry here and a branch there.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

GDBusNodeInfo* introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// Together with the process id this makes the bus name: the first item of process 4242 is
// org.kde.StatusNotifierItem-4242-1, the next ends in -2. Atomic, so that two threads creating
// items cannot draw the same number.
std::atomic<int> next_item{1};

// Builds a list of one picture, or an empty list for a null icon, which item_property uses for the
// overlay and attention icons. The result is floating, so the container it is put into takes it
// over.
GVariant* pixmaps(const std::shared_ptr<const IconPixels>& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (icon) {
    // ARGB32 in network byte order.
    std::vector<std::uint8_t> argb(icon->rgba.size());
    // Moves alpha from last to first: the bytes 10, 20, 30, 255 become 255, 10, 20, 30. Testing i
    // + 3 keeps the loop inside the buffer if its size is not a multiple of 4.
    for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
      argb[i] = icon->rgba[i + 3];
      argb[i + 1] = icon->rgba[i];
      argb[i + 2] = icon->rgba[i + 1];
      argb[i + 3] = icon->rgba[i + 2];
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(),
                                                sizeof(std::uint8_t));
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(icon->width),
                          static_cast<gint32>(icon->height), bytes);
  }
  return g_variant_builder_end(&list);
}

// dbusmenu labels mark a mnemonic with "_"; the page's text is shown as it is.
std::string menu_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    // "save_as" goes out as "save__as", which a host draws as "save_as" instead of underlining the
    // "a".
    if (c == '_') {
      label += '_';
    }
  }
  return label;
}

// Encodes the pixels as PNG by way of a pixbuf. The rows must be packed, as the stride is given as
// width * 4: 64 bytes for 16 pixels. Returns null when encoding fails, and add in item_properties
// then leaves the property out.
GVariant* png_of(const IconPixels& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gchar* png = nullptr;
  gsize size = 0;
  bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    return nullptr;
  }
  GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, size, 1);
  g_free(png);
  return value;
}

bool wanted(const std::vector<std::string>& names, const char* name) {
  if (names.empty()) {
    return true;
  }
  for (auto& n : names) {
    if (n == name) {
      return true;
    }
  }
  return false;
}

// Builds the property dictionary of one node, keeping what names asks for; an empty list asks for
// everything. The root and separators return early, so properties added further down do not reach
// them.
GVariant* item_properties(const MenuSnapshot& item, bool root,
                          const std::vector<std::string>& names) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  auto add = [&](const char* name, GVariant* value) {
    if (value == nullptr) {
      return;
    }
    if (wanted(names, name)) {
      g_variant_builder_add(&props, "{sv}", name, value);
    } else {
      // The value is still floating and no container took it; sinking and then releasing it frees
      // it.
      g_variant_unref(g_variant_ref_sink(value));
    }
  };
  if (root) {
    add("children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  if (item.kind == MenuKind::separator) {
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  add("label", g_variant_new_string(menu_label(item.text).c_str()));
  // The editing actions work on a webview, which a tray menu has not.
  add("enabled", g_variant_new_boolean(item.enabled && item.kind != MenuKind::predefined));
  if (item.kind == MenuKind::check) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
  }
  if (item.kind == MenuKind::submenu) {
    add("children-display", g_variant_new_string("submenu"));
  }
  if (item.kind == MenuKind::icon && item.icon) {
    add("icon-data", png_of(*item.icon));
  }
  if (item.accelerator) {
    // dbusmenu takes a list of shortcuts, each a list of modifiers followed by the key.
    // Ctrl+Shift+S goes out as [["Control", "Shift", "S"]]: keys is the inner list, shortcut the
    // outer one.
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    if (item.accelerator->ctrl) {
      g_variant_builder_add(&keys, "s", "Control");
    }
    if (item.accelerator->alt) {
      g_variant_builder_add(&keys, "s", "Alt");
    }
    if (item.accelerator->shift) {
      g_variant_builder_add(&keys, "s", "Shift");
    }
    if (item.accelerator->super) {
      g_variant_builder_add(&keys, "s", "Super");
    }
    g_variant_builder_add(&keys, "s", item.accelerator->key.c_str());
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&shortcut, g_variant_builder_end(&keys));
    add("shortcut", g_variant_builder_end(&shortcut));
  }
  return g_variant_builder_end(&props);
}

// (ia{sv}av) of a node and `depth` levels below it (all of them for a negative depth).
GVariant* layout_of(const MenuSnapshot& node, bool root, int depth,
                    const std::vector<std::string>& names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // A positive depth counts down to 0, where children are left out: depth 1 gives the node and its
  // children, whose own lists are empty. A negative depth moves away from 0 and so ends only with
  // the tree.
  if (depth != 0) {
    for (auto& child : node.children) {
      g_variant_builder_add(&children, "v", layout_of(child, false, depth - 1, names));
    }
  }
  // The root goes out as id 0 whatever its serial; find and menu_event keep to the same rule.
  return g_variant_new("(i@a{sv}@av)", root ? 0 : node.serial, item_properties(node, root, names),
                       g_variant_builder_end(&children));
}

// Walks the tree with a stack of its own instead of recursion. Id 0 means the root, whose own
// serial is not matched. The result points into the snapshot, so the caller must keep that alive
// while using it.
const MenuSnapshot* find(const MenuSnapshot& root, std::int32_t id) {
  if (id == 0) {
    return &root;
  }
  std::vector<const MenuSnapshot*> pending{&root};
  while (!pending.empty()) {
    const MenuSnapshot* node = pending.back();
    pending.pop_back();
    if (node->serial == id && node != &root) {
      return node;
    }
    for (auto& child : node->children) {
      pending.push_back(&child);
    }
  }
  return nullptr;
}

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* text = nullptr;
  // Takes at most 64 names and ignores the rest. "&s" lends a pointer into the array, hence the
  // copy: callers release the variant afterwards.
  while (g_variant_iter_next(&iter, "&s", &text) && out.size() < 64) {
    out.emplace_back(text);
  }
  return out;
}

}  // namespace

// Holds what the bus callbacks work on: the connection, the registrations and the current state.
// It lives in a shared_ptr so that queued menu changes can refer to it weakly. The registrations
// get a plain pointer to it, so shutdown must remove them before it goes away.
struct StatusNotifierItem::Served : std::enable_shared_from_this<Served> {
  GDBusConnection* bus = nullptr;
  std::string name;
  std::string app_id;
  TrayIconState state;
  std::function<void(const TrayEvent&)> on_event;
  guint item_object = 0;
  guint menu_object = 0;
  guint watcher_watch = 0;
  guint32 revision = 1;
  MenuWatchId menu_watch = 0;
  bool shut = false;

  ~Served() { shutdown(); }

  void emit(const char* path, const char* interface, const char* signal, GVariant* args = nullptr) {
    g_dbus_connection_emit_signal(bus, nullptr, path, interface, signal, args, nullptr);
  }

  // Must run on a Served already owned by a shared_ptr, since weak_from_this is empty otherwise.
  // The callback holds it weakly, so a menu that outlives the item does not keep it alive.
  void watch_menu() {
    if (!state.menu) {
      return;
    }
    std::weak_ptr<Served> weak = weak_from_this();
    menu_watch = state.menu->watch([weak] {
      // Changes may come from any thread; the signal goes out from the bus connection's context.
      auto* held = new std::weak_ptr<Served>(weak);
      // May run at once or later from the main loop. The heap-held weak pointer crosses over as
      // plain data; the unique_ptr deletes it, and the lock fails if the item has gone by then.
      g_main_context_invoke(
          nullptr,
          +[](gpointer data) -> gboolean {
            std::unique_ptr<std::weak_ptr<Served>> served(
                static_cast<std::weak_ptr<Served>*>(data));
            if (auto live = served->lock()) {
              live->layout_changed();
            }
            return G_SOURCE_REMOVE;
          },
          held);
    });
  }

  void unwatch_menu() {
    if (state.menu) {
      state.menu->unwatch(menu_watch);
    }
  }

  void layout_changed() {
    // A change queued before shutdown may arrive after it, when bus has been released.
    if (shut) {
      return;
    }
    ++revision;
    // Parent 0 says that the whole menu is to be read again. The revision starts at 1, so the
    // first change sends (2, 0), and GetLayout then reports 2 as well.
    emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
  }

  // Gives an empty root for a missing or closed menu, so that menu_call has a tree to answer from
  // either way.
  MenuSnapshot menu_snapshot() const {
    if (state.menu && !state.menu->closed()) {
      return state.menu->snapshot();
    }
    return MenuSnapshot{.kind = MenuKind::menu};
  }

  bool has_menu() const { return state.menu && !state.menu->closed(); }

  void register_with_watcher() {
    g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  // Runs from the owner's destructor and again from ~Served, hence the flag. It is set first so
  // that layout_changed and update stay off the bus from then on. The name watch and the objects
  // go before the connection they were made on; a zero id marks a step that create did not
  // complete.
  void shutdown() {
    if (shut) {
      return;
    }
    shut = true;
    unwatch_menu();
    if (watcher_watch != 0) {
      g_bus_unwatch_name(watcher_watch);
    }
    if (item_object != 0) {
      g_dbus_connection_unregister_object(bus, item_object);
    }
    if (menu_object != 0) {
      g_dbus_connection_unregister_object(bus, menu_object);
    }
    // Waits at most 2000 ms for the bus. A failure is passed over, since closing the connection
    // gives up its names as well.
    GVariant* released = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        nullptr);
    if (released != nullptr) {
      g_variant_unref(released);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }

  // Answers from the state at the time of the call. A new property that is not a string needs its
  // own branch, because the last return would give it a value of the wrong type.
  GVariant* item_property(const gchar* property) {
    std::string p = property;
    if (p == "Category") {
      return g_variant_new_string("ApplicationStatus");
    }
    if (p == "Id") {
      return g_variant_new_string(state.id.empty() ? app_id.c_str() : state.id.c_str());
    }
    if (p == "Title") {
      return g_variant_new_string(state.title.c_str());
    }
    if (p == "Status") {
      return g_variant_new_string(state.visible ? "Active" : "Passive");
    }
    if (p == "WindowId") {
      return g_variant_new_int32(0);
    }
    if (p == "IconPixmap") {
      return pixmaps(state.icon);
    }
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") {
      return pixmaps(nullptr);
    }
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), state.tooltip.c_str(), "");
    }
    if (p == "ItemIsMenu") {
      return g_variant_new_boolean(state.menu_on_left_click && has_menu());
    }
    if (p == "Menu") {
      return g_variant_new_object_path(has_menu() ? kMenuPath : kNoMenuPath);
    }
    return g_variant_new_string("");  // the icon, overlay and attention names, the movie
  }

  // The last return answers for IconThemePath, the one property of the interface not tested by
  // name, with an empty list.
  GVariant* menu_property(const gchar* property) {
    std::string p = property;
    if (p == "Version") {
      return g_variant_new_uint32(3);
    }
    if (p == "TextDirection") {
      return g_variant_new_string("ltr");
    }
    if (p == "Status") {
      return g_variant_new_string("normal");
    }
    return g_variant_new_strv(nullptr, 0);
  }

  // Turns a host's call into a TrayEvent. Scroll has its own arguments; the three others share the
  // (ii) position, and ContextMenu is what remains after the two comparisons.
  void item_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    std::string m = method;
    TrayEvent event;
    if (m == "Scroll") {
      const gchar* orientation = nullptr;
      g_variant_get(parameters, "(i&s)", &event.delta, &orientation);
      event.kind = TrayEvent::Kind::scroll;
      event.orientation =
          g_ascii_strcasecmp(orientation, "horizontal") == 0 ? "horizontal" : "vertical";
    } else {
      g_variant_get(parameters, "(ii)", &event.x, &event.y);
      event.kind = m == "Activate"            ? TrayEvent::Kind::click
                   : m == "SecondaryActivate" ? TrayEvent::Kind::middle_click
                                              : TrayEvent::Kind::context_menu;
    }
    // Replies before running the handler, so that the host does not wait for the application's
    // work.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (on_event) {
      on_event(event);
    }
  }

  // Works on one snapshot per call, so that lookups and answers agree even if the menu changes
  // meanwhile; the node pointers below point into root. A branch must reply to the invocation
  // exactly once, errors included.
  void menu_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    std::string m = method;
    MenuSnapshot root = menu_snapshot();
    if (m == "GetLayout") {
      gint32 parent = 0;
      gint32 depth = -1;
      GVariant* names_value = nullptr;
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &names_value);
      auto names = strings_of(names_value);
      g_variant_unref(names_value);
      const MenuSnapshot* node = find(root, parent);
      if (node == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no menu item %d", parent);
        return;
      }
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(u@(ia{sv}av))", revision, layout_of(*node, node == &root, depth, names)));
    } else if (m == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names_value = nullptr;
      g_variant_get(parameters, "(@ai@as)", &ids, &names_value);
      auto names = strings_of(names_value);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      gsize count = 0;
      const gint32* list =
          static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      // Unknown ids are skipped without an error, and those after the first 1000 are ignored.
      for (gsize i = 0; i < count && i < kMaxGroupIds; ++i) {
        if (const MenuSnapshot* node = find(root, list[i])) {
          g_variant_builder_add(&out, "(i@a{sv})", list[i],
                                item_properties(*node, node == &root, names));
        }
      }
      g_variant_unref(ids);
      g_variant_unref(names_value);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    } else if (m == "GetProperty") {
      gint32 id = 0;
      const gchar* name_text = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &name_text);
      const MenuSnapshot* node = find(root, id);
      // Asks item_properties for this one name. A property that does not apply is missing from the
      // dictionary and leads to the error below, as "label" of item 0 does. Sinking gives props an
      // owner here, so it can be released after the lookup, which returns a reference of its own.
      GVariant* props =
          node ? g_variant_ref_sink(item_properties(*node, node == &root, {name_text})) : nullptr;
      GVariant* value = props ? g_variant_lookup_value(props, name_text, nullptr) : nullptr;
      if (props) {
        g_variant_unref(props);
      }
      if (value == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no property %s of menu item %d", name_text, id);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    } else if (m == "Event") {
      gint32 id = 0;
      const gchar* event_id = nullptr;
      g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
      std::string kind = event_id;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      menu_event(id, kind);
    } else if (m == "EventGroup") {
      GVariant* events = g_variant_get_child_value(parameters, 0);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      std::vector<std::pair<gint32, std::string>> chosen;
      GVariantIter iter;
      g_variant_iter_init(&iter, events);
      gint32 id = 0;
      const gchar* event_id = nullptr;
      // Sorts the events before anything is activated: ids not in the menu go into idErrors, the
      // others into chosen. Once 1000 are chosen, the rest are read past and not reported.
      while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
        if (chosen.size() < kMaxGroupIds) {
          if (find(root, id) == nullptr) {
            g_variant_builder_add(&errors, "i", id);
          } else {
            chosen.emplace_back(id, event_id);
          }
        }
      }
      g_variant_unref(events);
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(@ai)", g_variant_builder_end(&errors)));
      // Activation waits until the reply is out and events is released; chosen holds copies of the
      // ids and kinds.
      for (auto& [event_item, event_kind] : chosen) {
        menu_event(event_item, event_kind);
      }
    } else if (m == "AboutToShow") {
      // Menu changes are announced by LayoutUpdated as they happen, so opening a menu asks for no
      // new read.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else {  // AboutToShowGroup
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new(
              "(@ai@ai)",
              g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32)),
              g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32))));
    }
  }

  // Only "clicked" has an effect; other event kinds end here, as does the root. The item is looked
  // up in the live menu and not in the snapshot, because activate is called on the node itself.
  void menu_event(gint32 id, const std::string& kind) {
    if (kind != "clicked" || id == 0 || !has_menu()) {
      return;
    }
    if (auto node = state.menu->find_serial(id); node && node->kind() != MenuKind::predefined) {
      node->activate();
    }
  }
};

// A failure after the connection is made returns an error and lets served go, whose destructor
// withdraws what was already registered. The registration steps share error: when one fails the
// later ones are skipped, so its message is still there when owned is tested.
std::expected<std::unique_ptr<StatusNotifierItem>, std::string> StatusNotifierItem::create(
    const std::string& bus_address, std::string_view app_id, const TrayIconState& state,
    std::function<void(const TrayEvent&)> on_event) {
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (bus == nullptr) {
    std::string text = "cannot reach the session bus for the tray icon: ";
    text += error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  auto served = std::make_shared<Served>();
  served->bus = bus;
  served->app_id = app_id;
  served->state = state;
  served->on_event = std::move(on_event);
  served->name =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next_item++);

  // The user data is the plain Served pointer given at registration. There is no setter, as the
  // interface declares its properties read-only.
  static const GDBusInterfaceVTable item_vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
          GVariant* parameters, GDBusMethodInvocation* invocation,
          gpointer self) { static_cast<Served*>(self)->item_call(method, parameters, invocation); },
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
          GError**, gpointer self) -> GVariant* {
        return static_cast<Served*>(self)->item_property(property);
      },
      nullptr,
      {}};
  static const GDBusInterfaceVTable menu_vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
          GVariant* parameters, GDBusMethodInvocation* invocation,
          gpointer self) { static_cast<Served*>(self)->menu_call(method, parameters, invocation); },
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
          GError**, gpointer self) -> GVariant* {
        return static_cast<Served*>(self)->menu_property(property);
      },
      nullptr,
      {}};

  // The objects come before the name, so that a host that learns the name finds them in place.
  served->item_object = g_dbus_connection_register_object(
      bus, kItemPath, g_dbus_node_info_lookup_interface(introspection(), kItemInterface),
      &item_vtable, served.get(), nullptr, &error);
  if (served->item_object != 0) {
    served->menu_object = g_dbus_connection_register_object(
        bus, kMenuPath, g_dbus_node_info_lookup_interface(introspection(), kMenuInterface),
        &menu_vtable, served.get(), nullptr, &error);
  }
  GVariant* owned = nullptr;
  if (served->menu_object != 0) {
    owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", served->name.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  }
  if (owned == nullptr) {
    std::string text = "cannot put the tray icon on the session bus: ";
    text += error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  guint32 reply = 0;
  g_variant_get(owned, "(u)", &reply);
  g_variant_unref(owned);
  // Since queueing was refused, an answer other than 1 is reported as a name held elsewhere.
  if (reply != 1 /* primary owner */) {
    return std::unexpected("cannot put the tray icon on the session bus: its name is taken");
  }
  served->watch_menu();
  // Registers now if a watcher is there, and again whenever one (re)appears.
  served->watcher_watch = g_bus_watch_name_on_connection(
      bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<Served*>(self)->register_with_watcher();
      },
      nullptr, served.get(), nullptr);
  return std::unique_ptr<StatusNotifierItem>(new StatusNotifierItem(std::move(served)));
}

StatusNotifierItem::StatusNotifierItem(std::shared_ptr<Served> served)
    : served_(std::move(served)) {}

// Shuts down explicitly instead of leaving it to ~Served, as a menu callback that has just locked
// its weak pointer may keep Served alive a little longer.
StatusNotifierItem::~StatusNotifierItem() {
  served_->shutdown();
}

const std::string& StatusNotifierItem::bus_name() const {
  return served_->name;
}

// Stores the new state before sending signals, so that a host that reads back at once gets the new
// values; then signals what differs between old and new. After shutdown it does nothing.
void StatusNotifierItem::update(const TrayIconState& state) {
  Served& s = *served_;
  if (s.shut) {
    return;
  }
  TrayIconState before = std::move(s.state);
  s.state = state;
  if (before.menu != state.menu) {
    if (before.menu) {
      // The watch belongs to the old menu, so it must be taken off there before watch_menu
      // overwrites menu_watch with the new id.
      before.menu->unwatch(s.menu_watch);
    }
    s.watch_menu();
    s.layout_changed();
  }
  if (before.title != state.title) {
    s.emit(kItemPath, kItemInterface, "NewTitle");
  }
  // Compares the pointers, not the pixels: a new icon object counts as a change even if it looks
  // the same.
  if (before.icon != state.icon) {
    s.emit(kItemPath, kItemInterface, "NewIcon");
  }
  if (before.tooltip != state.tooltip) {
    s.emit(kItemPath, kItemInterface, "NewToolTip");
  }
  if (before.visible != state.visible) {
    s.emit(kItemPath, kItemInterface, "NewStatus",
           g_variant_new("(s)", state.visible ? "Active" : "Passive"));
  }
}

}  // namespace framework::gtk
