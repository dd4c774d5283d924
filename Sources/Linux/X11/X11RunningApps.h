#pragma once
// The session's apps from the window manager's hints on the root window: the client list, each window's process
// and WM_CLASS, and the active window. An app is named by its desktop entry where one matches its WM_CLASS. Changes
// of the active window and of the client list arrive as property events on a connection of our own. Main thread.

// Qt's headers before Xlib's, whose macros (None, KeyPress...) would break them.
#include "Platform/RunningApps.h"

#include <QHash>
#include <QSocketNotifier>

#include "Linux/X11/XConnection.h"

#include <memory>

namespace zindle {

class X11RunningApps final : public RunningApps
{
public:
    // Nothing when there is no X display.
    static std::unique_ptr<X11RunningApps> create();
    ~X11RunningApps() override;

    std::optional<RunningApp> frontmost() const override;
    std::vector<RunningApp> running() const override;
    qint64 ownPid() const override;
    bool activate(const RunningApp& app) override;

    // The process that owns the active window; 0 when it cannot be read.
    qint64 activeWindowPid() const;

private:
    struct Identity
    {
        QString name;
        QString bundleID;
    };

    explicit X11RunningApps(std::unique_ptr<XConnection> connection);
    void readServerEvents();
    std::optional<RunningApp> appOf(Window window) const;
    const Identity& identityOf(const QString& instance, const QString& windowClass) const;
    std::vector<Window> windowList(Atom property) const;

    std::unique_ptr<XConnection> connection_;
    Atom activeWindow_;
    Atom clientList_;
    Atom wmPid_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<RunningApp> known_;
    mutable QHash<QString, Identity> identities_; // by WM_CLASS
};

} // namespace zindle
