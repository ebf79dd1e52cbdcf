/*
 * Turns menu snapshots into GTK widgets and ties them back to the MenuNode objects they stand for.
 * A window's menu bar is held by a Bar stored on the window: it watches its menu, and a change is
 * posted to the main thread, gathered into one idle callback and answered with a full rebuild. A
 * context menu is built once from a snapshot, popped up, and destroyed from an idle callback after
 * it closes. Both share build_item, which picks the widget and the activation handler. Tray icons
 * are created, updated and released by tasks on the main thread.
 */
#include "framework/gtk/gtk_menus.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <cmath>

#include "framework/gtk/main_thread.h"
#include "framework/gtk/status_notifier_item.h"

namespace framework::gtk {
namespace {

// Object data key for the heap-allocated weak_ptr that build_item stores on a menu item and
// on_item_activate reads back.
constexpr const char* kNodeKey = "framework-menu-node";
constexpr const char* kBarKey = "framework-menu-bar";
constexpr int kMenuIconSide = 16;

template <class F>
void connect(gpointer instance, const char* signal, F* handler, gpointer data,
             GConnectFlags flags = G_CONNECT_DEFAULT) {
  // The cast drops the handler's type, so the compiler cannot compare it with the signal: the
  // parameters and return type must match what the signal passes.
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr,
                        flags);
}

// Tries three ways in order: a single character is converted directly, a listed name comes from
// the table, and the rest goes to GDK's own names. "S" gives the value of s; "PageUp" needs the
// table because GDK spells it Page_Up.
guint keyval_of(const std::string& key) {
  if (key.size() == 1) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first. Shift is carried by the modifier mask, so the key itself stays lowercase.
    return gdk_unicode_to_keyval(
        static_cast<guint32>(std::tolower(static_cast<unsigned char>(key[0]))));
  }
  static const std::pair<const char*, guint> named[] = {
      {"Enter", GDK_KEY_Return},   {"Escape", GDK_KEY_Escape},       {"Tab", GDK_KEY_Tab},
      {"Space", GDK_KEY_space},    {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete},
      {"Insert", GDK_KEY_Insert},  {"Home", GDK_KEY_Home},           {"End", GDK_KEY_End},
      {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down},  {"Up", GDK_KEY_Up},
      {"Down", GDK_KEY_Down},      {"Left", GDK_KEY_Left},           {"Right", GDK_KEY_Right},
      {"Plus", GDK_KEY_plus},      {"Minus", GDK_KEY_minus},         {"Comma", GDK_KEY_comma},
      {"Period", GDK_KEY_period},
  };
  // The comparison is case-sensitive: "enter" finds nothing here and goes on to the GDK lookup.
  for (auto& [name, keyval] : named) {
    if (key == name) {
      return keyval;
    }
  }
  return gdk_keyval_from_name(key.c_str());  // F1 … F24
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
  unsigned mask = 0;
  if (accelerator.ctrl) {
    mask |= GDK_CONTROL_MASK;
  }
  if (accelerator.shift) {
    mask |= GDK_SHIFT_MASK;
  }
  if (accelerator.alt) {
    // GDK names the modifier that Alt is normally mapped to Mod1.
    mask |= GDK_MOD1_MASK;
  }
  if (accelerator.super) {
    mask |= GDK_SUPER_MASK;
  }
  return static_cast<GdkModifierType>(mask);
}

// Returns a new reference that the caller must release. A side of zero or less keeps the icon's
// own size; otherwise the result is a square, so a 32 by 16 icon with side 16 becomes 16 by 16.
// The rgba data must hold width * height * 4 bytes.
GdkPixbuf* pixbuf_of(const IconPixels& icon, int side) {
  // g_bytes_new copies the pixels and the pixbuf takes its own reference to the copy, so neither
  // the icon nor this reference has to outlive the call. A row is width * 4 bytes without padding:
  // 64 for 16 pixels.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* full =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  if (side <= 0 ||
      (icon.width == static_cast<unsigned>(side) && icon.height == static_cast<unsigned>(side))) {
    return full;
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, side, side, GDK_INTERP_BILINEAR);
  g_object_unref(full);
  return scaled;
}

