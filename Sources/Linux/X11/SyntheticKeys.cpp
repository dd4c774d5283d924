#include "Linux/X11/SyntheticKeys.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

using namespace std::chrono_literals;

namespace zindle::SyntheticKeys {
namespace {

// Far longer than the server takes to hand a key back, far shorter than a person takes to type the same chord.
constexpr auto announcementLife = 1s;

struct Announced
{
    Stroke stroke;
    std::chrono::steady_clock::time_point expires;
};

std::mutex mutex;
std::deque<Announced> announced;

} // namespace

void announce(std::span<const Stroke> strokes)
{
    const auto expires = std::chrono::steady_clock::now() + announcementLife;
    std::lock_guard lock(mutex);
    for (const Stroke& stroke : strokes)
        announced.push_back({stroke, expires});
}

bool claim(int keycode, bool press)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    std::erase_if(announced, [&](const Announced& entry) { return entry.expires <= now; });
    const auto found = std::ranges::find_if(announced,
        [&](const Announced& entry) { return entry.stroke.keycode == keycode && entry.stroke.press == press; });
    if (found == announced.end())
        return false;
    announced.erase(found);
    return true;
}

} // namespace zindle::SyntheticKeys
