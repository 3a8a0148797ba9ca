#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuvi::app_config {

// The built-in commands of the window shell that the page in the window
// "main" may call. Fixed at build time; nothing is added at run time.
class CapabilityTable {
 public:
  static CapabilityTable standard();

  // A grant exists only for one of the listed names, called from the app's
  // own page, in the window labelled "main".
  [[nodiscard]] bool allows(std::string_view command, std::string_view window_label, bool from_app_origin) const;
  [[nodiscard]] const std::vector<std::string>& commands() const { return commands_; }

 private:
  std::vector<std::string> commands_;  // sorted
};

// "Command {0} not allowed by ACL"
std::string acl_refusal(std::string_view command);

}  // namespace zuvi::app_config
