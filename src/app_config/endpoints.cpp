/*
 * Supplies the deployment's base addresses and the update key, each looked up anew on every call.
 */
#include "app_config/endpoints.hpp"

#include <cstdlib>

#include "build_settings.hpp"

namespace zuvi::app_config {

namespace {

std::string from_environment(const char* variable, const char* built_in) {
  const char* value = std::getenv(variable);
  // A variable that is set but empty counts as unset. The slashes are trimmed from the built-in
  // value too, so "base//" becomes "base" from either source.
  std::string address = (value != nullptr && *value != '\0') ? value : built_in;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

std::string api_base() { return from_environment("ZUVI_API_BASE", build_settings::api_base); }
std::string web_base() { return from_environment("ZUVI_WEB_BASE", build_settings::web_base); }
std::string update_base() { return from_environment("ZUVI_UPDATE_BASE", build_settings::update_base); }
std::string ffmpeg_base() { return from_environment("ZUVI_FFMPEG_BASE", build_settings::ffmpeg_base); }

std::string update_public_key() {
#ifdef ZUVI_TEST_HOOKS
  // Only a null result falls through to the built-in key, unlike the addresses, where an empty
  // value does so too.
  if (const char* key = std::getenv("ZUVI_UPDATE_PUBKEY"); key != nullptr) return key;
#endif
  return build_settings::update_pubkey;
}

}  // namespace zuvi::app_config
