#include "Linux/Wayland/PortalShortcutTap.h"

#include "Linux/Wayland/PortalRequest.h"
#include "Linux/Xdg/DesktopEntries.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QStringList>

using namespace std::chrono_literals;

namespace zindle {
namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
// The component's name on desktops that name it by the session token: the same at every start.
const QString sessionToken = QStringLiteral("zindle");
// KDE Plasma's shortcut service, and its component named by the session token.
const QString globalAccelService = QStringLiteral("org.kde.kglobalaccel");
const QString globalAccelComponent = QStringLiteral("/component/") + sessionToken;
constexpr int versionTimeoutMs = 2000;
// GNOME's portal reads the desktop entries again a moment after one is installed.
constexpr int registerAttempts = 4;
constexpr auto registerRetry = 500ms;
// The portal's service is started again at these intervals while it is away, for as long as the tap runs.
constexpr auto wakeInterval = 2s;
// A repeat is late by this much, or by four of its intervals, before the chord counts as released: GNOME repeats
// every 30 ms, a few ms apart, and a compositor under load a little later. The first repeat, after the delay, is given
// longer: a hold cut short loses words, a hold that ends late only records a moment of silence.
constexpr auto repeatSlack = 200ms;
constexpr auto firstRepeatSlack = 300ms;

namespace Flag = ModifierFlags;

struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace zindle

Q_DECLARE_METATYPE(zindle::PortalShortcut)

namespace zindle {
namespace {

// The key's name as the portal's triggers spell it: the keysym's, which GNOME requires in lower case.
QString keyName(std::int64_t key)
{
    switch (key) {
    case KeyCodes::space:
        return QStringLiteral("space");
    case KeyCodes::digit1:
        return QStringLiteral("1");
    case KeyCodes::digit2:
        return QStringLiteral("2");
    case KeyCodes::digit3:
        return QStringLiteral("3");
    case KeyCodes::letterO:
        return QStringLiteral("o");
    default:
        return {};
    }
}

// The chord as the app names it to the user.
QString labelOf(const KeyChord& chord)
{
    if (chord.key == 0)
        return chord.flags == Flag::function ? QStringLiteral("Right Ctrl") : QStringLiteral("Alt");
    QStringList parts;
    for (auto [flag, name] : {std::pair{Flag::control, "Ctrl"}, std::pair{Flag::option, "Alt"},
             std::pair{Flag::shift, "Shift"}, std::pair{Flag::command, "Super"}}) {
        if (chord.flags & flag)
            parts.append(QString::fromLatin1(name));
    }
    const QString key = keyName(chord.key);
    parts.append(key == u"space" ? QStringLiteral("Space") : key.toUpper());
    return parts.join(QStringLiteral(" + "));
}

QString pathOf(const QVariant& handle)
{
    if (handle.canConvert<QDBusObjectPath>() && handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

QList<PortalShortcut> shortcutsIn(const QVariant& listed)
{
    QList<PortalShortcut> shortcuts;
    if (listed.canConvert<QDBusArgument>())
        listed.value<QDBusArgument>() >> shortcuts;
    return shortcuts;
}

// The session bus's id, which a new login changes and nothing else does: the desktop's shortcut service starts and
// ends with the same login.
QString sessionId(const QDBusConnection& bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return reply.arguments().value(0).toString().left(12);
}

// A connection of the tap's own: the app id is registered on the connection's first call to the portal.
QDBusConnection ownSessionBus()
{
    static int count = 0;
    return QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("zindle-shortcuts-%1").arg(++count));
}

// KDE Plasma names the component by the session token, and keeps the shortcuts of a host app that way; the other
// desktops need to know the app.
bool desktopNamesApps()
{
    return !qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QStringLiteral("KDE"));
}

const KeyChord altSpace{KeyCodes::space, Flag::option};

// The major version of the running KWin, as it tells it in its support information ("KWin version: 6.3.6"); none
// when it does not answer.
std::optional<int> kwinMajorVersion()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
            QStringLiteral("org.kde.KWin"), QStringLiteral("supportInformation")),
        QDBus::Block, 2000);
    const QString text = reply.arguments().value(0).toString();
    const QLatin1StringView label("KWin version: ");
    const qsizetype at = text.indexOf(label);
    if (reply.type() != QDBusMessage::ReplyMessage || at < 0)
        return std::nullopt;
    bool number = false;
    const int major = text.mid(at + label.size()).section(u'.', 0, 0).toInt(&number);
    return number ? std::optional(major) : std::nullopt;
}

