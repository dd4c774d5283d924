#pragma once
// One monotonic clock in seconds for everything that animates or stamps a voice level: the capture's level callback
// writes with it, the hub and the voice glyph read with it, so their times agree. It follows Clock::current(), so a
// test that advances its clock moves the animations too. Any thread.

namespace zindle {

double mediaTime();

} // namespace zindle
