/*
 * Finds the running apps and the one in front through the accessibility bus (AT-SPI). create()
 * asks the session bus for that bus's address, and the constructor subscribes to window
 * activations, each of which records its sender in lastFront_ and emits frontmostChanged().
 * frontmost() takes that record only as a first guess: it asks the app for an active window and
 * scans the other apps if there is none. Apps are handled by their bus names, which appOf() turns
 * into a process and a name and keeps in known_.
 */
#include "Linux/Wayland/AtSpiRunningApps.h"

#include "Core/AppCatalog.h"
#include "Linux/Xdg/DesktopEntries.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QGuiApplication>

namespace zindle {
namespace {

// The limit for one call, not for a whole query: ten apps that do not answer can hold up a scan
// for 1.5 seconds.
constexpr int callTimeoutMs = 150;
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// States arrive as bits in 32-bit words. This is state number 1, so bit 1 of the first word, the
// mask 2.
constexpr quint32 activeState = 1u << 1; // ATSPI_STATE_ACTIVE
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString windowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
// The registry's spelling of the event; on the bus the same event is the signal Activate of the
// interface above.
const QString activation = QStringLiteral("window:activate");

// Blocks the calling thread without running its event loop. A timeout or error comes back as a
// message of another type, so callers check for ReplyMessage before they read arguments.
QDBusMessage ask(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
    const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, callTimeoutMs);
}

// An element's children as (bus name, object path) pairs.
std::vector<std::pair<QString, QString>> childrenOf(
    const QDBusConnection& bus, const QString& service, const QString& path)
{
    std::vector<std::pair<QString, QString>> children;
    const QDBusMessage reply = ask(bus, service, path, accessibleInterface, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    // The reply is an array of structures, which Qt hands over undecoded, so it is read field by
    // field in the order of the signature.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString name;
        QDBusObjectPath child;
        list.beginStructure();
        list >> name >> child;
        list.endStructure();
        children.emplace_back(name, child.path());
    }
    list.endArray();
    return children;
}

// The kernel keeps at most 15 characters of the name: "long-program-name" reads as
// "long-program-na". The file ends with a newline, hence the trim. Empty if the process is gone.
QString programName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

// Returns null when there is no accessibility bus to ask or it cannot be reached, so callers must
// check.
std::unique_ptr<AtSpiRunningApps> AtSpiRunningApps::create()
{
    const QDBusMessage address = ask(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return nullptr;
    QDBusConnection bus = QDBusConnection::connectToBus(
        address.arguments().constFirst().toString(), QStringLiteral("zindle-running-apps"));
    if (!bus.isConnected())
        return nullptr;
    return std::unique_ptr<AtSpiRunningApps>(new AtSpiRunningApps(std::move(bus)));
}

// Apps send an event only while the registry lists a listener for it, for every app (an empty bus name).
AtSpiRunningApps::AtSpiRunningApps(QDBusConnection bus) : bus_(std::move(bus))
{
    // The empty service and path match every sender and object. Subscribing comes before the
    // registration below, so that no event it brings is missed.
    bus_.connect(
        QString(), QString(), windowEvents, QStringLiteral("Activate"), this, SLOT(windowActivated(QDBusMessage)));
    QDBusMessage listen =
        QDBusMessage::createMethodCall(registryService, registryPath, registryService, QStringLiteral("RegisterEvent"));
    listen.setArguments({activation, QStringList(), QString()});
    // Sent without waiting for an answer, so construction does not block on the registry.
    bus_.send(listen);
}

AtSpiRunningApps::~AtSpiRunningApps()
{
    // The arguments must equal those of connect() for the subscription to be found.
    bus_.disconnect(
        QString(), QString(), windowEvents, QStringLiteral("Activate"), this, SLOT(windowActivated(QDBusMessage)));
    QDBusMessage stop = QDBusMessage::createMethodCall(
        registryService, registryPath, registryService, QStringLiteral("DeregisterEvent"));
    stop.setArguments({activation});
    bus_.send(stop);
}

void AtSpiRunningApps::windowActivated(const QDBusMessage& event)
{
    // The sender's bus name, the same form that applications() returns, so the two can be
    // compared. The window itself is not checked until frontmost() asks.
    lastFront_ = event.service();
    Q_EMIT frontmostChanged();
}

std::vector<QString> AtSpiRunningApps::applications() const
{
    std::vector<QString> names;
    // The children of the registry's root are the apps; only their bus names matter here.
    for (const auto& [name, path] : childrenOf(bus_, registryService, rootPath))
        names.push_back(name);
    return names;
}

bool AtSpiRunningApps::hasActiveWindow(const QString& application) const
{
    // Our own tree is served by this thread, which cannot answer while it waits: Qt knows.
    if (const std::optional<RunningApp> app = appOf(application); app && app->pid == ownPid())
        return QGuiApplication::focusWindow() != nullptr;
    // The children of an app's root are its top-level windows.
    for (const auto& [name, window] : childrenOf(bus_, application, rootPath)) {
        const QDBusMessage reply = ask(bus_, name, window, accessibleInterface, QStringLiteral("GetState"));
        // A window may close between the two calls; it is skipped and the others still count.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        QList<quint32> states;
        reply.arguments().constFirst().value<QDBusArgument>() >> states;
        if (!states.isEmpty() && (states.constFirst() & activeState))
            return true;
    }
    return false;
}

// The bus does not reuse the unique name of a connection, so a kept answer stays right. Failures
// are not kept, and the next call asks again.
std::optional<RunningApp> AtSpiRunningApps::appOf(const QString& application) const
{
    if (auto found = known_.constFind(application); found != known_.cend())
        return *found;
    // The question goes to the bus itself, so it is answered even when the app hangs.
    const QDBusMessage reply =
        ask(bus_, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {application});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    RunningApp app;
    app.pid = reply.arguments().constFirst().toLongLong();
    const QString program = programName(app.pid);
    const std::optional<DesktopEntry> entry = DesktopEntries::forWindowClass(program);
    // Without a desktop entry, or with one that has no name, the program's own name is shown.
    app.name = entry && !entry->name.isEmpty() ? entry->name : program;
    app.bundleID = AppCatalog::bundleIdentifier(entry ? QStringView(entry->id) : QStringView(), program);
    return *known_.insert(application, app);
}

std::optional<RunningApp> AtSpiRunningApps::frontmost() const
{
    if (!lastFront_.isEmpty() && hasActiveWindow(lastFront_))
        return appOf(lastFront_);
    for (const QString& application : applications()) {
        // The last known app has just been asked, so the scan leaves it out and saves its calls.
        if (application != lastFront_ && hasActiveWindow(application)) {
            lastFront_ = application;
            return appOf(application);
        }
    }
    // With no guess left, the next call goes straight to the scan unless an activation comes
    // first.
    lastFront_.clear();
    return std::nullopt;
}

std::vector<RunningApp> AtSpiRunningApps::running() const
{
    std::vector<RunningApp> apps;
    for (const QString& application : applications()) {
        // An app whose process can't be found, such as one that has just quit, is left out.
        if (std::optional<RunningApp> app = appOf(application))
            apps.push_back(*app);
    }
    return apps;
}

qint64 AtSpiRunningApps::ownPid() const
{
    return QCoreApplication::applicationPid();
}

bool AtSpiRunningApps::activate(const RunningApp&)
{
    // Brings no window forward, whichever app is passed.
    return false;
}

} // namespace zindle
