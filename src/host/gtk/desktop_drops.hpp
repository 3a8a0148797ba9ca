#pragma once

#include <webkit2/webkit2.h>

namespace zuvi::shell {
class Runtime;
}

namespace zuvi::host {

// Takes the drags that come from outside the application and carry files
// (a file manager's `text/uri-list`). The engine gives the page no File
// objects for them, so the page hears of each step instead, with the files'
// local paths and the pointer, and runs its usual drop code on path-backed
// files; its answer (the drop effect) goes back to the drag's source. Drags
// the page itself started stay the engine's.
void take_desktop_drops(WebKitWebView* view, shell::Runtime& runtime);

}  // namespace zuvi::host
