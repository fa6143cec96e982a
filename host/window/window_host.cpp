// Stand-in until the SDL2 window host lands.
#include "host/window/window_host.h"

std::unique_ptr<Host> make_window_host(const std::string&, std::string& error) {
    error = "the window host is not built yet";
    return nullptr;
}
