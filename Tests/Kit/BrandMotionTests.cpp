#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Kit/AccessibleDetails.h"
#include "Kit/BrandTheme.h"
#include "Kit/HeyZindleTitle.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/MagicReveal.h"
#include "Kit/SparkleBurst.h"
#include "Kit/SparkleShape.h"
#include "Kit/ZindleKeycapHero.h"
#include "Kit/ZindleWordmark.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <numbers>

namespace zindle::testing {
namespace {

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

class BrandMotionTest : public ::testing::Test
{
protected:
    void SetUp() override { InterfaceEnvironment::current().set(false, false, false); }
    // Spawned tasks and cancelled waits end on later turns, while the clock still exists.
    void TearDown() override { settle(); }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            runPending();
    }

    void advance(int milliseconds)
    {
        settle();
        clock.advance(std::chrono::milliseconds(milliseconds));
        settle();
    }

    TestClock clock;
};

TEST(SparkleShape, IsAFourPointedStarWithItsControlPointsNearTheCentre)
{
    const QPainterPath path = SparkleShape::path(QRectF(0, 0, 100, 50));
    ASSERT_EQ(path.elementCount(), 13); // a move and four curves of three elements each
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(50, 0));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(100, 25));
    // Qt keeps a quadratic curve as a cubic one whose first control point lies two thirds of the way to it.
    const QPointF first = path.elementAt(1);
    const QPointF control = QPointF(50, 0) + 1.5 * (first - QPointF(50, 0));
    EXPECT_NEAR(control.x(), 60, 1e-9);
    EXPECT_NEAR(control.y(), 20, 1e-9);
    EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(50, 50));
    EXPECT_EQ(QPointF(path.elementAt(9)), QPointF(0, 25));
    EXPECT_EQ(QPointF(path.elementAt(12)), QPointF(50, 0));
    EXPECT_TRUE(path.contains(QPointF(50, 25)));
    EXPECT_FALSE(path.contains(QPointF(80, 8))); // the concave side between two points
}