// Plasma 5.27 registers the shortcuts of CreateSession's options and opens its settings on BindShortcuts; Plasma 6
// reads the options no longer. Plasma 6 lists a component's shortcuts of an earlier login before they are bound, so
// the listing cannot tell the two apart: the compositor says which it is. A session's KDE_SESSION_VERSION, which not
// every start of Plasma sets, serves only where KWin does not answer.
bool desktopTakesSessionShortcuts()
{
    if (desktopNamesApps())
        return false;
    if (const std::optional<int> major = kwinMajorVersion())
        return *major == 5;
    return qEnvironmentVariable("KDE_SESSION_VERSION") == u"5";
}

} // namespace

PortalShortcutTap::PortalShortcutTap() : PortalShortcutTap(Options{QString::fromLatin1(zindleDesktopId), {}})
{}

PortalShortcutTap::PortalShortcutTap(Options options)
    : bus_(QString()),
      options_(std::move(options)),
      takesSessionShortcuts_(desktopTakesSessionShortcuts()),
      releasesMayGoUntold_(desktopNamesApps())
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    connectBus();
}

// The session's path holds the connection's name: a portal started again finds its back end still holding the
// sessions of the one that died, and refuses a session of the same path. Each start of the portal gets a new
// connection.
void PortalShortcutTap::connectBus()
{
    if (bus_.isConnected()) {
        const QString name = bus_.name();
        bus_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }
    bus_ = ownSessionBus();
    const QString service = QString::fromLatin1(Portal::service);
    const QString path = QString::fromLatin1(Portal::path);
    bus_.connect(service, path, shortcutsInterface, QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
    bus_.connect(
        service, path, shortcutsInterface, QStringLiteral("Deactivated"), this, SLOT(deactivated(QDBusMessage)));
    bus_.connect(service, path, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
        SLOT(shortcutsChanged(QDBusMessage)));
    delete portalWatcher_;
    portalWatcher_ = new QDBusServiceWatcher(
        service, bus_, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(portalWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { portalLeft(); });
    connect(portalWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { portalReturned(); });
}

PortalShortcutTap::~PortalShortcutTap()
{
    stop();
    const QString name = bus_.name();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool PortalShortcutTap::start(Handler handler)
{
    stop();
    handler_ = std::move(handler);
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({shortcutsInterface, QStringLiteral("version")});
    if (!bus_.isConnected() || bus_.call(get, QDBus::Block, versionTimeoutMs).type() != QDBusMessage::ReplyMessage) {
        reason_ = QStringLiteral("This desktop has no portal for global shortcuts, so no key starts a dictation; "
                                 "start one from the window or the tray.");
        return false;
    }
    reason_.clear();
    waiting_.clear();
    started_ = true;
    healthy_ = true;
    portalAway_ = false;
    loneSuffix_ = sessionId(bus_);
    openSession();
    return true;
}

void PortalShortcutTap::stop()
{
    closeSession();
    if (wakeTimer_)
        Clock::current().cancel(*std::exchange(wakeTimer_, std::nullopt));
    started_ = false;
    healthy_ = false;
    handler_ = nullptr;
}

bool PortalShortcutTap::isHealthy() const
{
    return started_ && healthy_;
}

// Bound when the desktop lists every shortcut that starts a gesture with its trigger.
bool PortalShortcutTap::isBound() const
{
    if (!isHealthy() || portalAway_ || session_.isEmpty())
        return false;
    bool any = false;
    for (const KeyChord& chord : shortcuts_) {
        const auto found = std::ranges::find_if(registered_, [&](const auto& entry) { return entry.second == chord; });
        if (found == registered_.end() || !bound_.contains(found->first))
            return false;
        any = true;
    }
    return any;
}

QString PortalShortcutTap::unavailableReason() const
{
    return reason_;
}

QString PortalShortcutTap::waitingReason() const
{
    if (!isHealthy() || isBound())
        return {};
    if (portalAway_)
        return QStringLiteral("The desktop's shortcut service has stopped, so no key starts a dictation for now; "
                              "Zindle takes its shortcut again as soon as the service is back.");
    for (const KeyChord& chord : shortcuts_) {
        if (!canHold(chord))
            return QStringLiteral("This desktop cannot report %1 held down, so it cannot start a dictation here.")
                .arg(labelOf(chord));
    }
    return waiting_.isEmpty() ? QStringLiteral("Waiting for the desktop to confirm the shortcut.") : waiting_;
}

// Plasma 5.27 reports every key that it registers; the others report a lone modifier only at its release or never,
// and keep Alt + Space for themselves (GNOME's window menu; the launcher on Plasma).
bool PortalShortcutTap::canHold(const KeyChord& chord) const
{
    if (triggerOf(chord).isEmpty())
        return false;
    return takesSessionShortcuts_ || (chord.key != 0 && chord != altSpace);
}

void PortalShortcutTap::setSwallowable(std::vector<KeyChord> chords)
{
    swallowable_ = std::move(chords);
    if (started_ && !portalAway_)
        openSession();
}

void PortalShortcutTap::setShortcuts(std::vector<KeyChord> chords)
{
    shortcuts_ = std::move(chords);
    if (started_ && !portalAway_)
        openSession();
}

QString PortalShortcutTap::triggerOf(const KeyChord& chord)
{
    if (chord.key == 0) {
        if (chord.flags == Flag::option)
            return QStringLiteral("Alt_L");
        return chord.flags == Flag::function ? QStringLiteral("Control_R") : QString();
    }
    const QString key = keyName(chord.key);
    if (key.isEmpty() || (chord.flags & Flag::function))
        return {};
    QStringList parts;
    for (auto [flag, name] : {std::pair{Flag::control, "CTRL"}, std::pair{Flag::option, "ALT"},
             std::pair{Flag::shift, "SHIFT"}, std::pair{Flag::command, "LOGO"}}) {
        if (chord.flags & flag)
            parts.append(QString::fromLatin1(name));
    }
    parts.append(key);
    return parts.join(u'+');
}

QString PortalShortcutTap::idOf(const KeyChord& chord, const QString& loneSuffix)
{
    QString id = triggerOf(chord).toLower().replace(u'+', u'-');
    if (chord.key == 0 && !id.isEmpty())
        id += u'-' + loneSuffix;
    return id;
}

std::vector<KeyChord> PortalShortcutTap::wanted() const
{
    std::vector<KeyChord> chords;
    for (const std::vector<KeyChord>* list : {&shortcuts_, &swallowable_}) {
        for (const KeyChord& chord : *list) {
            if (canHold(chord) && std::ranges::find(chords, chord) == chords.end())
                chords.push_back(chord);
        }
    }
    return chords;
}

QVariant PortalShortcutTap::shortcutList() const
{
    QList<PortalShortcut> shortcuts;
    for (const auto& [id, chord] : registered_) {
        shortcuts.append({id,
            {{QStringLiteral("description"), QStringLiteral("Zindle: %1").arg(labelOf(chord))},
                {QStringLiteral("preferred_trigger"), triggerOf(chord)}}});
    }
    return QVariant::fromValue(shortcuts);
}

void PortalShortcutTap::openSession()
{
    std::map<QString, KeyChord> registered;
    for (const KeyChord& chord : wanted())
        registered.emplace(idOf(chord, loneSuffix_), chord);
    if (!session_.isEmpty() && registered == registered_)
        return;
    closeSession();
    registered_ = std::move(registered);
    if (!appRegistered_ && desktopNamesApps() && !options_.appId.isEmpty())
        return registerApp(1);
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), sessionToken}, {QStringLiteral("shortcuts"), shortcutList()}};
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("CreateSession"), {}, options, this,
        [this](uint response, const QVariantMap& results) { sessionOpened(response, results); });
}

