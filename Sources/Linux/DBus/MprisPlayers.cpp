/*
 * Asks the bus for its names, keeps the media players among them, picks one and sends it the key's
 * method. The steps run one after another, each awaited, and no list of players is kept between
 * keys.
 */
#include "Linux/DBus/MprisPlayers.h"

#include "Linux/DBus/DBusCalls.h"

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString playerPath = u"/org/mpris/MediaPlayer2"_s;

QString methodOf(DeviceMediaAction action)
{
    switch (action) {
    case DeviceMediaAction::playPause:
        return u"PlayPause"_s;
    case DeviceMediaAction::next:
        return u"Next"_s;
    case DeviceMediaAction::previous:
        break;
    }
    return u"Previous"_s;
}

} // namespace

Task<bool> MprisPlayers::send(DeviceMediaAction action)
{
    if (!bus_.isConnected())
        co_return false;
    const QDBusMessage names = co_await awaitDBusCall(bus_,
        QDBusMessage::createMethodCall(
            u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"ListNames"_s));
    QStringList players;
    if (names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty()) {
        for (const QString& name : names.arguments().front().toStringList()) {
            if (name.startsWith("org.mpris.MediaPlayer2."_L1))
                players.append(name);
        }
    }
    // Sorting makes the fallback, the first name, independent of the order in which the bus lists
    // them.
    players.sort();
    if (players.isEmpty())
        co_return false;
    QString chosen = players.front();
    // The search stops at the first playing player, so of two that play, the lower name wins. One
    // that doesn't answer gives an empty string here and is passed over once its call fails or
    // times out.
    for (const QString& player : players) {
        const QVariant status =
            co_await readDBusProperty(bus_, player, playerPath, playerInterface, u"PlaybackStatus"_s);
        if (status.toString() == "Playing"_L1) {
            chosen = player;
            break;
        }
    }
    const QDBusMessage reply = co_await awaitDBusCall(
        bus_, QDBusMessage::createMethodCall(chosen, playerPath, playerInterface, methodOf(action)));
    // True means that the player answered the call, not that its playback changed.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace zindle
