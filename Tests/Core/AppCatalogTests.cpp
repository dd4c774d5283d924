/*
 * Checks how an application is sorted into kinds by its desktop file name, and how that name is
 * worked out from what the desktop reports about a window. Lookups match the whole name with its
 * case and suffix, and one app may be of several kinds.
 */
#include "Core/AppCatalog.h"

#include <gtest/gtest.h>

using namespace zindle;

TEST(AppCatalog, AppsAreKnownByTheirExactBundleIdentifier)
{
    EXPECT_TRUE(AppCatalog::is(u"org.gnome.Terminal.desktop", AppKind::terminal));
    EXPECT_TRUE(AppCatalog::is(u"firefox-esr.desktop", AppKind::browser));
    EXPECT_TRUE(AppCatalog::is(u"firefox-esr.desktop", AppKind::webHosted));
    EXPECT_TRUE(AppCatalog::is(u"thunderbird.desktop", AppKind::mail));
    EXPECT_TRUE(AppCatalog::is(u"slack.desktop", AppKind::workChat));
    // Work chat and chat are separate kinds; neither includes the other.
    EXPECT_FALSE(AppCatalog::is(u"slack.desktop", AppKind::chat));
    EXPECT_FALSE(AppCatalog::is(u"org.gnome.terminal.desktop", AppKind::terminal));
    EXPECT_FALSE(AppCatalog::is(u"org.gnome.Terminal", AppKind::terminal));
    EXPECT_FALSE(AppCatalog::is(u"", AppKind::terminal));
    EXPECT_FALSE(AppCatalog::is(u"org.gnome.Terminal.desktop", AppKind::browser));

    const std::vector<QString> terminals = AppCatalog::bundleIDs(AppKind::terminal);
    EXPECT_EQ(terminals.front(), QStringLiteral("org.gnome.Terminal.desktop"));
    for (const QString& id : terminals)
        EXPECT_TRUE(id.endsWith(QLatin1StringView(".desktop"))) << id.toStdString();
}

TEST(AppCatalog, ABundleIdentifierComesFromTheDesktopFileElseTheWindowClass)
{
    // The desktop file name wins over the window class, and gets the suffix only if it lacks it.
    EXPECT_EQ(AppCatalog::bundleIdentifier(u"firefox-esr", u"Firefox-esr"), QStringLiteral("firefox-esr.desktop"));
    EXPECT_EQ(
        AppCatalog::bundleIdentifier(u"org.gnome.Terminal.desktop", u""), QStringLiteral("org.gnome.Terminal.desktop"));
    // The window class is lower-cased before the suffix is added.
    EXPECT_EQ(AppCatalog::bundleIdentifier(u"", u"XTerm"), QStringLiteral("xterm.desktop"));
    EXPECT_EQ(AppCatalog::bundleIdentifier(u"", u""), QString());
}
