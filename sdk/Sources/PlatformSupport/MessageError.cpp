#include "PlatformSupport/MessageError.h"

namespace kvt {

const char* MessageError::what() const noexcept
{
    // Kept in the object, because the caller holds on to the pointer after this returns.
    utf8_ = message().toUtf8();
    return utf8_.constData();
}

} // namespace kvt