// What the items of one built menu act on.
struct Build {
  WebKitWebView* webview = nullptr;      // for the editing actions
  GtkAccelGroup* accel_group = nullptr;  // a menu bar's shortcuts; none for a context menu
};

void run_action(WebKitWebView* webview, PredefinedAction action) {
  const char* command = WEBKIT_EDITING_COMMAND_COPY;
  switch (action) {
    case PredefinedAction::undo:
      command = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case PredefinedAction::redo:
      command = WEBKIT_EDITING_COMMAND_REDO;
      break;
    case PredefinedAction::cut:
      command = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case PredefinedAction::copy:
      command = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case PredefinedAction::paste:
      command = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case PredefinedAction::select_all:
      command = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
  }
  webkit_web_view_execute_editing_command(webview, command);
}

void on_item_activate(GtkMenuItem* item, gpointer) {
  // The item holds its node weakly, because a widget can still be on screen when the node is gone.
  // Choosing such an item does nothing.
  auto* weak = static_cast<std::weak_ptr<MenuNode>*>(g_object_get_data(G_OBJECT(item), kNodeKey));
  if (weak == nullptr) {
    return;
  }
  if (auto node = weak->lock()) {
    node->activate();
  }
}

void on_predefined_activate(GtkMenuItem* item, gpointer data) {
  // The action travels in the pointer value itself, packed by build_item with GINT_TO_POINTER, so
  // there is nothing to free.
  auto action = static_cast<PredefinedAction>(GPOINTER_TO_INT(data));
  auto* webview = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(item), "webview"));
  if (webview != nullptr) {
    run_action(webview, action);
  }
}

// Declared ahead because build_item and build_menu call each other for nested submenus.
GtkWidget* build_menu(const MenuSnapshot& menu, const Build& build);

// Builds one item in a fixed order: widget and label by kind, sensitivity, shortcut, then the
// activation handler. A separator returns early, as it has none of the later parts.
GtkWidget* build_item(const MenuSnapshot& item, const Build& build) {
  GtkWidget* widget = nullptr;
  GtkWidget* label = nullptr;
  switch (item.kind) {
    case MenuKind::separator:
      return gtk_separator_menu_item_new();
    case MenuKind::check:
      widget = gtk_check_menu_item_new_with_label(item.text.c_str());
      // Before the handler is connected: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
      label = gtk_bin_get_child(GTK_BIN(widget));
      break;
    case MenuKind::icon: {
      // A menu item holds a single child, so the image and the label share a box.
      widget = gtk_menu_item_new();
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      GtkWidget* image = gtk_image_new();
      if (item.icon) {
        GdkPixbuf* pixbuf = pixbuf_of(*item.icon, kMenuIconSide);
        gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf);
        // The image holds its own reference to the pixbuf, so ours is dropped.
        g_object_unref(pixbuf);
      } else {
        // Without an icon the empty image still takes 16 by 16 pixels, which keeps the label in
        // line with those of items that have one.
        gtk_widget_set_size_request(image, kMenuIconSide, kMenuIconSide);
      }
      label = gtk_accel_label_new(item.text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      // A label made by hand has to be told which widget's shortcut it shows.
      gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
      gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(widget), box);
      break;
    }
    default:
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      label = gtk_bin_get_child(GTK_BIN(widget));
      break;
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  // Showing a shortcut and binding it are separate steps. The label gets the text in both kinds of
  // menu, while the binding needs the accel group that Build carries for a menu bar.
  if (item.accelerator && GTK_IS_ACCEL_LABEL(label)) {
    guint key = keyval_of(item.accelerator->key);
    GdkModifierType modifiers = modifiers_of(*item.accelerator);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    if (build.accel_group != nullptr && key != 0) {
      gtk_widget_add_accelerator(widget, "activate", build.accel_group, key, modifiers,
                                 static_cast<GtkAccelFlags>(0));
    }
  }
  // An item gets one of three roles: a submenu opens its children and has no handler of ours, a
  // predefined item with an action runs an editing command, and the rest, including a predefined
  // item without an action, reports to its node.
  if (item.kind == MenuKind::submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(item, build));
  } else if (item.kind == MenuKind::predefined && item.action) {
    g_object_set_data(G_OBJECT(widget), "webview", build.webview);
    connect(widget, "activate", &on_predefined_activate,
            GINT_TO_POINTER(static_cast<int>(*item.action)), G_CONNECT_AFTER);
  } else {
    // The destroy function deletes the heap weak_ptr when the widget goes away or the key is set
    // again.
    g_object_set_data_full(
        G_OBJECT(widget), kNodeKey, new std::weak_ptr<MenuNode>(item.node),
        [](gpointer weak) { delete static_cast<std::weak_ptr<MenuNode>*>(weak); });
    connect(widget, "activate", &on_item_activate, nullptr, G_CONNECT_AFTER);
  }
  gtk_widget_show_all(widget);
  return widget;
}

