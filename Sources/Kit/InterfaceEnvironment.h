#pragma once
// The appearance every view of the interface honours: dark or light, less motion (animations become fades or still
// states) and less transparency (glass becomes a solid surface with a border). It follows the desktop's Appearance
// and, for transparency, whether a compositor runs: without one, translucent pixels would turn black. Views read it
// when they paint and repaint on changed(). Main thread.

#include <QObject>
#include <QPointer>

namespace zindle {

class Appearance;
class Screens;

class InterfaceEnvironment : public QObject
{
    Q_OBJECT
public:
    // The one environment of the process.
    static InterfaceEnvironment& current();

    bool darkAppearance() const { return dark_; }
    bool reduceMotion() const { return lessMotion_; }
    bool reduceTransparency() const { return lessTransparency_; }

    // Follows the desktop from now on; either may be null.
    void follow(const Appearance* appearance, const Screens* screens);
    // Sets the three choices by hand, for self-tests and tests; following stops.
    void set(bool dark, bool lessMotion, bool lessTransparency);

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QPointer<const Appearance> appearance_;
    QPointer<const Screens> screens_;
    bool dark_ = false;
    bool lessMotion_ = false;
    bool lessTransparency_ = false;
};

} // namespace zindle
