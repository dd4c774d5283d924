#pragma once
// The clipboard through the desktop's Clipboard portal, on the RemoteDesktop session, for a compositor that has no
// data-control protocol (GNOME). Another app's formats are read through pipes that the portal hands over, on a
// thread of their own, as are the formats that other apps fetch from Zindle. Until the desktop has started the
// session with its clipboard, where the user refused it, and until the portal has told of a change, the clipboard
// given as `standIn` (Xwayland's, which GNOME keeps in step with its own) serves. The session must be open before the
// app that pastes takes the focus: GNOME 48 hands the portal's selection to no app that had the focus before the
// session started (measured: its paste gets nothing), so the session opens at the start and stays. Main thread.

#include "Platform/Clipboard.h"
#include "Support/Async/SerialWorker.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zindle {

class HeldFormats;
class RemoteDesktopSession;

class PortalClipboard final : public Clipboard
{
    Q_OBJECT
public:
    PortalClipboard(std::shared_ptr<RemoteDesktopSession> session, std::unique_ptr<Clipboard> standIn);
    ~PortalClipboard() override;

    // Whether the desktop's portal has a clipboard to share.
    static bool isOffered(const QDBusConnection& bus = QDBusConnection::sessionBus());

    QString text() const override;
    QStringList types() const override;
    quint64 changeCount() const override { return changes_; }
    std::shared_ptr<const Contents> save() override;
    void restore(const std::shared_ptr<const Contents>& contents) override;
    bool setText(const QString& text) override;

private Q_SLOTS:
    void ownerChanged(const QDBusObjectPath& session, const QVariantMap& options);
    void transferAsked(const QDBusObjectPath& session, const QString& type, uint serial);

private:
    bool isLive() const;
    bool knowsOwner() const;
    bool offer(std::shared_ptr<const HeldFormats> held);
    // The read end of a pipe on which the clipboard's owner writes that format, or -1.
    int receive(const QString& type) const;

    std::shared_ptr<RemoteDesktopSession> session_;
    std::unique_ptr<Clipboard> standIn_;
    QStringList offered_; // another app's formats
    bool ownerAnnounced_ = false;
    std::shared_ptr<const HeldFormats> own_; // what Zindle offers, while the clipboard is its own
    mutable std::optional<QString> offeredText_; // another app's text, once read
    quint64 changes_ = 0;
    // Last, so that it finishes its reads and writes, which hold only their own data, before the rest goes.
    SerialWorker transfers_{QStringLiteral("Portal clipboard")};
};

} // namespace zindle
