// The browser host: the page in a canvas, the keyboard from the page's key events, the
// speaker through Web Audio, the browser's clock. Only the WebAssembly build has it.
#pragma once

#include <memory>

#include "backends/web/web_settings.h"
#include "host/host.h"

// The host of the program in the page (web/page.js), set up from the page's address.
std::unique_ptr<Host> make_web_host(const WebSettings& settings);
