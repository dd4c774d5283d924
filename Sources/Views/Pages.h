#pragma once
// The pages of the window by the key each is registered under (Navigation::pageKey). A page is a widget of its own
// made with the store and the window's view state; the window only holds the one it shows. Main thread.

#include "Views/WindowState.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace zindle {

class AppStore;

using PageFactory = std::function<QWidget*(AppStore&, WindowState&)>;

// The page registered under `key`, or nothing.
const PageFactory* pageFactory(const QString& key);

} // namespace zindle
