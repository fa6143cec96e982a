// Stand-in for the heading-text step until the tax worksheet lands: answers "0", so the main
// loop goes straight back to the menu.
#include "tax/form.h"

#include "tax/input.h"

void confirm_heading_text() { heading_text = make_text("0"); }