// The portal names a host app by what the first call of its connection registers; a desktop without the registry
// names none, and binds for the session alone.
void PortalShortcutTap::registerApp(int attempt)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), registryInterface, QStringLiteral("Register"));
    call << options_.appId << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (!started_ || portalAway_)
            return;
        const QDBusError error = QDBusPendingReply<>(*answer).error();
        const bool missing = error.isValid() && error.message().contains(QStringLiteral("not found"));
        if (missing && attempt < registerAttempts) {
            Clock::current().schedule(registerRetry, [this, attempt, self = QPointer(this)] {
                if (self && started_ && !appRegistered_)
                    registerApp(attempt + 1);
            });
            return;
        }
        if (missing) {
            waiting_ = (QStringLiteral("This desktop gives global shortcuts only to installed apps, and Zindle's "
                                       "desktop entry %1.desktop is not installed, so no key starts a dictation.")
                    .arg(options_.appId));
            return;
        }
        appRegistered_ = true;
        registered_.clear();
        openSession();
    });
}

void PortalShortcutTap::closeSession()
{
    for (const QString& id : std::set<QString>(active_))
        letGo(id);
    if (releaseTimer_)
        Clock::current().cancel(*std::exchange(releaseTimer_, std::nullopt));
    bound_.clear();
    bindAsked_ = false;
    if (session_.isEmpty())
        return;
    bus_.call(QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service), std::exchange(session_, {}),
                  QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
        QDBus::NoBlock);
}

