#pragma once
// The session's apps on Wayland, where no app may ask the compositor which window is in front: the accessibility
// bus lists the apps, and the one whose window has the active state is in front. Each app is named by its desktop
// entry where one matches its program's name. The front is read when asked, the app that was in front last time
// first, each call bounded by a short time-out, so a frozen app costs at most that much; whether our own window is
// in front, Qt answers. The apps announce a window's activation on the bus once the registry has a listener for it,
// which this object registers: that app is then the one in front. Main thread.

#include "Platform/RunningApps.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>

#include <memory>

namespace zindle {

class AtSpiRunningApps final : public RunningApps
{
    Q_OBJECT
public:
    // Nothing without the accessibility bus.
    static std::unique_ptr<AtSpiRunningApps> create();
    ~AtSpiRunningApps() override;

    std::optional<RunningApp> frontmost() const override;
    std::vector<RunningApp> running() const override;
    qint64 ownPid() const override;
    // A Wayland compositor raises a window only at its own app's request.
    bool activate(const RunningApp& app) override;

private Q_SLOTS:
    void windowActivated(const QDBusMessage& event);

private:
    explicit AtSpiRunningApps(QDBusConnection bus);
    // The bus names of the apps, in the registry's order.
    std::vector<QString> applications() const;
    bool hasActiveWindow(const QString& application) const;
    std::optional<RunningApp> appOf(const QString& application) const;

    QDBusConnection bus_;
    mutable QString lastFront_; // the bus name of the app in front when last asked
    mutable QHash<QString, RunningApp> known_; // by bus name
};

} // namespace zindle
