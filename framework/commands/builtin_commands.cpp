/*
 * Joins the nine group tables into one list and looks commands up by name. The lists are built
 * once, on first use, and stay unchanged afterwards, so the spans and pointers handed out remain
 * valid. Listing keeps the group order, while lookup searches a separate copy sorted by name.
 */
#include "framework/commands/builtin_commands.h"

#include <algorithm>
#include <array>
#include <vector>

namespace framework {
namespace {

struct Lists {
  std::array<BuiltinGroup, 9> groups;
  std::vector<BuiltinCommand> commands;  // sorted by name for lookups
  std::vector<BuiltinCommand> in_order;
};

const Lists& lists() {
  static const Lists made = [] {
    Lists lists;
    lists.groups = {{
        {"app", commands::app_info()},
        {"event", commands::events()},
        {"image", commands::images()},
        {"menu", commands::menus()},
        {"path", commands::paths()},
        {"resources", commands::resources()},
        {"tray", commands::tray()},
        {"webview", commands::webview()},
        {"window", commands::window()},
    }};
    for (const BuiltinGroup& group : lists.groups) {
      lists.in_order.insert(lists.in_order.end(), group.commands.begin(), group.commands.end());
    }
    // Copied before the sort, so that in_order keeps the group order.
    lists.commands = lists.in_order;
    std::ranges::sort(lists.commands, {}, &BuiltinCommand::name);
    return lists;
  }();
  return made;
}

}  // namespace

std::span<const BuiltinGroup> builtin_groups() {
  return lists().groups;
}

std::span<const BuiltinCommand> builtin_commands() {
  return lists().in_order;
}

const BuiltinCommand* find_builtin_command(std::string_view name) {
  const auto& sorted = lists().commands;
  // The search gives the first name not less than the wanted one, so an unknown name lands on a
  // later entry or the end; both are ruled out below.
  auto found = std::ranges::lower_bound(sorted, name, {}, &BuiltinCommand::name);
  return found != sorted.end() && found->name == name ? &*found : nullptr;
}

}  // namespace framework