void PortalShortcutTap::sessionOpened(uint response, const QVariantMap& results)
{
    if (!started_ || portalAway_)
        return;
    if (response != 0)
        return fail(QStringLiteral("The desktop refused the global shortcuts, so no key starts a dictation."));
    session_ = pathOf(results.value(QStringLiteral("session_handle")));
    if (!takesSessionShortcuts_)
        return bind();
    forgetEarlierShortcuts();
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("ListShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_))}, {}, this,
        [this, session = session_](uint response, const QVariantMap& results) {
            // A session closed meanwhile, for a new set of chords, has nothing left to bind.
            if (response == 0 && session == session_)
                listed(results);
        });
}

void PortalShortcutTap::listed(const QVariantMap& results)
{
    noteBound(results.value(QStringLiteral("shortcuts")));
    if (!isBound())
        waiting_ = notTakenReason();
}

QString PortalShortcutTap::notTakenReason() const
{
    QStringList chords;
    for (const KeyChord& chord : shortcuts_)
        chords.append(labelOf(chord));
    return QStringLiteral("The desktop did not take %1 for Zindle, so no key starts a dictation: another app or the "
                          "desktop may be using it. Choose another shortcut, or free it in the desktop's keyboard "
                          "settings.")
        .arg(chords.join(QStringLiteral(", ")));
}

// Desktops that follow the portal's own order register nothing until the shortcuts are bound. GNOME asks the user
// first, once for each new shortcut, and answers 2 whatever the user chose: what it bound is in the answer's list and
// in ShortcutsChanged.
void PortalShortcutTap::bind()
{
    bindAsked_ = true;
    waiting_ = QStringLiteral("Waiting for the desktop to take Zindle's shortcut; if it asks, allow it.");
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_)), shortcutList(), QString()}, {}, this,
        [this, session = session_](uint response, const QVariantMap& results) {
            if (session == session_)
                bindAnswered(response, results);
        });
}

void PortalShortcutTap::bindAnswered(uint response, const QVariantMap& results)
{
    noteBound(results.value(QStringLiteral("shortcuts")));
    if (isBound())
        return;
    // GNOME answers a request that the user declined with no list at all.
    const bool declined = response == 1 || !results.contains(QStringLiteral("shortcuts"));
    waiting_ = declined
        ? QStringLiteral("Zindle's shortcut was not allowed, so no key starts a dictation; Zindle asks for it again "
                         "when it next starts.")
        : notTakenReason();
    // GNOME tells its list before it answers; a desktop that tells it only afterwards is asked once more.
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("ListShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_))}, {}, this,
        [this, session = session_](uint code, const QVariantMap& listing) {
            if (code == 0 && session == session_)
                noteBound(listing.value(QStringLiteral("shortcuts")));
        });
}

void PortalShortcutTap::shortcutsChanged(const QDBusMessage& signal)
{
    const QVariantList arguments = signal.arguments();
    if (arguments.size() >= 2 && !session_.isEmpty() && arguments[0].value<QDBusObjectPath>().path() == session_)
        noteBound(arguments[1]);
}

// The desktop's full list: a shortcut that it lists with no trigger has no key.
void PortalShortcutTap::noteBound(const QVariant& shortcuts)
{
    const QList<PortalShortcut> listed = shortcutsIn(shortcuts);
    if (listed.isEmpty() && !shortcuts.isValid())
        return;
    bound_.clear();
    for (const PortalShortcut& shortcut : listed) {
        if (registered_.contains(shortcut.id) &&
            !shortcut.properties.value(QStringLiteral("trigger_description")).toString().isEmpty())
            bound_.insert(shortcut.id);
    }
}

