/*
 * Plays the desktop's part for tray icons on a given bus: it owns the watcher name, accepts
 * registrations and keeps a copy of what each item shows. Registering an item starts a watch on
 * its name and a subscription to its signals, and every signal leads to a complete new read. A
 * read runs in two asynchronous steps, first the properties and then the menu layout, and counts
 * as done after the last step it needs. Callbacks that can outlive the watcher reach it through a
 * shared pointer that the destructor clears. The main context must run for any of this to
 * progress.
 */
#include "tests/menus_tray/status_notifier_watcher.h"

namespace sni_test {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// Both methods take exactly one string. on_call unpacks its parameters on that assumption before
// it looks at the method name, so a method with another signature needs its own unpacking.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Null and values of other types give an empty text, so an item that sends an unexpected type
// leaves the field empty instead of raising a GLib warning.
std::string text_of(GVariant* value) {
  if (value != nullptr && (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                           g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))) {
    return g_variant_get_string(value, nullptr);
  }
  return "";
}

// Turns one layout node, made of an id, a property map and a list of children, into an entry, and
// calls itself for each child.
MenuEntry entry_of(GVariant* layout) {
  MenuEntry entry;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  // The @ forms hand out new references to both containers, released at the end of the function.
  g_variant_get(layout, "(i@a{sv}@av)", &entry.id, &props, &children);
  // Stands for entries that send no type; a type among the properties replaces it.
  entry.type = "standard";
  GVariantIter iter;
  g_variant_iter_init(&iter, props);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The key is borrowed from the map, but the value is a new reference in every pass. The release
  // at the end of the loop body must be reached, so do not leave a pass early.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    std::string name = key;
    if (name == "type") {
      entry.type = text_of(value);
    } else if (name == "label") {
      entry.label = text_of(value);
    } else if (name == "enabled") {
      entry.enabled = g_variant_get_boolean(value);
    } else if (name == "toggle-type") {
      entry.toggle_type = text_of(value);
    } else if (name == "toggle-state") {
      entry.toggle_state = g_variant_get_int32(value);
    } else if (name == "icon-data") {
      entry.has_icon = g_variant_n_children(value) > 0;
    } else if (name == "shortcut" && g_variant_n_children(value) > 0) {
      GVariant* keys = g_variant_get_child_value(value, 0);
      GVariantIter key_iter;
      g_variant_iter_init(&key_iter, keys);
      const gchar* part = nullptr;
      while (g_variant_iter_next(&key_iter, "&s", &part)) {
        entry.shortcut.emplace_back(part);
      }
      g_variant_unref(keys);
    }
    g_variant_unref(value);
  }
  GVariantIter child_iter;
  g_variant_iter_init(&child_iter, children);
  GVariant* child = nullptr;
  // Children are wrapped in variants. The "v" format unwraps them, so the recursive call receives
  // the bare layout it expects.
  while (g_variant_iter_next(&child_iter, "v", &child)) {
    entry.children.push_back(entry_of(child));
    g_variant_unref(child);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return entry;
}

// Travels with an asynchronous call or a signal subscription. It names the service by value
// instead of pointing at an entry, because the entry may be dropped before the callback runs.
struct Pending {
  std::shared_ptr<Watcher*> self;
  std::string service;
};

}  // namespace

struct Watcher::Internals {
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    const gchar* argument = nullptr;
    g_variant_get(parameters, "(&s)", &argument);
    std::string name = method;
    std::string registered = argument;
    // Each call gets one empty reply, and it goes out before the item is read. Registering a host
    // needs no more than this reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "RegisterStatusNotifierItem") {
      watcher->register_item(sender, registered);
    }
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    std::string name = property;
    if (name == "RegisteredStatusNotifierItems") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      // Lists the services known at this moment, in the form in which they were stored at
      // registration.
      for (auto& [service, item] : watcher->items_) {
        g_variant_builder_add(&list, "s", service.c_str());
      }
      return g_variant_builder_end(&list);
    }
    if (name == "IsStatusNotifierHostRegistered") {
      // Hosts are not tracked. The answer is always yes, so that items which ask first do not hold
      // back.
      return g_variant_new_boolean(TRUE);
    }
    // Reached for the one remaining readable property, the protocol version.
    return g_variant_new_int32(0);
  }
};

Watcher::Watcher(const std::string& bus_address, Report report)
    : report_(std::move(report)), self_(std::make_shared<Watcher*>(this)) {
  // A connection of its own instead of GLib's shared one, so the destructor can close it without
  // cutting off other users in the process. The second flag makes GLib register with the bus and
  // obtain a unique name.
  bus_ = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  // A failed connection leaves an inert watcher that never owns the name; callers notice by
  // waiting for owns_name().
  if (bus_ == nullptr) {
    return;
  }
  // Parsed once and kept for the life of the process, since several watchers may exist one after
  // the other. The vtable has no setter because every property is read-only.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      &Internals::on_call, &Internals::on_property, nullptr, {}};
  // The object is exported before the name is requested, so a client that reacts to the name at
  // once finds something to call.
  object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0],
                                              &vtable, this, nullptr, nullptr);
  owner_ = g_bus_own_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer data) {
        // Runs from the main context some time after the constructor has returned, not during it.
        static_cast<Watcher*>(data)->owns_name_ = true;
      },
      nullptr, this, nullptr);
}

