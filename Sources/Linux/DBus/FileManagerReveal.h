#pragma once
// Showing a file in the desktop's file manager with the file selected, through the freedesktop FileManager1 service
// that Nautilus, Nemo, Thunar, Dolphin and Caja offer. Where no file manager answers, the file's folder is opened
// instead. Main thread; the call returns at once and the file manager shows itself later.

#include <QString>

namespace zindle {

void revealInFileManager(const QString& path);

} // namespace zindle
