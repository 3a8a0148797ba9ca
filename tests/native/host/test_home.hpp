#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace zuvi::test {

// Sets environment variables for the life of the object and puts back what
// was there before (including "not set").
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A temporary user: HOME and the XDG base folders point into a fresh temp
// folder. The XDG folders lie beside HOME, not inside it, so each scope
// pattern can be told apart from "$HOME". `outside` belongs to none of them.
struct TestHome {
  TempDir root;
  std::filesystem::path home = root / "home";
  std::filesystem::path config = root / "xdg-config";
  std::filesystem::path data = root / "xdg-data";
  std::filesystem::path cache = root / "xdg-cache";
  std::filesystem::path outside = root / "outside";
  ScopedEnv env;

  TestHome() {
    for (const auto& folder : {home, config, data, cache, outside}) std::filesystem::create_directories(folder);
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", config.string());
    env.set("XDG_DATA_HOME", data.string());
    env.set("XDG_CACHE_HOME", cache.string());
  }
};

}  // namespace zuvi::test