// KDE Plasma keeps the shortcuts of a closed session, keys and all, so the chords of an earlier set stay taken from
// every app; the portal has no call that lets them go. Its shortcut service is asked to forget each one that the
// open session did not register. A desktop without that service is left alone, and is not made to start one.
void PortalShortcutTap::forgetEarlierShortcuts()
{
    QDBusMessage names = QDBusMessage::createMethodCall(globalAccelService, globalAccelComponent,
        QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("shortcutNames"));
    names.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(names), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError())
            return;
        for (const QString& name : reply.value()) {
            if (registered_.contains(name))
                continue;
            QDBusMessage forget = QDBusMessage::createMethodCall(globalAccelService, QStringLiteral("/kglobalaccel"),
                QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("unregister"));
            forget << sessionToken << name;
            forget.setAutoStartService(false);
            bus_.send(forget);
        }
    });
}

void PortalShortcutTap::fail(const QString& reason)
{
    reason_ = reason;
    healthy_ = false;
    session_.clear();
}

// The portal's sessions went with its service. A gesture in progress ends, as the keys' release will never be told.
void PortalShortcutTap::portalLeft()
{
    if (!started_ || portalAway_)
        return;
    for (const QString& id : std::set<QString>(active_))
        letGo(id);
    portalAway_ = true;
    staleSession_ = std::exchange(session_, {});
    registered_.clear();
    bound_.clear();
    bindAsked_ = false;
    appRegistered_ = false;
    wakeAttempts_ = 0;
    wakePortal();
}

// The portal is started on demand: a call to it starts it again, unless it was stopped for good.
void PortalShortcutTap::wakePortal()
{
    wakeTimer_ = Clock::current().schedule(wakeInterval, [this] {
        wakeTimer_.reset();
        if (!started_ || !portalAway_)
            return;
        ++wakeAttempts_;
        QDBusMessage ping = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
            QString::fromLatin1(Portal::path), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        bus_.send(ping);
        wakePortal();
    });
}

void PortalShortcutTap::portalReturned()
{
    if (!started_ || !portalAway_)
        return;
    if (wakeTimer_)
        Clock::current().cancel(*std::exchange(wakeTimer_, std::nullopt));
    // Not from inside the old connection's own call.
    Clock::current().schedule(Clock::Duration(0), [this, self = QPointer(this)] {
        if (!self || !started_ || !portalAway_)
            return;
        connectBus();
        closeStaleSession();
        portalAway_ = false;
        openSession();
    });
}

// The portal's back end outlives the portal, and keeps the session that the dead portal opened for us, and with it
// the keys: GNOME's shell then gives the same keys to no other session, ours included. That session is closed at the
// back end itself, which the portal would have done.
void PortalShortcutTap::closeStaleSession()
{
    const QString stale = std::exchange(staleSession_, {});
    if (stale.isEmpty())
        return;
    const QDBusReply<QStringList> names = bus_.interface()->registeredServiceNames();
    for (const QString& name : names.value()) {
        if (!name.startsWith(QStringLiteral("org.freedesktop.impl.portal.desktop.")))
            continue;
        QDBusMessage close = QDBusMessage::createMethodCall(
            name, stale, QStringLiteral("org.freedesktop.impl.portal.Session"), QStringLiteral("Close"));
        close.setAutoStartService(false);
        bus_.send(close);
    }
}

// The shortcut's id, when the signal is about one of ours: (session_handle o, shortcut_id s, timestamp t, options).
std::optional<KeyChord> PortalShortcutTap::ourChord(const QDBusMessage& signal, QString& id) const
{
    const QVariantList arguments = signal.arguments();
    if (arguments.size() < 2 || arguments[0].value<QDBusObjectPath>().path() != session_ || session_.isEmpty())
        return std::nullopt;
    id = arguments[1].toString();
    const auto found = registered_.find(id);
    return found == registered_.end() ? std::nullopt : std::optional(found->second);
}

void PortalShortcutTap::activated(const QDBusMessage& signal)
{
    QString id;
    const std::optional<KeyChord> chord = ourChord(signal, id);
    if (!chord)
        return;
    const Clock::TimePoint now = Clock::current().now();
    if (!active_.contains(id)) {
        press(id, *chord);
        return;
    }
    Hold& hold = holds_[id];
    if (!hold.repeat.enabled && releasesMayGoUntold_) {
        // Keys do not repeat here: the chord went up unreported, and this is its next press.
        letGo(id);
        return;
    }
    // The desktop repeats a held chord's activation.
    hold.last = now;
    ++hold.repeats;
    if (chord->key != 0)
        deliver(KeyEvent::Type::keyDown, chord->key, true);
    watchRelease();
}

void PortalShortcutTap::deactivated(const QDBusMessage& signal)
{
    QString id;
    if (ourChord(signal, id) && active_.contains(id))
        letGo(id);
}

