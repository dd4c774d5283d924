/*
 * Checks how the kit looks: colours for each appearance, font faces, symbols, the images of the
 * mark, the background grain and the buttons. Most tests compare computed values or single pixels
 * with fixed expectations, so a deliberate change of design has to change the numbers here too.
 * Colours and buttons depend on the shared InterfaceEnvironment, which the tests set before
 * reading a current colour and leave light.
 */
#include "Kit/BrandButton.h"
#include "Kit/BrandMark.h"
#include "Kit/BrandTheme.h"
#include "Kit/BrandTypography.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace zindle {
namespace {

TEST(BrandTheme, ResolvesEachColourForTheAppearance)
{
    EXPECT_EQ(BrandTheme::accent.resolved(false), QColor(0x5E, 0x9E, 0x45));
    EXPECT_EQ(BrandTheme::accent.resolved(true), QColor(0x7C, 0xC2, 0x5B));
    EXPECT_EQ(BrandTheme::muted.resolved(false), BrandTheme::faint.resolved(true));
    // The light value comes first, the dark one second. The top byte is dropped: 0xAB123456 gives
    // the opaque colour 0x12, 0x34, 0x56.
    constexpr BrandColor high = BrandTheme::adaptive(0xAB123456, 0xFF000000);
    EXPECT_EQ(high.resolved(false), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(high.resolved(true), QColor(0, 0, 0));

    // The same colour object gives another value after the switch, so current() has to be asked
    // again whenever the appearance changes.
    InterfaceEnvironment::current().set(true, false, false);
    EXPECT_EQ(BrandTheme::graphite.current(), QColor(0xF4, 0xF4, 0xF5));
    InterfaceEnvironment::current().set(false, false, false);
    EXPECT_EQ(BrandTheme::graphite.current(), QColor(0x18, 0x18, 0x1B));
}

TEST(BrandTypography, PicksTheFaceByWeightAloneAtAFixedPixelSize)
{
    struct Case
    {
        QFont::Weight weight;
        const char* face;
    };
    // Bold and anything heavier share one face, and what is lighter than Medium falls back to
    // Regular: Black gives Geist-Bold, Thin gives Geist-Regular.
    for (const Case& c : {Case{QFont::ExtraBold, "Geist-Bold"}, Case{QFont::Black, "Geist-Bold"},
             Case{QFont::Bold, "Geist-Bold"}, Case{QFont::DemiBold, "Geist-SemiBold"},
             Case{QFont::Medium, "Geist-Medium"}, Case{QFont::Light, "Geist-Regular"},
             Case{QFont::Thin, "Geist-Regular"}, Case{QFont::Normal, "Geist-Regular"}})
        EXPECT_EQ(BrandTypography::faceName(c.weight), QLatin1String(c.face)) << c.face;

    const QFont serif = BrandTypography::font(25, QFont::Medium, BrandTypography::Design::serif);
    // The design makes no difference to the font: serif and rounded compare equal.
    EXPECT_EQ(serif, BrandTypography::font(25, QFont::Medium, BrandTypography::Design::rounded));
    EXPECT_EQ(serif.pixelSize(), 25);
    EXPECT_EQ(BrandTypography::headline().pixelSize(), 13);
    EXPECT_EQ(BrandTypography::headline().weight(), QFont::DemiBold);
}

TEST(BrandTypography, RegistersTheCompiledInFaces)
{
    BrandTypography::registerFaces();
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Geist")));
    // QFontInfo tells which family was really matched, while the QFont itself would just repeat
    // the one asked for.
    EXPECT_EQ(QFontInfo(BrandTypography::font(14, QFont::DemiBold)).family(), QStringLiteral("Geist"));
}

TEST(SymbolIcon, DrawsEveryKnownSymbolAndNothingForAnUnknownOne)
{
    for (const char* name : {"mic.fill", "stop.fill", "clipboard", "tray.full", "doc.on.doc", "xmark", "command",
             "laptopcomputer", "cloud", "checkmark.circle.fill", "circle.dashed", "square.and.pencil"}) {
        const QPixmap pixmap = symbolPixmap(QLatin1String(name), 16, Qt::red);
        ASSERT_FALSE(pixmap.isNull()) << name;
        const QImage image = pixmap.toImage();
        // One strongly red, nearly opaque pixel is enough, and the search stops there. The limits
        // pass over the blended pixels at a shape's edges.
        bool tinted = false;
        for (int y = 0; y < image.height() && !tinted; ++y)
            for (int x = 0; x < image.width() && !tinted; ++x)
                tinted =
                    qAlpha(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 40;
        EXPECT_TRUE(tinted) << name;
    }
    EXPECT_TRUE(symbolPixmap(QStringLiteral("no.such.symbol"), 16, Qt::red).isNull());
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol"), 16, Qt::red).isNull());
}

TEST(BrandMark, MakesTheImagesOfTheMark)
{
    // A size of zero or less gives a null image.
    EXPECT_TRUE(BrandMark::bitmap(0, true).isNull());
    EXPECT_TRUE(BrandMark::bitmap(-3, false).isNull());

    const QImage plain = BrandMark::bitmap(256, false);
    ASSERT_EQ(plain.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(plain.pixel(2, 2)), 0); // no tile behind the mark
    // Measured in device independent units, so the expected 128 holds at any pixel ratio.
    EXPECT_EQ(BrandMark::emblem().deviceIndependentSize(), QSizeF(128, 128));

    const QImage tiled = BrandMark::bitmap(1024, true);
    // Inside the tile's inset (66.56 px) the corner stays clear; the tile's middle left is dark and opaque.
    EXPECT_LT(qAlpha(tiled.pixel(30, 30)), 40);
    EXPECT_EQ(qAlpha(tiled.pixel(120, 512)), 255);
    EXPECT_LT(qGray(tiled.pixel(120, 512)), 70);

    // The keycap's green at its left stroke (design x 2 at unit 28.672, around pixel 512 - 9 × 28.672).
    const QColor stroke = QColor::fromRgba(tiled.pixel(int(512 - 9 * 28.672), 512));
    EXPECT_GT(stroke.green(), stroke.red());

    EXPECT_FALSE(BrandMark::menuIcon(true).isNull());
    EXPECT_EQ(BrandMark::menuIcon(false).availableSizes().value(0, QSize(36, 36)).width() >= 18, true);
}

TEST(VimboBackground, GrainStepsTheGeneratorBeforeEveryPixel)
{
    const QImage& grain = VimboBackground::grain();
    ASSERT_EQ(grain.size(), QSize(128, 128));
    // Exact greys hold only while the generator's start value and the order of stepping and
    // drawing stay as they are; one step more or less would shift the whole pattern.
    EXPECT_EQ(grain.pixelColor(0, 0), QColor(197, 197, 197, 255));
    EXPECT_EQ(grain.pixelColor(1, 0), QColor(33, 33, 33, 255));
    // The same address twice: the grain is kept and shared, not built for each call.
    EXPECT_EQ(&grain, &VimboBackground::grain());
}

TEST(BrandButton, LooksFollowStyleSizeHoverAndEnabling)
{
    // The colours compared below are those of the current appearance, so it is fixed first.
    InterfaceEnvironment::current().set(false, false, false);
    BrandButton primary(QStringLiteral("Start"), BrandButton::Style::primary);
    primary.setControlSize(ControlSize::mini);
    EXPECT_EQ(primary.look().font.pixelSize(), 11);
    EXPECT_EQ(primary.look().font.weight(), QFont::DemiBold);
    EXPECT_EQ(primary.look().verticalPadding, 4);
    primary.setControlSize(ControlSize::large);
    EXPECT_EQ(primary.look().font.pixelSize(), 13);
    EXPECT_EQ(primary.look().verticalPadding, 11);
    EXPECT_EQ(primary.look().horizontalPadding, 18);

    BrandButton secondary(QStringLiteral("Copy"), BrandButton::Style::secondary);
    secondary.setEnabled(false);
    // Sent straight to the button, so no real pointer is needed. The disabled button still notes
    // the hover, but its look keeps the plain hairline border.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&secondary, &enter);
    ASSERT_TRUE(secondary.hovered());
    const BrandButton::Look disabled = secondary.look();
    // The tolerance leaves room for alpha rounded to 8 bits, such as 217 / 255 = 0.851.
    EXPECT_NEAR(disabled.fill.alphaF(), 0.85, 0.005);
    EXPECT_EQ(disabled.border, BrandTheme::hairline.current());
    EXPECT_DOUBLE_EQ(disabled.shadowOpacity, 0.04);
    EXPECT_DOUBLE_EQ(disabled.shadowRadius, 6);
    EXPECT_DOUBLE_EQ(disabled.opacity, 0.42);

    // No second enter event is sent: the hover noted while disabled now brings out the stronger
    // border.
    secondary.setEnabled(true);
    EXPECT_EQ(secondary.look().border, BrandTheme::borderStrong.current());
    secondary.setTint(BrandTheme::accent.current());
    EXPECT_EQ(secondary.look().text, BrandTheme::accent.current());
}

} // namespace
} // namespace zindle
