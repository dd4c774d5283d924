/*
 * Copies the value into a QString at once, so no pointer into the environment outlives the call.
 */
#include "PlatformSupport/Environment.h"

#include <cstdlib>

namespace kvt {

std::optional<QString> environmentVariable(const QString& name)
{
    const char* value = std::getenv(name.toUtf8().constData());
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

} // namespace kvt
