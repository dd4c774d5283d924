#pragma once
// The applications of the session and which one is in front. An app is known by its process, its name and its
// bundle identifier, which on Linux is its desktop-file id (see AppIdentity). Main thread.

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zindle {

struct RunningApp
{
    qint64 pid = 0;
    QString name;
    QString bundleID; // "org.gnome.Mousepad.desktop"
    quint64 window = 0; // the app's active top-level window, 0 when unknown
    bool operator==(const RunningApp&) const = default;
};

class RunningApps : public QObject
{
    Q_OBJECT
public:
    // The app whose window has the focus; nothing on an empty desktop.
    virtual std::optional<RunningApp> frontmost() const = 0;
    virtual std::vector<RunningApp> running() const = 0;
    // The process id of this program, which is never a dictation target.
    virtual qint64 ownPid() const = 0;
    // Brings the app's window to the front.
    virtual bool activate(const RunningApp& app) = 0;

Q_SIGNALS:
    void frontmostChanged();
    void launched(const RunningApp& app);
    void terminated(const RunningApp& app);
};

} // namespace zindle
