#pragma once
// The user's appearance choices that every view honours: dark or light, and the wishes for less motion and less
// transparency, which turn animations into fades or still states and glass into solid surfaces. Main thread.

#include <QObject>

namespace zindle {

class Appearance : public QObject
{
    Q_OBJECT
public:
    virtual bool prefersDark() const = 0;
    virtual bool reducesMotion() const = 0;
    virtual bool reducesTransparency() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace zindle