// Clearing the shared pointer comes first: callbacks of calls still under way then find null and
// return without touching the destroyed object. Entries are not dropped one by one, so no report
// goes out for them.
Watcher::~Watcher() {
  *self_ = nullptr;
  if (bus_ == nullptr) {
    return;
  }
  for (auto& [service, watch] : name_watches_) {
    g_bus_unwatch_name(watch);
  }
  for (auto& [service, subscription] : signal_subscriptions_) {
    g_dbus_connection_signal_unsubscribe(bus_, subscription);
  }
  if (owner_ != 0) {
    g_bus_unown_name(owner_);
  }
  if (object_ != 0) {
    g_dbus_connection_unregister_object(bus_, object_);
  }
  // Closing also gives up whatever the bus still ties to this connection. Calls left unanswered
  // fail, and their callbacks still free their own data.
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

void Watcher::register_item(const std::string& sender, const std::string& argument) {
  // Items name themselves by bus name; this watcher serves only that form.
  std::string service = argument.starts_with("/") ? sender : argument;
  // A repeated registration only refreshes the entry. Going on would overwrite the stored watch
  // and subscription ids, and the old ones could no longer be removed.
  if (items_.contains(service)) {
    read(service);
    return;
  }
  items_[service].service = service;
  // GLib also reports a name as vanished if it has no owner when the watch starts, so an item that
  // quit right after registering is dropped too. The watch owns the heap copy of the shared
  // pointer and deletes it through the last argument.
  name_watches_[service] = g_bus_watch_name_on_connection(
      bus_, service.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      +[](GDBusConnection*, const gchar* name, gpointer data) {
        // The first star gives the shared pointer and the second the watcher it leads to, which is
        // null after destruction.
        if (Watcher* watcher = **static_cast<std::shared_ptr<Watcher*>*>(data)) {
          watcher->drop(name);
        }
      },
      new std::shared_ptr<Watcher*>(self_),
      [](gpointer data) { delete static_cast<std::shared_ptr<Watcher*>*>(data); });
  // Interface, signal name and path are left open, so any signal from the service triggers a read,
  // whether it concerns the icon or its menu. This costs extra reads but needs no list of signals.
  signal_subscriptions_[service] = g_dbus_connection_signal_subscribe(
      bus_, service.c_str(), nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
          gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        if (Watcher* watcher = *pending->self) {
          watcher->read(pending->service);
        }
      },
      new Pending{self_, service}, [](gpointer data) { delete static_cast<Pending*>(data); });
  // At this point the entry holds nothing but its service name; the contents follow with a
  // "changed" report after the first read.
  if (report_) {
    report_("registered", items_[service]);
  }
  g_dbus_connection_emit_signal(bus_, nullptr, "/StatusNotifierWatcher", kWatcherName,
                                "StatusNotifierItemRegistered",
                                g_variant_new("(s)", service.c_str()), nullptr);
  read(service);
}

void Watcher::drop(const std::string& service) {
  auto found = items_.find(service);
  // Makes a second call for the same service harmless, so each registration is reported as gone at
  // most once.
  if (found == items_.end()) {
    return;
  }
  // Copied before the erase, because the report at the end still needs the item.
  WatchedItem item = found->second;
  items_.erase(found);
  if (auto watch = name_watches_.find(service); watch != name_watches_.end()) {
    g_bus_unwatch_name(watch->second);
    name_watches_.erase(watch);
  }
  if (auto subscription = signal_subscriptions_.find(service);
      subscription != signal_subscriptions_.end()) {
    g_dbus_connection_signal_unsubscribe(bus_, subscription->second);
    signal_subscriptions_.erase(subscription);
  }
  if (report_) {
    report_("unregistered", item);
  }
}

