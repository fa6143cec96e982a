// The program's global state, module by module, put back as it stands when the program is
// loaded: for running the program more than once in one process (the tests, the fuzzers).
#pragma once

// Calls every module's own reset; the edition stays as set.
void reset_program_state();
