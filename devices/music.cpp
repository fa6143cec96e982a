// Stand-in for the start-up tune until the music player lands: silence.
#include "devices/music.h"

void play_startup_tune() {}
