// The web display: the machine's screen in the page's canvas, keys from the page's keyboard events,
// and the main loop paced by the page's animation frames. For the WebAssembly build in a page
// whose script (web/page.js) provides the hooks it calls (Module.page).
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace sv {

// canvasSelector names the page's canvas, which takes the keys while it has the focus ("#screen").
// nullptr with the reason when the page has no such canvas.
std::unique_ptr<Display> openWebDisplay(const std::string& canvasSelector, std::string& whyNot);

// Tells the page that the program has ended with this exit status, after its last message.
void announceProgramEnd(int status);

}  // namespace sv
