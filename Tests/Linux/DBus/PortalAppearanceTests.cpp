#include "Doubles/FakeBusServices.h"
#include "Doubles/RunLoop.h"
#include "Linux/DBus/PortalAppearance.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// The desktop's settings portal telling of a change, as it does when the user flips a switch.
void tellChange(QDBusConnection& portal, const QString& group, const QString& key, const QVariant& value)
{
    QDBusMessage changed = QDBusMessage::createSignal(
        u"/org/freedesktop/portal/desktop"_s, u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
    changed << group << key << QVariant::fromValue(QDBusVariant(value));
    ASSERT_TRUE(portal.send(changed));
}

// A portal that knows none of the settings at start (as one still starting, or an older one, answers) is still
// followed when it tells of changes later.
TEST(PortalAppearance, followsThePortalsChangesWhenItHadNothingToReadAtStart)
{
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Served before anyone asks, or the bus would start the desktop's own portal. It serves no object, so that
    // each read at start fails at once.
    QDBusConnection portal = bus.connect(u"portal"_s);
    ASSERT_TRUE(portal.registerService(u"org.freedesktop.portal.Desktop"_s));
    PortalAppearance appearance(bus.connect(u"zindle"_s));
    int changes = 0;
    QObject::connect(&appearance, &Appearance::changed, [&] { ++changes; });
    EXPECT_FALSE(appearance.reducesMotion());
    EXPECT_FALSE(appearance.reducesTransparency());

    tellChange(portal, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1u);
    tellChange(portal, u"org.gnome.desktop.interface"_s, u"enable-animations"_s, false);
    tellChange(portal, u"org.gnome.desktop.a11y.interface"_s, u"high-contrast"_s, true);
    ASSERT_TRUE(testing::runUntil([&] { return changes == 3; })) << changes << " changes heard";
    EXPECT_TRUE(appearance.prefersDark());
    EXPECT_TRUE(appearance.reducesMotion());
    EXPECT_TRUE(appearance.reducesTransparency());

    tellChange(portal, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 2u);
    ASSERT_TRUE(testing::runUntil([&] { return changes == 4; }));
    EXPECT_FALSE(appearance.prefersDark());
}

} // namespace
} // namespace zindle
