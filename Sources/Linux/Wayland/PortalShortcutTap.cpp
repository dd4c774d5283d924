#include "Linux/Wayland/PortalShortcutTap.h"

#include "Linux/Wayland/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace zindle {
namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The component's name on desktops that name it by the session token: the same at every start.
const QString sessionToken = QStringLiteral("zindle");
// KDE Plasma's shortcut service, and its component named by the session token.
const QString globalAccelService = QStringLiteral("org.kde.kglobalaccel");
const QString globalAccelComponent = QStringLiteral("/component/") + sessionToken;
constexpr int versionTimeoutMs = 2000;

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

QString keyName(std::int64_t key)
{
    switch (key) {
    case KeyCodes::space:
        return QStringLiteral("SPACE");
    case KeyCodes::digit1:
        return QStringLiteral("1");
    case KeyCodes::digit2:
        return QStringLiteral("2");
    case KeyCodes::digit3:
        return QStringLiteral("3");
    case KeyCodes::letterO:
        return QStringLiteral("O");
    default:
        return {};
    }
}

QString pathOf(const QVariant& handle)
{
    if (handle.canConvert<QDBusObjectPath>() && handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

std::set<QString> listedIds(const QVariantMap& results)
{
    std::set<QString> ids;
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    if (!listed.canConvert<QDBusArgument>())
        return ids;
    QList<PortalShortcut> shortcuts;
    listed.value<QDBusArgument>() >> shortcuts;
    for (const PortalShortcut& shortcut : shortcuts)
        ids.insert(shortcut.id);
    return ids;
}

// The session bus's id, which a new login changes and nothing else does: the desktop's shortcut service starts and
// ends with the same login.
QString sessionId(const QDBusConnection& bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return reply.arguments().value(0).toString().left(12);
}

} // namespace

PortalShortcutTap::PortalShortcutTap(QDBusConnection bus) : bus_(std::move(bus))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    const QString service = QString::fromLatin1(Portal::service);
    const QString path = QString::fromLatin1(Portal::path);
    bus_.connect(service, path, shortcutsInterface, QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
    bus_.connect(
        service, path, shortcutsInterface, QStringLiteral("Deactivated"), this, SLOT(deactivated(QDBusMessage)));
}

PortalShortcutTap::~PortalShortcutTap()
{
    stop();
}

bool PortalShortcutTap::start(Handler handler)
{
    stop();
    handler_ = std::move(handler);
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({shortcutsInterface, QStringLiteral("version")});
    if (bus_.call(get, QDBus::Block, versionTimeoutMs).type() != QDBusMessage::ReplyMessage) {
        reason_ = QStringLiteral("This desktop has no portal for global shortcuts, so no key starts a dictation; "
                                 "start one from the window or the tray.");
        return false;
    }
    reason_.clear();
    started_ = true;
    healthy_ = true;
    loneSuffix_ = sessionId(bus_);
    openSession();
    return true;
}

void PortalShortcutTap::stop()
{
    closeSession();
    started_ = false;
    healthy_ = false;
    handler_ = nullptr;
}

bool PortalShortcutTap::isHealthy() const
{
    return started_ && healthy_;
}

QString PortalShortcutTap::unavailableReason() const
{
    return reason_;
}

void PortalShortcutTap::setSwallowable(std::vector<KeyChord> chords)
{
    swallowable_ = std::move(chords);
    if (started_)
        openSession();
}

void PortalShortcutTap::setShortcuts(std::vector<KeyChord> chords)
{
    shortcuts_ = std::move(chords);
    if (started_)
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
            if (!triggerOf(chord).isEmpty() && std::ranges::find(chords, chord) == chords.end())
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
            {{QStringLiteral("description"), QStringLiteral("Zindle: %1").arg(triggerOf(chord))},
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
    const QVariantMap options{
        {QStringLiteral("session_handle_token"), sessionToken}, {QStringLiteral("shortcuts"), shortcutList()}};
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("CreateSession"), {}, options, this,
        [this](uint response, const QVariantMap& results) { sessionOpened(response, results); });
}

void PortalShortcutTap::closeSession()
{
    for (const QString& id : std::set<QString>(active_)) {
        active_.erase(id);
        if (auto found = registered_.find(id); found != registered_.end())
            release(found->second);
    }
    if (session_.isEmpty())
        return;
    bus_.call(QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service), std::exchange(session_, {}),
                  QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
        QDBus::NoBlock);
}

void PortalShortcutTap::sessionOpened(uint response, const QVariantMap& results)
{
    if (response != 0 || !started_)
        return fail(QStringLiteral("The desktop refused the global shortcuts, so no key starts a dictation."));
    session_ = pathOf(results.value(QStringLiteral("session_handle")));
    forgetEarlierShortcuts();
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("ListShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_))}, {}, this,
        [this, session = session_](uint response, const QVariantMap& listed) {
            // A session closed meanwhile, for a new set of chords, has nothing left to bind.
            if (response == 0 && session == session_)
                bindIfMissing(listed);
        });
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

// Desktops that follow the portal's own order register nothing until the shortcuts are bound.
void PortalShortcutTap::bindIfMissing(const QVariantMap& listed)
{
    const std::set<QString> ids = listedIds(listed);
    if (std::ranges::all_of(registered_, [&ids](const auto& entry) { return ids.contains(entry.first); }))
        return;
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_)), shortcutList(), QString()}, {}, this,
        [](uint, const QVariantMap&) {});
}

void PortalShortcutTap::fail(const QString& reason)
{
    reason_ = reason;
    healthy_ = false;
    session_.clear();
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
    if (!active_.insert(id).second) {
        // The desktop repeats a held chord's activation.
        if (chord->key != 0)
            deliver(KeyEvent::Type::keyDown, chord->key, true);
        return;
    }
    press(*chord);
}

void PortalShortcutTap::deactivated(const QDBusMessage& signal)
{
    QString id;
    const std::optional<KeyChord> chord = ourChord(signal, id);
    if (chord && active_.erase(id))
        release(*chord);
}

void PortalShortcutTap::press(const KeyChord& chord)
{
    flags_ |= chord.flags;
    deliver(KeyEvent::Type::modifiersChanged, chord.flags & Flag::option ? KeyCodes::leftOption : KeyCodes::firstOther);
    if (chord.key != 0) {
        keysDown_.insert(chord.key);
        deliver(KeyEvent::Type::keyDown, chord.key);
    }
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
