#pragma once

#include <webkit2/webkit2.h>

namespace zuvi::host {

// Hands the web view the button release that ended a drag its page started.
// GTK's drag machinery takes that release for itself, so the engine would go
// on holding the button down and turn the next press into a mere move: no
// pointerdown reaches the page, and the first gesture after every drop fails.
void release_button_after_page_drags(WebKitWebView* view);

}  // namespace zuvi::host
