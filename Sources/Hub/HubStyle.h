#pragma once
// The hub's own look, apart from the kit's: its green accent, its dark popup surface and outline, its fonts (the
// desktop's font at a size in logical pixels, so that a notice is measured with the font that draws it), and the flip
// between Qt's screen coordinates and the hub's. Main thread.

#include "Hub/HubRect.h"
#include "Platform/Screens.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>

#include <vector>

namespace zindle::HubStyle {

inline QColor accent()
{
    return QColor(124, 194, 91);
}

inline QColor solidSurface()
{
    return QColor(17, 17, 19);
}

inline QFont font(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

// The popups' rounded outline: their backing fills it and, without a compositor, their window takes it as its shape.
inline QPainterPath popupOutline(const QRectF& rect)
{
    QPainterPath outline;
    outline.addRoundedRect(rect, 14, 14);
    return outline;
}

// The hub's y axis starts at the primary screen's lower edge; without screens, at Qt's y = 0.
inline ScreenFlip flipOf(const std::vector<ScreenInfo>& screens)
{
    for (const ScreenInfo& screen : screens) {
        if (screen.primary)
            return {double(screen.geometry.y() + screen.geometry.height())};
    }
    if (!screens.empty())
        return {double(screens.front().geometry.y() + screens.front().geometry.height())};
    return {0};
}

} // namespace zindle::HubStyle
