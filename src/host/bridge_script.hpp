#pragma once

#include <string>

#include "shell/page_life.hpp"

namespace zuvi::host {

struct BridgeConfig {
  std::string api_base;
  std::string web_base;
  std::string version;
  std::string asset_origin;  // "http://asset.localhost:<port>/<secret>", empty until the server runs
  bool test_build = false;
  // The page was loaded again after the web engine's page process ended
  // unexpectedly: the front end tells the person once.
  bool reloaded_after_crash = false;
  // What the page before it left unfinished, which ended with it.
  shell::StoppedWork stopped_work;
  // Proves a message to the host's message handler comes from this bridge:
  // it stays inside the bridge's closure, out of every object a page sees.
  std::string message_key;
};

// The script injected at document start into the app's page: the bridge
// object `window.__ZUVI_HOST__`, the count of the keys the page has had, the
// dialog replacements of alert/confirm and the window drag regions.
std::string bridge_script(const BridgeConfig& config);

// A JavaScript string literal (with quotes) holding `text`, safe to splice
// into a script: JSON string escaping plus the line separators and "</".
std::string js_string_literal(const std::string& text);

// An answer to a message as the engine carries a reply's text: valid UTF-8
// (each broken sequence one U+FFFD) with every NUL, which would end the text
// early, a U+FFFD as well. Text the engine cannot read would reach the page
// as no answer at all.
std::string message_reply_text(std::string answer);

}  // namespace zuvi::host
