// Installs the answer "ignore" for device errors, in the form the host's system reports them.
#include "devices/critical.h"

#include "host/host.h"

void install_critical_error_hook() { host().device_errors_ignored(); }
