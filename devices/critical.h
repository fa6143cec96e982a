// The device-error hook: errors of the printer or a disk while the program runs neither
// prompt over the screen nor stop the program.
#pragma once

void install_critical_error_hook();
