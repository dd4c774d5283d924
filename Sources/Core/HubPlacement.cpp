/*
 * Keeps a screen spot valid, maps it to and from the four presets, and stores it as JSON. The
 * constructor brings fractions into range, and both the preset factory and the JSON reader build
 * through it, so a stored value out of range is corrected on the way in. The exact preset lookup
 * reverses the factory, while the nearest one gives an answer for every spot. Reading replaces
 * unreadable parts one by one and does not reject the whole.
 */
#include "Core/HubPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zindle {
namespace {

double normalisedFraction(double fraction)
{
    // The finite test comes first because clamping would pass NaN through. 1.7 becomes 1.0 and an
    // infinity becomes 0.5.
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.5;
}

double numberOr(const QJsonObject& object, QLatin1StringView key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

std::optional<quint32> displayOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1StringView("display"));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast, as converting a double beyond the target type is
    // undefined. 4294967295 is accepted; -1, 2.5 and 4294967296 count as no display.
    if (number < 0 || number > double(std::numeric_limits<quint32>::max()) || std::trunc(number) != number)
        return std::nullopt;
    return quint32(number);
}

} // namespace

HubPlacement::HubPlacement(Spot spot, std::optional<quint32> display) : display_(display)
{
    if (auto* edge = std::get_if<Edge>(&spot))
        edge->fraction = normalisedFraction(edge->fraction);
    if (auto* free = std::get_if<Free>(&spot)) {
        free->x = normalisedFraction(free->x);
        free->y = normalisedFraction(free->y);
    }
    spot_ = spot;
}

HubPlacement HubPlacement::of(OverlayPlacement preset)
{
    switch (preset) {
    case OverlayPlacement::notch:
        return HubPlacement(Notch{});
    case OverlayPlacement::edge:
        return HubPlacement(Edge{HubEdge::right, 0.5});
    case OverlayPlacement::leftEdge:
        return HubPlacement(Edge{HubEdge::left, 0.5});
    case OverlayPlacement::floating:
        break;
    }
    return HubPlacement(Edge{HubEdge::bottom, 0.5});
}

std::optional<OverlayPlacement> HubPlacement::preset() const
{
    if (std::holds_alternative<Notch>(spot_))
        return OverlayPlacement::notch;
    const auto* edge = std::get_if<Edge>(&spot_);
    // 0.5 has an exact binary form, so a spot built from a preset compares equal. The right edge
    // at 0.51 is no preset here, though the nearest one is still `edge`.
    if (!edge || edge->fraction != 0.5)
        return std::nullopt;
    switch (edge->edge) {
    case HubEdge::right:
        return OverlayPlacement::edge;
    case HubEdge::left:
        return OverlayPlacement::leftEdge;
    case HubEdge::bottom:
        return OverlayPlacement::floating;
    // The top edge has no preset of its own, even at its middle.
    case HubEdge::top:
        break;
    }
    return std::nullopt;
}

OverlayPlacement HubPlacement::nearestPreset() const
{
    const auto* edge = std::get_if<Edge>(&spot_);
    if (std::holds_alternative<Notch>(spot_) || (edge && edge->edge == HubEdge::top))
        return OverlayPlacement::notch;
    if (edge && edge->edge == HubEdge::right)
        return OverlayPlacement::edge;
    if (edge && edge->edge == HubEdge::left)
        return OverlayPlacement::leftEdge;
    return OverlayPlacement::floating;
}

QJsonObject HubPlacement::toJson() const
{
    QJsonObject object;
    if (const auto* edge = std::get_if<Edge>(&spot_)) {
        object.insert(QStringLiteral("kind"), QStringLiteral("edge"));
        object.insert(QStringLiteral("edge"), rawValue(edge->edge));
        object.insert(QStringLiteral("fraction"), edge->fraction);
    } else if (const auto* free = std::get_if<Free>(&spot_)) {
        object.insert(QStringLiteral("kind"), QStringLiteral("free"));
        object.insert(QStringLiteral("x"), free->x);
        object.insert(QStringLiteral("y"), free->y);
    } else {
        object.insert(QStringLiteral("kind"), QStringLiteral("notch"));
    }
    // A signed 64-bit number holds the whole quint32 range, which a 32-bit int would not above
    // 2147483647.
    if (display_)
        object.insert(QStringLiteral("display"), qint64(*display_));
    return object;
}

HubPlacement HubPlacement::fromJson(const QJsonValue& value)
{
    // Records from before exact placements stored only the preset's name.
    if (value.isString()) {
        const auto preset = fromRawValue<OverlayPlacement>(value.toString());
        return of(preset.value_or(OverlayPlacement::notch));
    }
    if (!value.isObject())
        return HubPlacement();
    const QJsonObject object = value.toObject();
    const std::optional<quint32> display = displayOf(object);
    const QString kind = object.value(QLatin1StringView("kind")).toString();
    if (kind == QLatin1StringView("edge")) {
        // An unknown edge name turns into the bottom edge, yet the stored fraction and display are
        // kept.
        const auto edge = fromRawValue<HubEdge>(object.value(QLatin1StringView("edge")).toString());
        return HubPlacement(
            Edge{edge.value_or(HubEdge::bottom), numberOr(object, QLatin1StringView("fraction"), 0.5)}, display);
    }
    if (kind == QLatin1StringView("free")) {
        return HubPlacement(
            Free{numberOr(object, QLatin1StringView("x"), 0.5), numberOr(object, QLatin1StringView("y"), 0.5)},
            display);
    }
    // A missing or unknown kind lands here too and still keeps its display.
    return HubPlacement(Notch{}, display);
}

} // namespace zindle
