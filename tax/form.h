// The heading-text step and the entry form.
#pragma once

void confirm_heading_text();