void fill(GtkMenuShell* shell, const MenuSnapshot& menu, const Build& build) {
  for (auto& item : menu.children) {
    gtk_menu_shell_append(shell, build_item(item, build));
  }
}

GtkWidget* build_menu(const MenuSnapshot& menu, const Build& build) {
  GtkWidget* widget = gtk_menu_new();
  // Build is passed on unchanged through build_item, so nested submenus share the group of the bar
  // they hang from.
  if (build.accel_group != nullptr) {
    gtk_menu_set_accel_group(GTK_MENU(widget), build.accel_group);
  }
  fill(GTK_MENU_SHELL(widget), menu, build);
  return widget;
}

// The menu bar of one window, kept with the window.
struct Bar {
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  GtkWidget* bar = nullptr;
  GtkAccelGroup* accel_group = nullptr;
  std::shared_ptr<MenuNode> menu;
  MenuWatchId watch = 0;
  bool rebuild_queued = false;

  ~Bar() { stop_watching(); }

  void stop_watching() {
    // The menu pointer also tells whether there is a watch to end, so a second call finds it empty
    // and does nothing.
    if (menu) {
      menu->unwatch(watch);
      menu.reset();
    }
  }

  // Takes the bar's items away and the menu with them.
  void clear() {
    // May be called repeatedly, as each part is checked before it is released. A rebuild that is
    // already queued still runs; it finds no menu and ends up here again.
    stop_watching();
    if (bar != nullptr) {
      gtk_widget_destroy(bar);
      bar = nullptr;
    }
    if (accel_group != nullptr) {
      gtk_window_remove_accel_group(window, accel_group);
      g_clear_object(&accel_group);
    }
  }

  void rebuild() {
    // Reset before the items are built, so that a change handled from now on can queue the next
    // rebuild.
    rebuild_queued = false;
    if (!menu || menu->closed()) {
      clear();
      return;
    }
    // The old items first: their shortcuts live in the old group.
    GList* old = gtk_container_get_children(GTK_CONTAINER(bar));
    // The list is GTK's copy of the children, so destroying them does not disturb the walk.
    // g_list_free then frees the list nodes alone.
    for (GList* child = old; child != nullptr; child = child->next) {
      gtk_widget_destroy(GTK_WIDGET(child->data));
    }
    g_list_free(old);
    if (accel_group != nullptr) {
      gtk_window_remove_accel_group(window, accel_group);
      g_clear_object(&accel_group);
    }
    // The Bar owns this reference and the window takes another, which is why the old group is both
    // removed from the window and cleared.
    accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accel_group);
    fill(GTK_MENU_SHELL(bar), menu->snapshot(), Build{webview, accel_group});
    gtk_widget_show(bar);
  }
};

