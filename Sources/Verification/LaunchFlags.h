#pragma once
// The developer launch flags: self-tests, research runs and the workspace preview. A flag is a whole argument, its
// first occurrence counts, and the arguments after it are its operands; it counts only when all of them are there.
// The first flag that counts, in the table's order, decides the launch. Any thread.

#include <QStringList>

#include <optional>

namespace zindle::LaunchFlags {

struct Flag
{
    QString name;
    QStringList operands; // file paths, as typed
};

// The flag that takes over this launch, or nothing for a normal start.
std::optional<Flag> counted(const QStringList& arguments);

} // namespace zindle::LaunchFlags
