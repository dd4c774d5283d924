/*
 * Resolves a light and dark pair for the appearance at the moment of the call, so a kept result
 * does not follow a later change.
 */
#include "Kit/BrandTheme.h"

#include "Kit/InterfaceEnvironment.h"

namespace zindle {

QColor BrandColor::current() const
{
    return resolved(InterfaceEnvironment::current().darkAppearance());
}

QColor BrandColor::current(double opacity) const
{
    QColor colour = current();
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace zindle
