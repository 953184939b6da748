#pragma once
// Where the program finds the files it ships and the settings it keeps.
#include <QString>

// The file in the current folder if it is there, else beside the executable (found through
// /proc/self/exe, so it works before the application object exists), else in the installed
// share/tarnwell/; the current folder's path when it is in none, so that opening it fails as
// for a missing file.
QString find_data_file(const QString& name);

// "Tarnwell.ini" in the current folder when the effective user owns it (or the folder, while it
// is absent) and may write it, else in the user's configuration folder ~/.config/Tarnwell/.
// Empty when that file is a symbolic link (never followed): the settings then last for the run.
QString settings_file_path();
