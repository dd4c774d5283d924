#pragma once
// Running one refresh whenever any of several published values is assigned, for as long as a widget lives. A page
// reads several values of the app; it refreshes in place, once per change, and never rebuilds. Main thread.

#include "Core/Published.h"

#include <functional>

namespace zindle {

template <class... T>
void watch(const QObject* context, const std::function<void()>& refresh, Published<T>&... values)
{
    (values.observe(context, [refresh](const T&) { refresh(); }), ...);
}

} // namespace zindle
