#pragma once
// Where the floating hub sits: one of four presets, or an exact spot on a screen edge, anywhere on the screen, or at
// the top centre (the `notch` spot, since a Linux screen has no notch), remembered with the screen it was placed on.
// Reading a stored placement never fails: each part that cannot be read falls back on its own. Values; any thread.

#include "Core/RawValue.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <variant>

namespace zindle {

enum class OverlayPlacement { notch, edge, leftEdge, floating };
enum class HubEdge { top, bottom, left, right };

template <>
struct RawValues<OverlayPlacement>
{
    static constexpr std::array cases{
        std::pair{OverlayPlacement::notch, u"notch"},
        std::pair{OverlayPlacement::edge, u"edge"},
        std::pair{OverlayPlacement::leftEdge, u"leftEdge"},
        std::pair{OverlayPlacement::floating, u"floating"},
    };
};

template <>
struct RawValues<HubEdge>
{
    static constexpr std::array cases{
        std::pair{HubEdge::top, u"top"},
        std::pair{HubEdge::bottom, u"bottom"},
        std::pair{HubEdge::left, u"left"},
        std::pair{HubEdge::right, u"right"},
    };
};

constexpr bool isVertical(HubEdge edge)
{
    return edge == HubEdge::left || edge == HubEdge::right;
}

struct HubPlacement
{
    struct Notch
    {
        bool operator==(const Notch&) const = default;
    };
    struct Edge
    {
        HubEdge edge = HubEdge::bottom;
        double fraction = 0.5; // along the edge, 0...1
        bool operator==(const Edge&) const = default;
    };
    struct Free
    {
        double x = 0.5; // fractions of the screen, 0...1
        double y = 0.5;
        bool operator==(const Free&) const = default;
    };
    using Spot = std::variant<Notch, Edge, Free>;

    // Fractions that are not finite become 0.5; the others are clamped to 0...1.
    explicit HubPlacement(Spot spot = Notch{}, std::optional<quint32> display = std::nullopt);

    // The placement a preset stands for: notch, or the right, left or bottom edge at its middle.
    static HubPlacement of(OverlayPlacement preset);

    const Spot& spot() const { return spot_; }
    std::optional<quint32> display() const { return display_; }

    // The preset this placement is exactly; nothing for any other spot.
    std::optional<OverlayPlacement> preset() const;
    // The preset nearest to it: the top edge counts as the notch, a free spot as floating.
    OverlayPlacement nearestPreset() const;

    QJsonObject toJson() const;
    static HubPlacement fromJson(const QJsonValue& value);

    bool operator==(const HubPlacement&) const = default;

private:
    Spot spot_;
    std::optional<quint32> display_;
};

} // namespace zindle
