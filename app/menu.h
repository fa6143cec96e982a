// The main menu.
#pragma once

void main_menu(char& menu_choice);
