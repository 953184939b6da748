#pragma once
// The help page shipped with the program, in the user's language.
#include <QString>

// "help_CODE.html" for the chosen language (CODE as language_code_of names it: de, fr, jp, ...)
// where that file is found as a data file, else the English "help.html" (find_data_file's path).
QString help_file_path();
