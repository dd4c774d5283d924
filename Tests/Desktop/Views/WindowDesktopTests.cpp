// The main window of the real program on the headless desktop: what it says of damaged settings or of settings it
// cannot save and where its message shows, that a switch toggled by assistive technology changes its setting, and
// that a build without a backend or an update feed offers no control that cannot work.

#include "Linux/AtSpi/AtSpiAccessibility.h"
#include "Linux/AtSpi/AtSpiBus.h"
#include "Linux/AtSpi/AtSpiElement.h"
#include "Storage/AppPaths.h"

#include "Desktop/ZindleProgram.h"
#include "Doubles/RunLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace std::chrono_literals;

namespace zindle::testing {
namespace {

// Where the element lies on the screen, asked over the accessibility bus as a screen reader asks.
std::optional<QRect> extentsOnScreen(const ElementRef& element)
{
    const auto* atspi = dynamic_cast<const AtSpiElement*>(element.get());
    if (!atspi)
        return std::nullopt;
    const QDBusReply<QString> address =
        QDBusInterface(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"))
            .call(QStringLiteral("GetAddress"));
    if (!address.isValid())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("window-test-extents"));
    QDBusMessage call = QDBusMessage::createMethodCall(busNameOf(atspi->accessible()), pathOf(atspi->accessible()),
        QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
    call << quint32(0); // screen coordinates
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

// The extents of the window that holds the element: the outermost of its ancestors that has any.
std::optional<QRect> windowExtents(ElementRef element)
{
    std::optional<QRect> outermost;
    for (ElementRef up = runTask(element->parent(), 10s); up; up = runTask(up->parent(), 10s)) {
        const std::optional<QRect> extents = extentsOnScreen(up);
        if (!extents || extents->isEmpty())
            break;
        outermost = extents;
    }
    return outermost;
}

QString settingsPath()
{
    return AppPaths::settingsFolder() + QStringLiteral("/settings.json");
}

void writeSettings(const QByteArray& content)
{
    QDir().mkpath(AppPaths::settingsFolder());
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QJsonObject storedSettings()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The Natural cleanup switch of the Processing page, opened from Settings. The label beside it has its name too: the
// switch is the element of that name that offers the toggle action.
ElementRef cleanupSwitch(ZindleProgram& zindle)
{
    const QString name = QStringLiteral("Natural cleanup");
    if (!zindle.press(QStringLiteral("Settings")) || !zindle.press(QStringLiteral("Processing")))
        return nullptr;
    const ElementRef named = zindle.element(name);
    const ElementRef row = named ? runTask(named->parent(), 10s) : nullptr;
    if (!row)
        return nullptr;
    for (const ElementRef& child : runTask(row->children(), 10s)) {
        const std::vector<QString> actions = runTask(child->actions(), 10s);
        if (runTask(child->name(), 10s) == name &&
            std::ranges::find(actions, QStringLiteral("Toggle")) != actions.end())
            return child;
    }
    return nullptr;
}

// Makes the folder refuse new files, to its owner too: its mode stops an ordinary user, and root only the immutable
// attribute. Whether it took.
bool setFolderReadOnly(const QString& path, bool readOnly)
{
    QFile::setPermissions(path,
        QFileDevice::ReadOwner | QFileDevice::ExeOwner |
            (readOnly ? QFileDevice::Permissions() : QFileDevice::WriteOwner));
    if (::geteuid() == 0 &&
        QProcess::execute(QStringLiteral("chattr"), {readOnly ? QStringLiteral("+i") : QStringLiteral("-i"), path}) !=
            0)
        return false;
    QFile probe(path + QStringLiteral("/.probe"));
    const bool written = probe.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    probe.remove();
    return written != readOnly;
}

void finishSetUp(ZindleProgram& zindle)
{
    ASSERT_NE(zindle.element(QStringLiteral("Hey Zindle.")), nullptr);
    ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
    ASSERT_NE(zindle.element(QStringLiteral("Two things to allow.")), nullptr);
    ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
    ASSERT_TRUE(zindle.press(QStringLiteral("On this computer")));
    ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
    ASSERT_NE(zindle.element(QStringLiteral("Bring the models home.")), nullptr);
    ASSERT_TRUE(zindle.press(QStringLiteral("Continue")));
    // Without the models the sheet does not promise dictation.
    ASSERT_TRUE(zindle.press(QStringLiteral("Finish")));
}

TEST(MainWindowOnTheDesktop, DamagedSettingsAreToldOnceAndTheMessageStaysInSightOnALongPage)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    writeSettings("{\"mode\": \"local\", ");
    {
        ZindleProgram zindle(accessibility);
        const ElementRef message = zindle.element(QStringLiteral("Message"));
        ASSERT_NE(message, nullptr);
        const QString said = runTask(message->description(), 10s).value_or(QString());
        EXPECT_TRUE(said.startsWith(QStringLiteral("Zindle could not read its settings"))) << said.toStdString();
        const QStringList aside =
            QDir(AppPaths::settingsFolder()).entryList({QStringLiteral("settings.json.unreadable-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(said.contains(AppPaths::settingsFolder() + u'/' + aside.front())) << said.toStdString();
        finishSetUp(zindle);

        // The Models page is taller than the window: the message is still within it.
        ASSERT_TRUE(zindle.press(QStringLiteral("Settings")));
        ASSERT_TRUE(zindle.press(QStringLiteral("Models")));
        ASSERT_NE(zindle.element(QStringLiteral("Your voice. Your choice.")), nullptr);
        const ElementRef shown = zindle.element(QStringLiteral("Message"));
        ASSERT_NE(shown, nullptr);
        const std::optional<QRect> banner = extentsOnScreen(shown);
        const std::optional<QRect> window = windowExtents(shown);
        ASSERT_TRUE(banner && window);
        EXPECT_TRUE(window->contains(*banner)) << "message at " << banner->y() << " to " << banner->bottom()
                                               << ", window " << window->y() << " to " << window->bottom();
        zindle.quit();
    }
    // Said once: the next start reads the settings it wrote.
    ZindleProgram again(accessibility);
    ASSERT_NE(again.element(QStringLiteral("Home")), nullptr);
    ASSERT_TRUE(again.press(QStringLiteral("Settings")));
    ASSERT_NE(again.element(QStringLiteral("General")), nullptr);
    EXPECT_EQ(again.now(QStringLiteral("Message")), nullptr);
    EXPECT_EQ(again.now(QStringLiteral("Hey Zindle.")), nullptr);
    again.quit();
    QFile::remove(settingsPath());
}

// A screen reader's Toggle is a change of the setting, as a click is: the file holds it.
TEST(MainWindowOnTheDesktop, ASwitchToggledByAssistiveTechnologyChangesItsSetting)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    writeSettings("{\"onboarding.completed.v1\": true, \"mode\": \"local\", \"cleanup\": false}");
    ZindleProgram zindle(accessibility);
    const ElementRef cleanup = cleanupSwitch(zindle);
    ASSERT_NE(cleanup, nullptr);
    ASSERT_TRUE(runTask(cleanup->doAction(QStringLiteral("Toggle")), 10s));
    EXPECT_TRUE(runUntil([] { return storedSettings().value(u"cleanup") == true; }, 20s))
        << QJsonDocument(storedSettings()).toJson().toStdString();
    EXPECT_TRUE(runTask(cleanup->states(), 10s).value_or(AccessibleStates()).testFlag(AccessibleState::checked));
    zindle.quit();
    QFile::remove(settingsPath());
}

// With the settings folder read-only a change holds for the run, and the window says once that it is not saved, and
// where.
TEST(MainWindowOnTheDesktop, ASettingThatCannotBeSavedIsToldInTheWindowWithThePath)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    writeSettings("{\"onboarding.completed.v1\": true, \"mode\": \"local\", \"cleanup\": false}");
    const QString folder = AppPaths::settingsFolder();
    const auto writable = qScopeGuard([&] {
        setFolderReadOnly(folder, false);
        QFile::remove(settingsPath());
    });
    ASSERT_TRUE(setFolderReadOnly(folder, true)) << "the settings folder still takes new files";
    ZindleProgram zindle(accessibility);
    const ElementRef cleanup = cleanupSwitch(zindle);
    EXPECT_EQ(zindle.now(QStringLiteral("Message")), nullptr);
    ASSERT_NE(cleanup, nullptr);
    ASSERT_TRUE(runTask(cleanup->doAction(QStringLiteral("Press")), 10s));

    const ElementRef message = zindle.element(QStringLiteral("Message"));
    ASSERT_NE(message, nullptr);
    const QString said = runTask(message->description(), 10s).value_or(QString());
    EXPECT_EQ(said,
        QStringLiteral("Zindle could not save its settings to %1. Changes to settings last until Zindle quits.")
            .arg(settingsPath()));
    EXPECT_TRUE(runTask(cleanup->states(), 10s).value_or(AccessibleStates()).testFlag(AccessibleState::checked))
        << "the change holds for the run";
    EXPECT_EQ(storedSettings().value(u"cleanup"), false);
    zindle.quit();
}

TEST(MainWindowOnTheDesktop, ABuildWithoutBackendOrFeedOffersNothingThatCannotWork)
{
    AtSpiAccessibility accessibility;
    ASSERT_TRUE(accessibility.isAvailable());
    // Set up already, in the cloud route, with no key in the keyring.
    writeSettings("{\"onboarding.completed.v1\": true, \"mode\": \"api\"}");
    ZindleProgram zindle(accessibility);

    ASSERT_TRUE(zindle.press(QStringLiteral("Settings")));
    // The card says why there are no updates, and offers no check that could only say it again.
    ASSERT_NE(zindle.element(QStringLiteral("Updates aren't set up for this build yet")), nullptr);
    EXPECT_EQ(zindle.now(QStringLiteral("Check for Updates\u2026")), nullptr);

    ASSERT_TRUE(zindle.press(QStringLiteral("Account")));
    ASSERT_NE(zindle.element(QStringLiteral("This build has no cloud account. Dictate on this computer, or in the "
                                            "cloud with your own provider key in Models.")),
        nullptr);
    EXPECT_EQ(zindle.now(QStringLiteral("Zindle Cloud, signed in by e-mail.")), nullptr);

    // Nothing is saved, so nothing waits to be unlocked.
    ASSERT_TRUE(zindle.press(QStringLiteral("Models")));
    ASSERT_NE(zindle.element(QStringLiteral("Check connection and speed")), nullptr);
    EXPECT_EQ(zindle.now(QStringLiteral("Unlock saved key")), nullptr);
    EXPECT_EQ(zindle.now(QStringLiteral("Unlock saved API key")), nullptr);
    zindle.quit();
    QFile::remove(settingsPath());
}

} // namespace
} // namespace zindle::testing
