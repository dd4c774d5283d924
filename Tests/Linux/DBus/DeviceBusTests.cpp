/*
 * Runs the D-Bus clients against fake services on a private bus, so the desktop's real players,
 * adapter and launcher stay out of it. Each test starts with the service missing or unhelpful,
 * then brings in a working fake and checks both the client's answer and what the fake received.
 */
#include "Commands/Device/DeviceAction.h"
#include "Doubles/FakeBusServices.h"
#include "Doubles/RunLoop.h"
#include "Linux/DBus/AccessibilityBusStatus.h"
#include "Linux/DBus/BluezPower.h"
#include "Linux/DBus/MprisPlayers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

TEST(MprisPlayers, sendsTheKeyToThePlayingPlayer)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    MprisPlayers players(bus.connect(u"commands-media"_s));
    EXPECT_FALSE(testing::runTask(players.send(DeviceMediaAction::playPause)));
    testing::FakeMediaPlayer first(bus, u"first"_s);
    testing::FakeMediaPlayer second(bus, u"second"_s);
    // Neither player has been set to playing yet, so the key goes to the first. Once the second
    // plays, it gets the keys instead.
    EXPECT_TRUE(testing::runTask(players.send(DeviceMediaAction::next)));
    EXPECT_EQ(first.received, (QStringList{u"Next"_s}));
    second.playbackStatus = u"Playing"_s;
    EXPECT_TRUE(testing::runTask(players.send(DeviceMediaAction::playPause)));
    EXPECT_TRUE(testing::runTask(players.send(DeviceMediaAction::previous)));
    EXPECT_EQ(second.received, (QStringList{u"PlayPause"_s, u"Previous"_s}));
}

TEST(BluezPower, switchesTheAdapterAndReadsItBack)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    BluezPower bluetooth(bus.connect(u"commands-bluetooth"_s));
    EXPECT_EQ(testing::runTask(bluetooth.setPowered(true)), BluetoothPower::Failure::noService);
    {
        // Lives only in this block, so that it is gone before the working adapter below is made.
        testing::FakeBluetoothAdapter none(bus, false);
        EXPECT_EQ(testing::runTask(bluetooth.setPowered(true)), BluetoothPower::Failure::noAdapter);
        EXPECT_EQ(testing::runTask(bluetooth.powered()), std::nullopt);
    }
    testing::FakeBluetoothAdapter adapter(bus);
    // From setPowered an empty result means success; from powered, as above, it means that the
    // state is unknown.
    EXPECT_EQ(testing::runTask(bluetooth.setPowered(true)), std::nullopt);
    EXPECT_TRUE(adapter.isPowered);
    EXPECT_EQ(testing::runTask(bluetooth.powered()), true);
    EXPECT_EQ(testing::runTask(bluetooth.setPowered(false)), std::nullopt);
    EXPECT_EQ(testing::runTask(bluetooth.powered()), false);
}

TEST(AccessibilityBusStatus, switchesTheBusOnReadsItBackAndFollowsOtherPrograms)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    {
        AccessibilityBusStatus none(QDBusConnection(u"not connected"_s));
        EXPECT_FALSE(none.isEnabled());
        EXPECT_FALSE(testing::runTask(none.enable()));
    }
    // Served before anyone asks, or the bus would start the desktop's own launcher.
    testing::FakeAccessibilityBusLauncher launcher(bus);
    // The launcher takes the request but does not act on it. enable() has to report the state it
    // reads back, so it gives false and no change is told.
    launcher.followsRequests = false;
    AccessibilityBusStatus status(bus.connect(u"a11y"_s));
    int changes = 0;
    QObject::connect(&status, &AccessibilityBus::changed, [&] { ++changes; });
    EXPECT_FALSE(status.isEnabled());
    EXPECT_FALSE(testing::runTask(status.enable()));
    EXPECT_EQ(changes, 0);

    launcher.followsRequests = true;
    EXPECT_TRUE(testing::runTask(status.enable()));
    EXPECT_TRUE(launcher.enabled);
    EXPECT_TRUE(status.isEnabled());
    launcher.setIsEnabled(false);
    // The news of another program's change comes over the bus, so the event loop has to run before
    // it shows.
    EXPECT_TRUE(testing::runUntil([&] { return !status.isEnabled(); }));
    // One change for switching on, one for the launcher switching off.
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace zindle
