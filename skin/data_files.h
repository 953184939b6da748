#pragma once
// Where the program finds the files it ships and the settings it keeps.
#include <QString>

// The file in the current folder if it is there, else beside the executable (found through
// /proc/self/exe, so it works before the application object exists); the current folder's
// path when it is in neither, so that opening it fails as for a missing file.
QString find_data_file(const QString& name);

// "Tarnwell.ini" in the current folder.
QString settings_file_path();
