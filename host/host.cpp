// The current host.
#include "host/host.h"

namespace {
Host* current = nullptr;
}

Host& host() { return *current; }
void set_host(Host* h) { current = h; }
