#include "Linux/Wayland/PortalPasteKeys.h"

#include "Linux/Wayland/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

namespace zindle {
namespace {

const QString remoteInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint keyboardDevice = 1;
constexpr int keyTimeoutMs = 500;

// The kernel's key codes, which the portal takes.
namespace Evdev {
constexpr int leftAlt = 56;
constexpr int rightAlt = 100;
constexpr int leftControl = 29;
constexpr int leftShift = 42;
constexpr int letterV = 47;
} // namespace Evdev

QString pathOf(const QVariant& handle)
{
    if (handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

} // namespace

PortalPasteKeys::PortalPasteKeys(HeldFlags heldFlags, ActivePid activePid, QDBusConnection bus)
    : heldFlags_(std::move(heldFlags)), activePid_(std::move(activePid)), bus_(std::move(bus))
{
    openSession();
}

PortalPasteKeys::~PortalPasteKeys()
{
    if (!session_.isEmpty())
        bus_.call(QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service), session_,
                      QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
            QDBus::NoBlock);
}

void PortalPasteKeys::openSession()
{
    PortalRequest::start(bus_, remoteInterface, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("zindlepaste")}}, this,
        [this](uint response, const QVariantMap& results) {
            if (response != 0)
                return;
            session_ = pathOf(results.value(QStringLiteral("session_handle")));
            selectKeyboard();
        });
}

void PortalPasteKeys::selectKeyboard()
{
    PortalRequest::start(bus_, remoteInterface, QStringLiteral("SelectDevices"),
        {QVariant::fromValue(QDBusObjectPath(session_))}, {{QStringLiteral("types"), keyboardDevice}}, this,
        [this](uint response, const QVariantMap&) {
            if (response == 0)
                startSession();
        });
}

void PortalPasteKeys::startSession()
{
    PortalRequest::start(bus_, remoteInterface, QStringLiteral("Start"),
        {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {}, this,
        [this](uint response, const QVariantMap&) { started_ = response == 0; });
}

std::uint64_t PortalPasteKeys::modifierFlags() const
{
    return heldFlags_ ? heldFlags_() : 0;
}

bool PortalPasteKeys::sendPaste(const PasteTarget& target)
{
    if (!isReady() || activePid_() != target.pid)
        return false;
    // A user who dictated with Alt may still hold it.
    bool sent = sendKey(Evdev::leftAlt, false) && sendKey(Evdev::rightAlt, false) && sendKey(Evdev::leftControl, true);
    if (sent && target.terminal)
        sent = sendKey(Evdev::leftShift, true);
    sent = sent && sendKey(Evdev::letterV, true);
    // Every key that went down comes up again, whatever failed.
    sendKey(Evdev::letterV, false);
    if (target.terminal)
        sendKey(Evdev::leftShift, false);
    sendKey(Evdev::leftControl, false);
    return sent;
}

// Each key waits for the portal's answer: the portal hands the keys on to the compositor in calls of its own, which
// could otherwise overtake one another, turning Ctrl+V into a plain V.
bool PortalPasteKeys::sendKey(int evdevCode, bool down)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), remoteInterface, QStringLiteral("NotifyKeyboardKeycode"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap(), evdevCode, uint(down ? 1 : 0)});
    return bus_.call(call, QDBus::Block, keyTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace zindle