TEST(SparkleBurst, ParticlesFollowTheirFormulas)
{
    const double radius = 170;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(SparkleBurst::particle(i, 8, radius, 0.5).streak, i == 3 || i == 7) << i;
    // Particle 0 leaves straight to the right and goes no further than 0.45 × radius.
    for (double p : {0.1, 0.5, 0.99}) {
        const SparkleBurst::Particle first = SparkleBurst::particle(0, 8, radius, p);
        EXPECT_DOUBLE_EQ(first.offset.y(), 0);
        EXPECT_GT(first.offset.x(), 0);
        EXPECT_LE(first.offset.x(), 0.45 * radius);
    }
    EXPECT_NEAR(SparkleBurst::particle(0, 8, radius, 0.999).offset.x(), 0.45 * radius, 0.01);
    // A streak points along its way out.
    const SparkleBurst::Particle streak = SparkleBurst::particle(3, 8, radius, 0.4);
    EXPECT_NEAR(streak.rotation, std::atan2(streak.offset.y(), streak.offset.x()) + std::numbers::pi / 2, 1e-9);
    // Particles shrink to half their size by the end.
    EXPECT_NEAR(
        SparkleBurst::particle(5, 8, radius, 0.999).size, SparkleBurst::particle(5, 8, radius, 0).size / 2, 0.01);

    EXPECT_DOUBLE_EQ(SparkleBurst::alpha(0.65), 1);
    EXPECT_NEAR(SparkleBurst::alpha(0.825), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(SparkleBurst::travel(0), 0);
    EXPECT_DOUBLE_EQ(SparkleBurst::travel(0.5), 0.875);
}

TEST_F(BrandMotionTest, ABurstDrawsOnlyWhileItRuns)
{
    const SparkleBurst::Options options;
    auto render = [&](double p) {
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SparkleBurst::drawFrame(painter, image.size(), options, p, false);
        painter.end();
        return image;
    };
    EXPECT_FALSE(blank(render(0.3)));
    EXPECT_TRUE(blank(render(1)));
    EXPECT_TRUE(blank(render(1.5)));
    EXPECT_TRUE(blank(render(-0.1)));
    // Particle 0 is a sparkle in the accent colour, at its spot to the right of the centre.
    const QImage frame = render(0.3);
    const SparkleBurst::Particle first = SparkleBurst::particle(0, 8, 170, 0.3);
    const QColor centre = frame.pixelColor((QPointF(200, 200) + first.offset).toPoint());
    EXPECT_EQ(centre.rgb(), BrandTheme::accent.resolved(false).rgb());
}

TEST_F(BrandMotionTest, ABurstFiresOnANewTriggerAndRestartsFromItsBeginning)
{
    SparkleBurst burst({.radius = 50});
    burst.resize(120, 120);
    burst.show();
    settle();
    EXPECT_FALSE(burst.start()); // a trigger of 0 never fires
    burst.setTrigger(1);
    ASSERT_TRUE(burst.start());
    EXPECT_TRUE(burst.animating());
    const double first = *burst.start();
    advance(450);
    burst.setTrigger(2);
    ASSERT_TRUE(burst.start());
    EXPECT_NEAR(*burst.start() - first, 0.45, 1e-9);
    advance(999); // the burst's 0.9 s and 0.1 s of an empty canvas
    EXPECT_TRUE(burst.start());
    advance(1);
    EXPECT_FALSE(burst.start());
    EXPECT_FALSE(burst.animating());

    // Coming back on screen fires again; less motion never does.
    burst.hide();
    burst.show();
    settle();
    EXPECT_TRUE(burst.start());
    advance(1000);
    InterfaceEnvironment::current().set(false, true, false);
    burst.setTrigger(3);
    EXPECT_FALSE(burst.start());
}

TEST_F(BrandMotionTest, TheTitleRaisesItsLettersOneAfterAnother)
{
    HeyZindleTitle title(76, 0.2);
    ASSERT_EQ(HeyZindleTitle::letters().size(), 11);
    EXPECT_EQ(title.letterColour(10), BrandTheme::accent.current());
    EXPECT_EQ(title.letterColour(4), BrandTheme::ink.current());
    EXPECT_DOUBLE_EQ(title.letterProgress(0), 0);

    title.show();
    EXPECT_TRUE(title.shown());
    advance(200);
    EXPECT_DOUBLE_EQ(title.letterProgress(0), 0);
    advance(1);
    EXPECT_GT(title.letterProgress(0), 0);
    EXPECT_DOUBLE_EQ(title.letterProgress(1), 0);
    advance(298); // 0.499 s
    EXPECT_DOUBLE_EQ(title.letterProgress(10), 0);
    EXPECT_GT(title.letterProgress(9), 0);
    advance(2);
    EXPECT_GT(title.letterProgress(10), 0);
    advance(3000);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(title.letterProgress(i), 1, 1e-3) << i;

    // Leaving and coming back does not replay it.
    title.hide();
    title.show();
    EXPECT_NEAR(title.letterProgress(10), 1, 1e-3);

    InterfaceEnvironment::current().set(false, true, false);
    HeyZindleTitle still(76, 0.2);
    still.show();
    for (int i = 0; i < 11; ++i)
        EXPECT_DOUBLE_EQ(still.letterProgress(i), 1);
    EXPECT_FALSE(still.animating());
}

TEST_F(BrandMotionTest, TheKeycapLandsPressesOnceAndSparklesAsItRises)
{
    ZindleKeycapHero hero(100, false);
    EXPECT_EQ(hero.sizeHint(), QSize(160, 140));
    hero.show();
    settle();
    EXPECT_TRUE(hero.landed());
    EXPECT_LT(hero.landAmount(), 0.2);
    advance(799);
    EXPECT_FALSE(hero.pressed());
    EXPECT_GT(hero.landAmount(), 0.95);
    advance(1);
    EXPECT_TRUE(hero.pressed());
    advance(199);
    EXPECT_EQ(hero.burst(), 0);
    advance(1); // 1.0 s after the landing began
    EXPECT_FALSE(hero.pressed());
    EXPECT_EQ(hero.burst(), 1);
    EXPECT_TRUE(hero.sparkles().start());
    EXPECT_NEAR(hero.pressAmount(), 1, 0.05);
    advance(10000);
    EXPECT_EQ(hero.burst(), 1);
    EXPECT_FALSE(hero.pressed());
    EXPECT_NEAR(hero.pressAmount(), 0, 1e-3);
    EXPECT_FALSE(hero.moving());
}

TEST_F(BrandMotionTest, ALoopingKeycapFinishesItsRoundWhenItLeavesTheScreen)
{
    ZindleKeycapHero hero(100, true);
    hero.show();
    // Each wait ends when the clock reaches it, so the clock moves from one to the next.
    for (int wait : {800, 200, 3200, 200})
        advance(wait);
    EXPECT_EQ(hero.burst(), 2);
    advance(3200);
    advance(100); // pressed, in the middle of the third round
    ASSERT_TRUE(hero.pressed());
    hero.hide();
    settle();
    EXPECT_FALSE(hero.pressed());
    EXPECT_EQ(hero.burst(), 3);
    advance(20000);
    EXPECT_EQ(hero.burst(), 3);
}

TEST_F(BrandMotionTest, UnderLessMotionTheKeycapIsSimplyThere)
{
    InterfaceEnvironment::current().set(false, true, false);
    ZindleKeycapHero hero(100, true);
    hero.show();
    settle();
    EXPECT_TRUE(hero.landed());
    EXPECT_DOUBLE_EQ(hero.landAmount(), 1);
    advance(10000);
    EXPECT_FALSE(hero.pressed());
    EXPECT_EQ(hero.burst(), 0);
    EXPECT_FALSE(hero.sparkles().start());
}

TEST_F(BrandMotionTest, TheRevealSweepsChangedTextInFromTheTop)
{
    QLabel label(QStringLiteral("First words"));
    auto* reveal = new MagicReveal(&label);
    label.setGraphicsEffect(reveal);
    reveal->setTrigger(label.text());
    EXPECT_DOUBLE_EQ(reveal->progress(), 1); // shown for the first time: not swept in

    reveal->setTrigger(QStringLiteral("Second words"));
    EXPECT_DOUBLE_EQ(reveal->progress(), 0);
    EXPECT_TRUE(reveal->animating());
    advance(425);
    EXPECT_GT(reveal->progress(), 0.5); // easing out: most of the way by half the time
    EXPECT_LT(reveal->progress(), 1);
    advance(425);
    EXPECT_DOUBLE_EQ(reveal->progress(), 1);
    reveal->setTrigger(QStringLiteral("Second words"));
    EXPECT_DOUBLE_EQ(reveal->progress(), 1);

    InterfaceEnvironment::current().set(false, true, false);
    reveal->setTrigger(QStringLiteral("Third words"));
    EXPECT_DOUBLE_EQ(reveal->progress(), 1);
}

// The logical area of a grab that holds ink.
QRectF inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                bounds |= QRect(x, y, 1, 1);
    const double scale = image.devicePixelRatio();
    return QRectF(bounds.x() / scale, bounds.y() / scale, bounds.width() / scale, bounds.height() / scale);
}

