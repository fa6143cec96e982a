// Stand-in for the picture file until it lands: the check passes and nothing is drawn.
#include "devices/picture.h"

void check_picture_file(int16_t& result) { result = 0; }
void draw_picture(int16_t, int16_t, const char*, uint8_t) {}
