#pragma once
// The app's palette: fourteen named colours, each with a value for the light and one for the dark appearance. The
// window, its pages, onboarding and the kit's controls take their colours from here; the hub draws with its own.
// Values; any thread. current() reads the interface environment and so belongs to the main thread.

#include <QColor>

namespace zindle {

struct BrandColor
{
    QRgb light;
    QRgb dark;

    QColor resolved(bool darkAppearance) const { return QColor::fromRgb(darkAppearance ? dark : light); }
    // The value for the interface's current appearance.
    QColor current() const;
    QColor current(double opacity) const;
};

namespace BrandTheme {

// Only the low 24 bits (0xRRGGBB) count; the colour is opaque.
constexpr BrandColor adaptive(quint32 light, quint32 dark)
{
    return {0xFF000000u | (light & 0xFFFFFFu), 0xFF000000u | (dark & 0xFFFFFFu)};
}

inline constexpr BrandColor background = adaptive(0xFAFAF9, 0x0C0C0D);
inline constexpr BrandColor surface = adaptive(0xFFFFFF, 0x161618);
inline constexpr BrandColor surface2 = adaptive(0xF4F4F2, 0x1E1E21);
inline constexpr BrandColor hairline = adaptive(0xE7E7E4, 0x27272A);
inline constexpr BrandColor borderStrong = adaptive(0xD6D6D1, 0x3F3F46);
inline constexpr BrandColor ink = adaptive(0x18181B, 0xF4F4F5);
inline constexpr BrandColor ink2 = adaptive(0x3F3F46, 0xD4D4D8);
inline constexpr BrandColor muted = adaptive(0x71717A, 0xA1A1AA);
inline constexpr BrandColor faint = adaptive(0xA1A1AA, 0x71717A);
inline constexpr BrandColor accent = adaptive(0x5E9E45, 0x7CC25B);
inline constexpr BrandColor accentText = adaptive(0x3F7A2E, 0x9AD67E);
inline constexpr BrandColor onAccent = adaptive(0xFFFFFF, 0x0C0C0D);
inline constexpr BrandColor graphite = adaptive(0x18181B, 0xF4F4F5);
inline constexpr BrandColor onGraphite = adaptive(0xFFFFFF, 0x0C0C0D);

} // namespace BrandTheme

} // namespace zindle
