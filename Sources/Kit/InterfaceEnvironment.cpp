/*
 * Merges two desktop sources into three flags and announces a change only when a flag differs.
 * follow() swaps the sources and recomputes through refresh(), which also answers their later
 * changes; set() detaches them and writes the flags itself. The flags are stored before the signal
 * goes out, so a slot reads the new values.
 */
#include "Kit/InterfaceEnvironment.h"

#include "Platform/Appearance.h"
#include "Platform/Screens.h"

namespace zindle {

InterfaceEnvironment& InterfaceEnvironment::current()
{
    static InterfaceEnvironment environment;
    return environment;
}

void InterfaceEnvironment::follow(const Appearance* appearance, const Screens* screens)
{
    // Without this, following the same object again would run refresh() twice per change.
    if (appearance_)
        disconnect(appearance_, nullptr, this, nullptr);
    if (screens_)
        disconnect(screens_, nullptr, this, nullptr);
    appearance_ = appearance;
    screens_ = screens;
    if (appearance)
        connect(appearance, &Appearance::changed, this, &InterfaceEnvironment::refresh);
    if (screens)
        connect(screens, &Screens::changed, this, &InterfaceEnvironment::refresh);
    refresh();
}

void InterfaceEnvironment::set(bool dark, bool lessMotion, bool lessTransparency)
{
    // A later desktop change would otherwise overwrite these values.
    follow(nullptr, nullptr);
    const bool same = dark == dark_ && lessMotion == lessMotion_ && lessTransparency == lessTransparency_;
    dark_ = dark;
    lessMotion_ = lessMotion;
    lessTransparency_ = lessTransparency;
    if (!same)
        Q_EMIT changed();
}

void InterfaceEnvironment::refresh()
{
    if (!appearance_ && !screens_)
        return;
    const bool dark = appearance_ && appearance_->prefersDark();
    const bool lessMotion = appearance_ && appearance_->reducesMotion();
    // With no screens given, a compositor is taken to be running.
    const bool lessTransparency =
        (appearance_ && appearance_->reducesTransparency()) || (screens_ && !screens_->compositing());
    if (dark == dark_ && lessMotion == lessMotion_ && lessTransparency == lessTransparency_)
        return;
    dark_ = dark;
    lessMotion_ = lessMotion;
    lessTransparency_ = lessTransparency;
    Q_EMIT changed();
}

} // namespace zindle
