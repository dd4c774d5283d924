#pragma once
// The desktop's switch for its accessibility bus. Apps read it when they start to decide whether to show their
// fields on the bus, where the app finds the focused field and types into it; switching it on reaches the apps
// started afterwards, while most of those already running stay out of reach until they restart. Main thread.

#include "Support/Async/Task.h"

#include <QObject>

namespace zindle {

class AccessibilityBus : public QObject
{
    Q_OBJECT
public:
    virtual bool isEnabled() const = 0;
    // Switches the bus on; the task answers whether it is on afterwards.
    virtual Task<bool> enable() = 0;

Q_SIGNALS:
    // The switch changed, here or by another program.
    void changed();
};

} // namespace zindle
