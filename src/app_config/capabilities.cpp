/*
 * Decides which shell commands the page may call. standard builds the list and sorts it once,
 * allows searches it for each call, and acl_refusal words the answer for a refused command.
 */
#include "app_config/capabilities.hpp"

#include <algorithm>

namespace zuvi::app_config {

CapabilityTable CapabilityTable::standard() {
  CapabilityTable table;
  table.commands_ = {
      "plugin:dialog|message",
      "plugin:dialog|open",
      "plugin:dialog|save",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:event|emit",
      "plugin:event|emit_to",
      "plugin:path|resolve_directory",
      "plugin:path|basename",
      "plugin:path|dirname",
      "plugin:path|extname",
      "plugin:path|is_absolute",
      "plugin:path|join",
      "plugin:path|normalize",
      "plugin:path|resolve",
      "plugin:process|restart",
      "plugin:process|exit",
      "plugin:updater|check",
      "plugin:updater|download",
      "plugin:updater|download_and_install",
      "plugin:updater|install",
      "plugin:window|minimize",
      "plugin:window|toggle_maximize",
      "plugin:window|close",
      "plugin:window|is_maximized",
      "plugin:window|destroy",
      "plugin:window|start_dragging",
      "plugin:window|internal_toggle_maximize",
  };
  // The names above are grouped for reading, with "listen" ahead of "emit", while the binary
  // search in allows needs them in order. A new name can therefore go anywhere in the list.
  std::sort(table.commands_.begin(), table.commands_.end());
  return table;
}

bool CapabilityTable::allows(std::string_view command, std::string_view window_label, bool from_app_origin) const {
  // The caller is judged before the name, so even a listed command is refused to another window or
  // origin.
  if (!from_app_origin || window_label != "main") return false;
  return std::binary_search(commands_.begin(), commands_.end(), command);
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace zuvi::app_config