// Puts a box between the window and what it holds (the webview), for the bar to sit above it.
GtkBox* box_of(GtkWindow* window, WebKitWebView* webview) {
  constexpr const char* kBoxKey = "framework-menu-box";
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  // The box is known by the marker set on it below, so a second menu reuses it and boxes do not
  // nest.
  if (content != nullptr && g_object_get_data(G_OBJECT(content), kBoxKey) != nullptr) {
    return GTK_BOX(content);
  }
  // Taking the webview out of the window loses its focus: the state is read before the move and
  // restored after it.
  bool had_focus = gtk_widget_has_focus(GTK_WIDGET(webview));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_set_data(G_OBJECT(box), kBoxKey, box);
  if (content != nullptr) {
    // Removing a child drops the container's reference. This extra one keeps the content alive
    // until the box has taken it.
    g_object_ref(content);
    gtk_container_remove(GTK_CONTAINER(window), content);
    gtk_box_pack_end(GTK_BOX(box), content, TRUE, TRUE, 0);
    g_object_unref(content);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show(box);
  if (had_focus) {
    gtk_widget_grab_focus(GTK_WIDGET(webview));
  }
  return GTK_BOX(box);
}

// Replaces the window's menu bar, or removes it when menu is null. The Bar object stays on the
// window for reuse either way.
void set_bar(GtkWindow* window, WebKitWebView* webview, std::shared_ptr<MenuNode> menu) {
  auto* held = static_cast<std::shared_ptr<Bar>*>(g_object_get_data(G_OBJECT(window), kBarKey));
  if (held == nullptr) {
    if (!menu) {
      return;
    }
    held = new std::shared_ptr<Bar>(std::make_shared<Bar>());
    (*held)->window = window;
    (*held)->webview = webview;
    g_object_set_data_full(G_OBJECT(window), kBarKey, held,
                           [](gpointer p) { delete static_cast<std::shared_ptr<Bar>*>(p); });
  }
  std::shared_ptr<Bar> bar = *held;
  // Ends the old watch and removes the old bar and shortcuts before the fields are overwritten;
  // afterwards the old watch id would be lost.
  bar->clear();
  if (!menu) {
    return;
  }
  bar->bar = gtk_menu_bar_new();
  gtk_box_pack_start(box_of(window, webview), bar->bar, FALSE, FALSE, 0);
  bar->menu = menu;
  // A strong pointer in the callback would keep the Bar alive for as long as the menu held the
  // callback.
  std::weak_ptr<Bar> weak = bar;
  // The flag is read and set in the posted task, on the main thread, so it needs no lock. With
  // three quick changes the first task queues the idle callback and the other two find the flag
  // set.
  bar->watch = menu->watch([weak] {
    post_to_main([weak] {
      auto shown = weak.lock();
      if (shown && !shown->rebuild_queued) {
        shown->rebuild_queued = true;
        // Several changes in a row give one rebuild; never inside an item's own signal.
        g_idle_add(
            +[](gpointer data) -> gboolean {
              std::unique_ptr<std::weak_ptr<Bar>> weak_bar(static_cast<std::weak_ptr<Bar>*>(data));
              if (auto live = weak_bar->lock()) {
                live->rebuild();
              }
              return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<Bar>(shown));
      }
    });
  });
  // The first fill happens at once. The watch is already in place, so a change made after this
  // snapshot still leads to a rebuild.
  bar->rebuild();
}

constexpr const char* kPopupKey = "framework-context-menu";

void popup_menu(GtkWindow* window, WebKitWebView* webview, const MenuSnapshot& snapshot,
                std::optional<MenuPoint> at) {
  GtkWidget* menu = build_menu(snapshot, Build{webview, nullptr});
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(webview), nullptr);
  // One context menu per window: a new one replaces the last, also one that never opened.
  g_object_set_data_full(G_OBJECT(window), kPopupKey, menu,
                         [](gpointer widget) { gtk_widget_destroy(GTK_WIDGET(widget)); });
  // Destroyed once closed, after the chosen item's activation has run.
  connect(
      menu, "deactivate",
      +[](GtkMenuShell* shell, gpointer owner) {
        struct Closing {
          GtkWidget* menu;
          GWeakRef window;
        };
        auto* closing = new Closing{GTK_WIDGET(shell), {}};
        // The window may be gone before the idle callback runs. The weak reference then yields
        // null and nothing is touched.
        g_weak_ref_init(&closing->window, owner);
        g_idle_add(
            +[](gpointer data) -> gboolean {
              std::unique_ptr<Closing> done(static_cast<Closing*>(data));
              if (GObject* held = static_cast<GObject*>(g_weak_ref_get(&done->window))) {
                // If a newer context menu has taken the key, its arrival already destroyed this
                // one, and clearing the key would destroy the new menu instead.
                if (g_object_get_data(held, kPopupKey) == done->menu) {
                  // Clearing the key runs the destroy function stored with it, and that is what
                  // destroys the menu.
                  g_object_set_data(held, kPopupKey, nullptr);
                }
                g_object_unref(held);
              }
              g_weak_ref_clear(&done->window);
              return G_SOURCE_REMOVE;
            },
            closing);
      },
      window);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle rect{0, 0, 1, 1};
  // The point is relative to the webview but the popup is placed relative to the window. With the
  // webview 30 pixels below the window's top, (10.6, 20) rounds to (11, 20) and becomes (11, 50).
  if (at) {
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(webview), GTK_WIDGET(window),
                                     static_cast<int>(std::lround(at->x)),
                                     static_cast<int>(std::lround(at->y)), &x, &y);
    rect.x = x;
    rect.y = y;
  }
  GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_window_get_display(surface)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Without a given point the menu opens at the pointer, if there is one.
  if (!at && pointer != nullptr) {
    gdk_window_get_device_position(surface, pointer, &rect.x, &rect.y, nullptr);
  }
  // The page's call stands for the click that asks for the menu: the menu grabs the pointer.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  if (surface != nullptr) {
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
  }
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  if (pointer != nullptr) {
    gdk_event_set_device(trigger, pointer);
  }
  gtk_widget_show_all(menu);
  gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

