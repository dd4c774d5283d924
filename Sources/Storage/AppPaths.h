#pragma once
// Where the app keeps its files: the data root "$XDG_DATA_HOME/Zindle" (mode 700) with its "Models" folder and the
// notes file, and the settings folder "$XDG_CONFIG_HOME/Zindle". A development build (the CMake option
// ZINDLE_DEVELOPMENT_DATA) uses "Zindle Development" for both, and a keyring service of its own, so that it never
// sees an installed build's notes or secrets. Reading a path creates nothing. Any thread.

#include <QString>

namespace zindle::AppPaths {

bool development();
// "Zindle", or "Zindle Development" in a development build: the name of its data and settings folders.
QString folderName();

QString root();
QString modelsFolder();
QString historyFile();
QString settingsFolder();

// Creates the models folder and any missing folder above it, each mode 700; folders that exist are left as they
// are. Throws FileFailure.
void create();

// Creates `path` and its missing parents, each mode 700, leaving existing folders as they are. Throws FileFailure.
void createMissingFolders(const QString& path);

} // namespace zindle::AppPaths