void PortalShortcutTap::press(const QString& id, const KeyChord& chord)
{
    const Clock::TimePoint now = Clock::current().now();
    const std::optional<KeyRepeat> repeat = options_.repeat ? options_.repeat() : std::nullopt;
    // Without the desktop's settings: the longest delay of the measured desktops (KDE's 600 ms, first repeats at
    // up to 650 ms), so that a hold is never cut short.
    holds_[id] = Hold{now, now, 0, repeat.value_or(KeyRepeat{true, 660, 40})};
    active_.insert(id);
    flags_ |= chord.flags;
    deliver(KeyEvent::Type::modifiersChanged, chord.flags & Flag::option ? KeyCodes::leftOption : KeyCodes::firstOther);
    if (chord.key != 0) {
        keysDown_.insert(chord.key);
        deliver(KeyEvent::Type::keyDown, chord.key);
    }
    watchRelease();
}

void PortalShortcutTap::letGo(const QString& id)
{
    if (!active_.erase(id))
        return;
    holds_.erase(id);
    if (auto found = registered_.find(id); found != registered_.end())
        release(found->second);
}

void PortalShortcutTap::release(const KeyChord& chord)
{
    if (chord.key != 0) {
        keysDown_.erase(chord.key);
        deliver(KeyEvent::Type::keyUp, chord.key);
    }
    flags_ = 0;
    for (const QString& id : active_)
        flags_ |= registered_.at(id).flags;
    deliver(KeyEvent::Type::modifiersChanged, chord.flags & Flag::option ? KeyCodes::leftOption : KeyCodes::firstOther);
}

// A chord with a key repeats while held, if the desktop repeats keys; a lone modifier repeats nowhere. KDE Plasma
// reports every release, at the first key that goes up, and is left to do so.
std::optional<Clock::TimePoint> PortalShortcutTap::releaseDeadline(const Hold& hold, const KeyChord& chord) const
{
    if (!releasesMayGoUntold_ || chord.key == 0 || !hold.repeat.enabled)
        return std::nullopt;
    const Clock::Duration interval(hold.repeat.intervalMs);
    if (hold.repeats == 0)
        return hold.pressed + Clock::Duration(hold.repeat.delayMs) +
            std::max<Clock::Duration>(firstRepeatSlack, 4 * interval);
    return hold.last + std::max<Clock::Duration>(repeatSlack, 4 * interval);
}

void PortalShortcutTap::watchRelease()
{
    if (releaseTimer_)
        Clock::current().cancel(*std::exchange(releaseTimer_, std::nullopt));
    std::optional<Clock::TimePoint> first;
    for (const QString& id : active_) {
        const std::optional<Clock::TimePoint> deadline = releaseDeadline(holds_.at(id), registered_.at(id));
        if (deadline && (!first || *deadline < *first))
            first = deadline;
    }
    if (!first)
        return;
    const auto delay =
        std::max(Clock::Duration(0), std::chrono::ceil<Clock::Duration>(*first - Clock::current().now()));
    releaseTimer_ = Clock::current().schedule(delay, [this] {
        releaseTimer_.reset();
        checkRelease();
    });
}

// Before a late repeat counts as a release, the portal is asked for an answer: it comes after every signal that the
// portal sent before it, so a busy moment of this thread is never taken for the keys going up.
void PortalShortcutTap::checkRelease()
{
    if (releaseCheckPending_)
        return;
    releaseCheckPending_ = true;
    QDBusMessage ping = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    ping.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ping, 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        releaseCheckPending_ = false;
        const Clock::TimePoint now = Clock::current().now();
        for (const QString& id : std::set<QString>(active_)) {
            const std::optional<Clock::TimePoint> deadline = releaseDeadline(holds_.at(id), registered_.at(id));
            if (deadline && *deadline <= now)
                letGo(id);
        }
        watchRelease();
    });
}

void PortalShortcutTap::deliver(KeyEvent::Type type, std::int64_t key, bool isRepeat)
{
    if (handler_)
        handler_(KeyEvent{.type = type, .key = key, .flags = flags_, .isRepeat = isRepeat});
}

bool PortalShortcutTap::isKeyDown(std::int64_t key) const
{
    return keysDown_.contains(key) || (key == KeyCodes::leftOption && (flags_ & Flag::option));
}

std::uint64_t PortalShortcutTap::currentFlags() const
{
    return flags_;
}

} // namespace zindle
