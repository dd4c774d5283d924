#include "Linux/Wayland/PortalClipboard.h"

#include "Linux/Wayland/ClipboardTransfer.h"
#include "Linux/Wayland/PortalRequest.h"
#include "Linux/Wayland/RemoteDesktopSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <algorithm>

#include <fcntl.h>

namespace zindle {
namespace {

using namespace ClipboardTransfer;

const QString clipboardInterface = QStringLiteral("org.freedesktop.portal.Clipboard");
constexpr int callTimeoutMs = 500;

// A descriptor of our own from a reply's first argument, or -1.
int takeDescriptor(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const auto fd = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    return fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}

// The formats of a new selection: a list, which some desktops (GNOME 48) wrap in a structure of one member.
QStringList mimeTypesOf(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value.toStringList();
    const QDBusArgument argument = value.value<QDBusArgument>();
    QStringList types;
    if (argument.currentType() == QDBusArgument::StructureType) {
        argument.beginStructure();
        argument >> types;
        argument.endStructure();
    } else if (argument.currentType() == QDBusArgument::ArrayType) {
        argument >> types;
    }
    return types;
}

} // namespace

PortalClipboard::PortalClipboard(std::shared_ptr<RemoteDesktopSession> session, std::unique_ptr<Clipboard> standIn)
    : session_(std::move(session)), standIn_(std::move(standIn))
{
    QDBusConnection bus = session_->bus();
    const QString service = QString::fromLatin1(Portal::service);
    const QString path = QString::fromLatin1(Portal::path);
    // Qt finds the slots' argument types by name, and an object path has its name only once its type is registered:
    // without that, in a process that has not used one yet, both connections fail without a word, and no app that
    // pastes would ever get the text.
    qRegisterMetaType<QDBusObjectPath>();
    bus.connect(service, path, clipboardInterface, QStringLiteral("SelectionOwnerChanged"), this,
        SLOT(ownerChanged(QDBusObjectPath, QVariantMap)));
    bus.connect(service, path, clipboardInterface, QStringLiteral("SelectionTransfer"), this,
        SLOT(transferAsked(QDBusObjectPath, QString, uint)));
    // While the portal serves, the stand-in's changes are the desktop's echo of the portal's own.
    QObject::connect(standIn_.get(), &Clipboard::changed, this, [this] {
        if (knowsOwner())
            return;
        ++changes_;
        Q_EMIT changed();
    });
    QObject::connect(standIn_.get(), &Clipboard::fetched, this, [this] {
        if (!knowsOwner())
            Q_EMIT fetched();
    });
    transfers_.post(&ClipboardTransfer::ignoreBrokenPipes);
}

PortalClipboard::~PortalClipboard() = default;

bool PortalClipboard::isOffered(const QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({clipboardInterface, QStringLiteral("version")});
    return bus.call(call, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool PortalClipboard::isLive() const
{
    return session_->state() == RemoteDesktopSession::State::started && session_->clipboardEnabled();
}

// The portal tells who holds the clipboard once the session has started, and of each change after, and asking it for
// a format that it did not name ends the desktop's side of it (GNOME 48): until it has told, what the clipboard
// holds is read through the stand-in.
bool PortalClipboard::knowsOwner() const
{
    return isLive() && (own_ || ownerAnnounced_);
}

void PortalClipboard::ownerChanged(const QDBusObjectPath& session, const QVariantMap& options)
{
    // Zindle's own offers were counted when they were made.
    if (session.path() != session_->handle() || options.value(QStringLiteral("session_is_owner")).toBool())
        return;
    offered_ = mimeTypesOf(options.value(QStringLiteral("mime_types")));
    ownerAnnounced_ = true;
    own_.reset();
    offeredText_.reset();
    ++changes_;
    Q_EMIT changed();
}

QStringList PortalClipboard::types() const
{
    if (!knowsOwner())
        return standIn_->types();
    return own_ ? own_->types : offered_;
}

QString PortalClipboard::text() const
{
    if (!knowsOwner())
        return standIn_->text();
    const QStringList types = this->types();
    const auto type = std::ranges::find_if(textTypes, [&types](const QString& name) { return types.contains(name); });
    if (type == textTypes.end())
        return {};
    if (own_)
        return QString::fromUtf8(own_->bytesOf(*type));
    if (!offeredText_) {
        const PipeReads read = readPipes({receive(*type)}, textTimeoutMs);
        if (!read.complete())
            return {};
        offeredText_ = QString::fromUtf8(read.data.front());
    }
    return *offeredText_;
}

int PortalClipboard::receive(const QString& type) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), clipboardInterface, QStringLiteral("SelectionRead"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session_->handle())), type});
    return takeDescriptor(session_->bus().call(call, QDBus::Block, callTimeoutMs));
}

