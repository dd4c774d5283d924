/*
 * Hands out samples held in memory, copying the next run and moving a cursor past it.
 */
#include "AudioIO/AudioStream.h"

#include <algorithm>

namespace kvt {

std::int64_t ArrayAudioStream::read(std::int64_t count, Samples& into)
{
    const std::int64_t remaining = std::int64_t(samples_.size()) - position_;
    // A negative count takes nothing.
    const std::int64_t taken = std::clamp<std::int64_t>(count, 0, remaining);
    into.insert(into.end(), samples_.begin() + position_, samples_.begin() + position_ + taken);
    position_ += taken;
    return taken;
}

} // namespace kvt
