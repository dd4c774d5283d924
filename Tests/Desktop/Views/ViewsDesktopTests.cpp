// The real program on the headless desktop, driven through its accessibility tree as assistive technology would:
// finish the set-up sheet, add a dictionary word, a project and a transform, quit, start again and find them.

#include "Linux/AtSpi/AtSpiAccessibility.h"

#include "Desktop/ZindleProgram.h"
#include "Doubles/RunLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

TEST(MainWindowOnTheDesktop, FinishSetUpAddAWordAProjectAndATransformAndFindThemAfterARestart)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    {
        ZindleProgram zindle(accessibility);
        // Each step is pressed on only once the sheet shows it.
        ASSERT_NE(zindle.element(QStringLiteral("Hey Zindle.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        ASSERT_NE(zindle.element(QStringLiteral("Two things to allow.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        ASSERT_NE(zindle.element(QStringLiteral("Where should your words be made?")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("On this computer")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        // The local route offers its models' download, which can wait; until then the sheet and Home say that
        // nothing dictates yet.
        ASSERT_NE(zindle.element(QStringLiteral("Bring the models home.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
        ASSERT_NE(zindle.element(QStringLiteral("Almost ready.")), nullptr);
        ASSERT_TRUE(zindle.press(QStringLiteral("Finish")));
        ASSERT_NE(zindle.element(QStringLiteral("Download the local models to start dictating.")), nullptr);

        ASSERT_TRUE(zindle.press(QStringLiteral("Personalise")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Add word")));
        ElementRef word = zindle.element(QStringLiteral("Correct word or expanded phrase"));
        ASSERT_NE(word, nullptr);
        // The sheet puts the focus in the word field; the keyboard types into it.
        ASSERT_TRUE(typeKeys(QStringLiteral("Kelvatra")));
        ASSERT_TRUE(runUntil([&] { return runTask(word->value(), 10s) == QStringLiteral("Kelvatra"); }, 20s));
        ASSERT_TRUE(zindle.press(QStringLiteral("Save")));
        ASSERT_NE(zindle.element(QStringLiteral("Kelvatra")), nullptr);

        ASSERT_TRUE(zindle.press(QStringLiteral("Library")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Projects")));
        ASSERT_TRUE(zindle.press(QStringLiteral("New project")));
        ElementRef name = zindle.element(QStringLiteral("Project name"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(typeKeys(QStringLiteral("Garden plans")));
        ASSERT_TRUE(runUntil([&] { return runTask(name->value(), 10s) == QStringLiteral("Garden plans"); }, 20s));
        ASSERT_TRUE(zindle.press(QStringLiteral("Start project")));
        ASSERT_NE(zindle.element(QStringLiteral("Garden plans")), nullptr);

        ASSERT_TRUE(zindle.press(QStringLiteral("Personalise")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Transforms")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Create transform")));
        ElementRef transformName = zindle.element(QStringLiteral("Name"));
        ElementRef instructions = zindle.element(QStringLiteral("Transform instructions"));
        ASSERT_NE(transformName, nullptr);
        ASSERT_NE(instructions, nullptr);
        const QString pirate = QStringLiteral("Rewrite the text as a pirate would say it.");
        ASSERT_TRUE(zindle.focus(QStringLiteral("Name")));
        ASSERT_TRUE(typeKeys(QStringLiteral("Pirate voice")));
        ASSERT_TRUE(
            runUntil([&] { return runTask(transformName->value(), 10s) == QStringLiteral("Pirate voice"); }, 20s));
        ASSERT_TRUE(zindle.focus(QStringLiteral("Transform instructions")));
        ASSERT_TRUE(typeKeys(pirate));
        ASSERT_TRUE(runUntil([&] { return runTask(instructions->value(), 10s) == pirate; }, 20s));
        ASSERT_TRUE(zindle.press(QStringLiteral("Save")));
        ASSERT_NE(zindle.element(QStringLiteral("Edit Pirate voice")), nullptr);
        zindle.quit();
    }
    ZindleProgram again(accessibility);
    ASSERT_TRUE(again.press(QStringLiteral("Personalise")));
    EXPECT_NE(again.element(QStringLiteral("Kelvatra")), nullptr);
    ASSERT_TRUE(again.press(QStringLiteral("Library")));
    ASSERT_TRUE(again.press(QStringLiteral("Projects")));
    EXPECT_NE(again.element(QStringLiteral("Garden plans")), nullptr);
    ASSERT_TRUE(again.press(QStringLiteral("Personalise")));
    ASSERT_TRUE(again.press(QStringLiteral("Transforms")));
    EXPECT_NE(again.element(QStringLiteral("Edit Pirate voice")), nullptr);
    // Set-up was finished: no sheet comes back.
    EXPECT_EQ(again.now(QStringLiteral("Continue")), nullptr);
}

} // namespace
} // namespace zindle::testing