std::shared_ptr<const Clipboard::Contents> PortalClipboard::save()
{
    if (!knowsOwner())
        return standIn_->save();
    if (own_)
        return own_;
    // The desktop serves one read at a time and refuses a second while one runs (GNOME 48's portal dies of that,
    // and the session with it); and what the clipboard held must be read before Zindle's text replaces it. So each
    // format is read to its end, here, before the next is asked for. An owner that falls silent on one is not asked
    // for the rest, so that a hung app holds the paste up once, not once for each of its formats.
    auto held = std::make_shared<HeldFormats>(offered_);
    const std::size_t count = std::size_t(offered_.size());
    PipeReads reads{std::vector<QByteArray>(count), std::vector<bool>(count, false)};
    for (std::size_t index = 0; index < count; ++index) {
        PipeReads read = readPipes({receive(offered_[qsizetype(index)])}, readTimeoutMs);
        reads.data[index] = std::move(read.data.front());
        reads.ended[index] = read.complete();
        if (!read.complete())
            break;
    }
    held->fill(std::move(reads));
    return held;
}

void PortalClipboard::restore(const std::shared_ptr<const Contents>& contents)
{
    auto held = std::dynamic_pointer_cast<const HeldFormats>(contents);
    if (held && isLive()) {
        offer(held->whole());
    } else if (!held) {
        // What Zindle offered through the portal is no longer the clipboard's.
        own_.reset();
        standIn_->restore(contents);
    }
}

bool PortalClipboard::setText(const QString& text)
{
    if (!isLive())
        return standIn_->setText(text);
    return offer(std::make_shared<HeldFormats>(text.toUtf8()));
}

bool PortalClipboard::offer(std::shared_ptr<const HeldFormats> held)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), clipboardInterface, QStringLiteral("SetSelection"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session_->handle())),
        QVariantMap{{QStringLiteral("mime_types"), held->types}}});
    if (session_->bus().call(call, QDBus::Block, callTimeoutMs).type() != QDBusMessage::ReplyMessage)
        return false;
    own_ = std::move(held);
    offeredText_.reset();
    ++changes_;
    Q_EMIT changed();
    return true;
}

// The portal asks for one format at a time, each with a serial of its own, and hands over the pipe to write it to.
void PortalClipboard::transferAsked(const QDBusObjectPath& session, const QString& type, uint serial)
{
    if (session.path() != session_->handle())
        return;
    const QString service = QString::fromLatin1(Portal::service);
    const QString path = QString::fromLatin1(Portal::path);
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, clipboardInterface, QStringLiteral("SelectionWrite"));
    call.setArguments({QVariant::fromValue(session), serial});
    const int fd = takeDescriptor(session_->bus().call(call, QDBus::Block, callTimeoutMs));
    if (fd < 0)
        return;
    QDBusMessage done =
        QDBusMessage::createMethodCall(service, path, clipboardInterface, QStringLiteral("SelectionWriteDone"));
    done.setArguments({QVariant::fromValue(session), serial, bool(own_)});
    transfers_.post([held = own_, type, fd, done, bus = session_->bus()]() mutable {
        writeAll(fd, held ? held->bytesOf(type) : QByteArray());
        bus.call(done, QDBus::NoBlock);
    });
    if (own_)
        Q_EMIT fetched();
}

} // namespace zindle
