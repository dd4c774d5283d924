/*
 * Exercises the device commands against the desktop's own sound server, screen, clipboard and
 * keyboard input. Changes arrive asynchronously, so the tests poll with runUntil wherever a result
 * comes back through a server or the event loop.
 */
#include "Commands/Device/DeviceActionExecutor.h"
#include "Commands/Device/ScreenGrab.h"
#include "Doubles/RunLoop.h"
#include "Linux/Pulse/PulseConnection.h"
#include "Linux/Pulse/PulseSoundOutput.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWidget>

// After Qt's headers, which the macros of the Xlib header it brings would break.
#include "Linux/X11/X11KeyTyping.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::runTask;
using testing::runUntil;

TEST(DeviceDesktop, setsTheVolumeAndMuteOfTheRealOutput)
{
    auto connection = PulseConnection::open();
    ASSERT_TRUE(connection && connection->isConnected()) << "no sound server";
    PulseSoundOutput sound(connection);
    // The volume has no value until the server has reported its output.
    ASSERT_TRUE(runUntil([&] { return sound.volume().has_value(); }));
    // Muted first, so that the unmuting checked below can only come from setting the volume.
    sound.setMuted(true);
    SystemVolume::set(sound, 40);
    // 40 percent reads back as 0.4; anything from 0.38 to 0.42 passes.
    EXPECT_NEAR(*sound.volume(), 0.4f, 0.02f);
    ASSERT_TRUE(runUntil([&] { return sound.isMuted() == false; })) << "setting a volume unmutes";
    SystemVolume::mute(sound, true);
    EXPECT_EQ(sound.isMuted(), true);
    SystemVolume::mute(sound, false);
    EXPECT_EQ(sound.isMuted(), false);
}

TEST(DeviceDesktop, putsAScreenshotOnTheClipboard)
{
    QtScreenGrab screen;
    ASSERT_EQ(screen.copyPrimaryScreenToClipboard(), ScreenGrab::Outcome::copied);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The PNG signature opens with byte 0x89 and "PNG"; the escape ends at 89 because P is no hex
    // digit.
    EXPECT_TRUE(data->data(u"image/png"_s).startsWith("\x89PNG"));
}

TEST(DeviceDesktop, typesTextAndKeysIntoTheFocusedField)
{
    auto keys = X11KeyTyping::create();
    ASSERT_TRUE(keys) << "no XTest";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    window.activateWindow();
    first->setFocus();
    // XTest keys go to whichever window has the focus, so typing any earlier could land elsewhere.
    ASSERT_TRUE(runUntil([&] { return first->hasFocus() && window.isActiveWindow(); }));
    // The é and the snowman test characters that a plain US layout has no key for.
    EXPECT_TRUE(runTask(keys->typeText(u"Héllo, ☃ World"_s)));
    // typeText can finish before Qt has handled the key events.
    ASSERT_TRUE(runUntil([&] { return first->text() == u"Héllo, ☃ World"_s; })) << first->text().toStdString();
    EXPECT_TRUE(runTask(keys->sendChord(AppCommandKeyChord::tab)));
    EXPECT_TRUE(runUntil([&] { return second->hasFocus(); }));
    EXPECT_TRUE(runTask(keys->sendChord(AppCommandKeyChord::shiftTab)));
    EXPECT_TRUE(runUntil([&] { return first->hasFocus(); }));
}

} // namespace
} // namespace zindle