// Returns at once; the entry changes later, in the callbacks. Several reads of one service may be
// under way together, as each signal starts another.
void Watcher::read(const std::string& service) {
  g_dbus_connection_call(
      bus_, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", kItemInterface), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership at the start so that every return below frees the data.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        Watcher* watcher = *pending->self;
        // The item may have left while the call was under way. Without the contains check, the []
        // lookup below would bring it back as an empty entry with no watch to remove it.
        if (reply == nullptr || watcher == nullptr || !watcher->items_.contains(pending->service)) {
          if (reply != nullptr) {
            g_variant_unref(reply);
          }
          return;
        }
        WatchedItem& item = watcher->items_[pending->service];
        GVariant* props = g_variant_get_child_value(reply, 0);
        GVariantIter iter;
        g_variant_iter_init(&iter, props);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
          std::string name = key;
          if (name == "Id") {
            item.id = text_of(value);
          } else if (name == "Title") {
            item.title = text_of(value);
          } else if (name == "Status") {
            item.status = text_of(value);
          } else if (name == "ItemIsMenu") {
            item.item_is_menu = g_variant_get_boolean(value);
          } else if (name == "Menu") {
            item.menu_path = text_of(value);
          } else if (name == "ToolTip") {
            // The tooltip is a structure whose third member, at index 2, is the title.
            GVariant* title = g_variant_get_child_value(value, 2);
            item.tooltip = text_of(title);
            g_variant_unref(title);
          } else if (name == "IconPixmap") {
            // Reset first, so that an item which now sends an empty list does not keep its former
            // picture.
            item.icon_width = 0;
            item.icon_height = 0;
            item.icon_argb.clear();
            // An item may offer several sizes; the first one is taken.
            if (g_variant_n_children(value) > 0) {
              GVariant* first = g_variant_get_child_value(value, 0);
              GVariant* bytes = nullptr;
              g_variant_get(first, "(ii@ay)", &item.icon_width, &item.icon_height, &bytes);
              gsize size = 0;
              auto* data_bytes =
                  static_cast<const unsigned char*>(g_variant_get_fixed_array(bytes, &size, 1));
              // The pointer leads into the variant's own memory, so the bytes are copied before
              // the variant is released.
              item.icon_argb.assign(data_bytes, data_bytes + size);
              g_variant_unref(bytes);
              g_variant_unref(first);
            }
          }
          g_variant_unref(value);
        }
        g_variant_unref(props);
        g_variant_unref(reply);
        // Without a menu there is no second step: the old layout is cleared, the revision goes
        // back to 0 and the read counts as complete here.
        if (item.menu_path.empty() || item.menu_path == "/NO_DBUSMENU") {
          item.menu = MenuEntry{};
          item.revision = 0;
          ++item.reads;
          if (watcher->report_) {
            watcher->report_("changed", item);
          }
          return;
        }
        const std::string service_name = pending->service;
        const std::string path = item.menu_path;
        // Asks for the tree from the root entry 0, with -1 for unlimited depth and an empty name
        // list for all properties.
        g_dbus_connection_call(
            watcher->bus_, service_name.c_str(), path.c_str(), "com.canonical.dbusmenu",
            "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
            G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            +[](GObject* menu_source, GAsyncResult* menu_result, gpointer menu_data) {
              std::unique_ptr<Pending> menu_pending(static_cast<Pending*>(menu_data));
              GVariant* layout_reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(menu_source),
                                                                     menu_result, nullptr);
              Watcher* owner = *menu_pending->self;
              // The same checks are needed again, since the item or the watcher can disappear
              // between the two replies. A failed layout call leaves the read uncounted, although
              // the new properties are stored already.
              if (layout_reply == nullptr || owner == nullptr ||
                  !owner->items_.contains(menu_pending->service)) {
                if (layout_reply != nullptr) {
                  g_variant_unref(layout_reply);
                }
                return;
              }
              WatchedItem& menu_item = owner->items_[menu_pending->service];
              GVariant* layout = nullptr;
              // The revision is written straight into the entry, while the layout comes as a new
              // reference to release after conversion.
              g_variant_get(layout_reply, "(u@(ia{sv}av))", &menu_item.revision, &layout);
              menu_item.menu = entry_of(layout);
              g_variant_unref(layout);
              g_variant_unref(layout_reply);
              // Counted after the layout and not after the properties, so a first completed read
              // of an item with a menu means that both are present.
              ++menu_item.reads;
              if (owner->report_) {
                owner->report_("changed", menu_item);
              }
            },
            new Pending{pending->self, service_name});
      },
      new Pending{self_, service});
}

// Sent without waiting and without a callback, so a failure goes unnoticed here. Tests look for
// the effect on the item instead.
void Watcher::call_item(const std::string& service, const std::string& method, int x, int y) {
  g_dbus_connection_call(bus_, service.c_str(), "/StatusNotifierItem", kItemInterface,
                         method.c_str(), g_variant_new("(ii)", x, y), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

void Watcher::scroll(const std::string& service, int delta, const std::string& orientation) {
  g_dbus_connection_call(bus_, service.c_str(), "/StatusNotifierItem", kItemInterface, "Scroll",
                         g_variant_new("(is)", delta, orientation.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

void Watcher::click_entry(const std::string& service, int entry_id) {
  auto found = items_.find(service);
  // The menu path comes from the last read, so an unknown service has nowhere to send the click
  // and is ignored. An entry without a completed read may not have its path yet.
  if (found == items_.end()) {
    return;
  }
  g_dbus_connection_call(bus_, service.c_str(), found->second.menu_path.c_str(),
                         "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), 0u),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

// Searches depth first and returns the first match below the given menu; the menu's own label is
// not compared. 0 means not found, which works because that id belongs to the root.
int Watcher::entry_with_label(const MenuEntry& menu, const std::string& label) {
  for (auto& child : menu.children) {
    if (child.label == label) {
      return child.id;
    }
    if (int inner = entry_with_label(child, label); inner != 0) {
      return inner;
    }
  }
  return 0;
}

}  // namespace sni_test
