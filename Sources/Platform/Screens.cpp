/*
 * Turns an output's name into its id; a hash of 0 becomes 1, apart from ScreenInfo's default 0.
 */
#include "Platform/Screens.h"

namespace zindle {

quint32 Screens::idOfName(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

} // namespace zindle
