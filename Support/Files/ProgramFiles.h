#pragma once
// Where a program finds the files that ship beside it. An installed program sits in "bin/" with its data in
// "share/zindle/" and its loadable libraries in "lib/zindle/"; a build tree lays out the same folders around its
// programs and tests, so both are found the same way. Any thread.

#include <QString>

namespace zindle::ProgramFiles {

// "share/zindle/<name>" beside the running program's folder.
QString data(const QString& name);
// "lib/zindle" beside the running program's folder.
QString libraryFolder();

} // namespace zindle::ProgramFiles
