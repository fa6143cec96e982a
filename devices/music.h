// The music macro player and the start-up tune.
#pragma once

void play_startup_tune();