// A sheet's text in the middle of its reveal lies where the still text lies: at a device pixel ratio of 2 it was
// drawn twice its size, its lower part cut off by the label. Grabs show what the screen shows; run with
// QT_SCALE_FACTOR=2 to see the ratio that was wrong.
TEST_F(BrandMotionTest, TheRevealingTextKeepsItsPlaceAndSizeInItsSheet)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    sheet.setPalette(palette);
    sheet.resize(300, 120);
    auto* card = new QWidget(&sheet);
    card->setGeometry(30, 20, 260, 90);
    auto* label = new QLabel(QStringLiteral("Meet me at one"), card);
    label->setGeometry(20, 20, 220, 40);
    auto* reveal = new MagicReveal(label);
    label->setGraphicsEffect(reveal);
    reveal->setTrigger(label->text());
    sheet.show();
    settle();
    const QRectF still = inkBounds(sheet.grab().toImage());
    ASSERT_FALSE(still.isEmpty());

    reveal->setTrigger(QStringLiteral("again"));
    advance(600); // most of the way: the text shows, softened
    const QRectF moving = inkBounds(sheet.grab().toImage());
    ASSERT_FALSE(moving.isEmpty());
    // The blur spreads the ink by a few points, never to twice its width.
    EXPECT_LT(std::abs(moving.left() - still.left()), 5);
    EXPECT_LT(std::abs(moving.right() - still.right()), 5);
    EXPECT_LT(moving.bottom(), still.bottom() + 5);
}

TEST(MagicReveal, TheMaskHidesBelowItsSoftEdge)
{
    QImage content(40, 100, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::white);
    EXPECT_TRUE(blank(MagicReveal::masked(content, 0)));
    EXPECT_EQ(MagicReveal::masked(content, 1), content);
    EXPECT_DOUBLE_EQ(MagicReveal::blurRadius(0), 3);
    // Half way the column has moved up by 73: opaque down to 27, fading to clear at 73, clear below.
    EXPECT_DOUBLE_EQ(MagicReveal::maskShift(100, 0.5), 73);
    const QImage half = MagicReveal::masked(content, 0.5);
    EXPECT_GT(qAlpha(half.pixel(20, 10)), 240);
    EXPECT_GT(qAlpha(half.pixel(20, 50)), 60);
    EXPECT_LT(qAlpha(half.pixel(20, 50)), 200);
    EXPECT_EQ(qAlpha(half.pixel(20, 90)), 0);
}

TEST(BrandViews, TellAssistiveTechnologyWhatTheyAre)
{
    ZindleWordmark wordmark(22);
    HeyZindleTitle title(76, 0.2);
    SparkleBurst burst({});
    QAccessibleInterface* mark = QAccessible::queryAccessibleInterface(&wordmark);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->text(QAccessible::Name), QStringLiteral("Zindle"));
    EXPECT_EQ(mark->childCount(), 0);
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(&title);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Hey Zindle."));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&burst)->state().invisible);
    EXPECT_TRUE(burst.testAttribute(Qt::WA_TransparentForMouseEvents));

    // The sparkle follows the lettering at its upper right.
    EXPECT_GT(wordmark.sparkleRect().left(), 0.06 * 22 * 5);
    EXPECT_DOUBLE_EQ(wordmark.sparkleRect().width(), 0.36 * 22);
    EXPECT_GE(wordmark.sizeHint().width(), int(wordmark.sparkleRect().right()));
}

} // namespace
} // namespace zindle::testing