// Keeps the item on the main thread, whose main context serves its bus connection.
class MainThreadTrayIcon final : public TrayIconBackend {
 public:
  explicit MainThreadTrayIcon(std::unique_ptr<StatusNotifierItem> item) : item_(std::move(item)) {}
  ~MainThreadTrayIcon() override {
    // The item moves into the task because this object is gone when the task runs. The explicit
    // reset releases it while the task runs, not whenever the task object is destroyed.
    post_to_main([item = std::move(item_)]() mutable { item.reset(); });
  }
  void update(const TrayIconState& state) override {
    // The task shares the item and copies the state, so it depends on neither this object nor the
    // caller's argument.
    post_to_main([item = item_, state] { item->update(state); });
  }

 private:
  std::shared_ptr<StatusNotifierItem> item_;
};

}  // namespace

GtkMenuBackend::GtkMenuBackend(std::string app_id) : app_id_(std::move(app_id)) {}

GtkMenuBackend::~GtkMenuBackend() = default;

Status GtkMenuBackend::set_window_menu(const Window& window, std::shared_ptr<MenuNode> menu) {
  // Capturing by reference relies on with_webview running the callable before it returns.
  return window.with_webview([&menu](NativeWebview native) {
    set_bar(GTK_WINDOW(native.window), WEBKIT_WEB_VIEW(native.webview), std::move(menu));
  });
}

Status GtkMenuBackend::popup(const Window& window, std::shared_ptr<MenuNode> menu,
                             std::optional<MenuPoint> at) {
  // The menu must not be null. The snapshot is taken once here, so later changes to the tree do
  // not alter a menu that is already open.
  MenuSnapshot snapshot = menu->snapshot();
  return window.with_webview([&snapshot, at](NativeWebview native) {
    popup_menu(GTK_WINDOW(native.window), WEBKIT_WEB_VIEW(native.webview), snapshot, at);
  });
}

std::expected<std::unique_ptr<TrayIconBackend>, std::string> GtkMenuBackend::create_tray_icon(
    const TrayIconState& state, std::function<void(const TrayEvent&)> on_event) {
  std::unique_ptr<StatusNotifierItem> item;
  // The references to locals hold because run_on_main hands back the task's own result, so the
  // task has ended by then.
  auto made = run_on_main([&]() -> Status {
    // The address is looked up for the first icon and kept for later ones. A failed lookup leaves
    // it empty, so the next call tries again.
    if (bus_address_.empty()) {
      GError* error = nullptr;
      gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
      if (address == nullptr) {
        std::string text = "no session bus for the tray: ";
        text += error ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected(text);
      }
      bus_address_ = address;
      g_free(address);
    }
    auto created = StatusNotifierItem::create(bus_address_, app_id_, state, std::move(on_event));
    if (!created) {
      return std::unexpected(created.error());
    }
    item = std::move(*created);
    return {};
  });
  if (!made) {
    return std::unexpected(made.error());
  }
  return std::make_unique<MainThreadTrayIcon>(std::move(item));
}

}  // namespace framework::gtk
