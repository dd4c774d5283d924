#include "Hub/LiquidField.h"

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(LiquidField, MeasuresItsPrimitivesInOrder)
{
    LiquidField empty;
    EXPECT_FALSE(empty.bounds());
    empty.edge = LiquidEdge{{0, 0}, {0, 1}};
    const auto blank = empty.render(4, 3, {0, 0}, 1);
    EXPECT_EQ(blank, std::vector<std::uint8_t>(48, 0));

    LiquidField circle;
    circle.capsules.push_back({{10, 10}, {10, 10}, 5, 0});
    EXPECT_NEAR(circle.hubDistance({18, 10}), 3, 1e-9);

    LiquidField box;
    box.boxes.push_back({{0, 0}, {20, 4}, 9, 0, 0});
    EXPECT_NEAR(box.hubDistance({0, 6}), 2, 1e-9); // the corner is capped at the half height
    EXPECT_NEAR(box.hubDistance({24, 4}), std::hypot(8.0, 4.0) - 4, 1e-9);

    LiquidField two;
    two.boxes.push_back({{0, 0}, {5, 5}, 0, 0, 0});
    two.boxes.push_back({{14, 0}, {5, 5}, 0, 0, 0});
    EXPECT_NEAR(two.hubDistance({7, 0}), 2, 1e-9);
    two.boxes[1].blend = 8;
    EXPECT_LT(two.hubDistance({7, 0}), 2); // they bulge together

    // Capsules come first whatever the lists' order: a capsule's blend meets only the far start value, and a box
    // with blend 0 then makes a hard union with it.
    LiquidField ordered;
    ordered.boxes.push_back({{6, 0}, {2, 2}, 0, 0, 0});
    ordered.capsules.push_back({{0, 0}, {0, 0}, 3, 5});
    EXPECT_DOUBLE_EQ(ordered.hubDistance({3, 1}), std::min(std::hypot(3.0, 1.0) - 3, 1.0));
    EXPECT_EQ(ordered.bounds()->minX(), -3 - 2);
}

TEST(LiquidField, RendersCoverageAsPremultipliedBlack)
{
    LiquidField field;
    field.boxes.push_back({{2, 1}, {1, 10}, 0, 0, 0}); // its right side runs through x = 3
    const auto pixels = field.render(6, 2, {2.5, 0}, 1);
    // Column 0 samples x = 3.0, exactly on the outline.
    EXPECT_EQ(pixels[3], 128);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[4 * 5 + 3], 0);

    LiquidField shadowed = field;
    shadowed.shadow = 1;
    const auto soft = shadowed.render(6, 2, {2.5, 0}, 1);
    EXPECT_GT(soft[4 * 2 + 3], pixels[4 * 2 + 3]);

    LiquidField edged;
    edged.boxes.push_back({{50, 50}, {5, 5}, 0, 0, 0});
    edged.edge = LiquidEdge{{0, 10}, {0, 1}};
    const auto withEdge = edged.render(2, 20, {0, 0}, 1);
    EXPECT_EQ(withEdge[size_t(19) * 2 * 4 + 3], 255); // y = 0.5 lies beyond the bottom edge line
    EXPECT_EQ(withEdge[3], 0);
}

} // namespace
} // namespace zindle
