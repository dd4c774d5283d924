/*
 * Turns the window manager's properties on the root window into a list of running apps, and
 * signals when that list or the active window changes. Property events wake a socket notifier,
 * whose handler rereads the client list, compares it by process id with the list kept from last
 * time and emits the differences. A window becomes an app through its process id and its class,
 * which is matched to a desktop entry once and then cached. The queries ask the server afresh
 * instead of using the kept list.
 */
#include "Linux/X11/X11RunningApps.h"

#include "Core/AppCatalog.h"
#include "Linux/Xdg/DesktopEntries.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

namespace zindle {
namespace {

// Counted in 32-bit units, one per window: a longer list is cut off here.
constexpr long maximumWindows = 4096;

// Empty when the property is missing, has another type or the window is already gone; the trap
// catches the error a vanished window raises.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ErrorTrap trap(display);
    const int status = XGetWindowProperty(
        display, window, property, 0, 1, False, type, &actualType, &format, &count, &remaining, &data);
    std::optional<unsigned long> value;
    // Success alone proves little: a missing property also returns it, with format 0 and no items.
    // Xlib hands out 32-bit items as longs, hence the cast.
    if (status == Success && !trap.failed() && data && count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

} // namespace

std::unique_ptr<X11RunningApps> X11RunningApps::create()
{
    auto connection = XConnection::open();
    if (!connection)
        return nullptr;
    return std::unique_ptr<X11RunningApps>(new X11RunningApps(std::move(connection)));
}

X11RunningApps::X11RunningApps(std::unique_ptr<XConnection> connection)
    : connection_(std::move(connection)),
      activeWindow_(XInternAtom(connection_->display(), "_NET_ACTIVE_WINDOW", False)),
      clientList_(XInternAtom(connection_->display(), "_NET_CLIENT_LIST", False)),
      wmPid_(XInternAtom(connection_->display(), "_NET_WM_PID", False))
{
    // Selected before the first list is read, so that a change in between still arrives as an
    // event. Apps found by that first read are not announced as launched.
    XSelectInput(connection_->display(), connection_->root(), PropertyChangeMask);
    XFlush(connection_->display());
    known_ = running();
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readServerEvents(); });
}

X11RunningApps::~X11RunningApps() = default;

void X11RunningApps::readServerEvents()
{
    Display* display = connection_->display();
    bool frontChanged = false;
    bool listChanged = false;
    // One wake-up may stand for several events, so the queue is emptied first and a burst costs a
    // single reread.
    while (!connection_->isLost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != PropertyNotify)
            continue;
        frontChanged = frontChanged || event.xproperty.atom == activeWindow_;
        listChanged = listChanged || event.xproperty.atom == clientList_;
    }
    if (listChanged) {
        std::vector<RunningApp> now = running();
        const auto has = [](const std::vector<RunningApp>& list, qint64 pid) {
            return std::any_of(list.begin(), list.end(), [pid](const RunningApp& app) { return app.pid == pid; });
        };
        // The kept list is replaced before any signal goes out. With pids 10 and 20 before and 20
        // and 30 now, 30 is launched and 10 terminated; a second window of 20 emits nothing.
        const std::vector<RunningApp> before = std::exchange(known_, now);
        for (const RunningApp& app : now) {
            if (!has(before, app.pid))
                Q_EMIT launched(app);
        }
        for (const RunningApp& app : before) {
            if (!has(now, app.pid))
                Q_EMIT terminated(app);
        }
    }
    if (frontChanged)
        Q_EMIT frontmostChanged();
}

std::vector<Window> X11RunningApps::windowList(Atom property) const
{
    Display* display = connection_->display();
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, connection_->root(), property, 0, maximumWindows, False, XA_WINDOW, &actualType,
            &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
        const auto* list = reinterpret_cast<const Window*>(data);
        windows.assign(list, list + count);
    }
    if (data)
        XFree(data);
    return windows;
}

// The answer stays cached even when no desktop entry was found. The reference points into the
// cache, so copy from it before the next lookup.
const X11RunningApps::Identity& X11RunningApps::identityOf(const QString& instance, const QString& windowClass) const
{
    // The separator keeps "ab" with "c" apart from "a" with "bc".
    const QString key = instance + QLatin1Char('\n') + windowClass;
    if (auto known = identities_.constFind(key); known != identities_.cend())
        return *known;
    std::optional<DesktopEntry> entry = DesktopEntries::forWindowClass(windowClass);
    if (!entry)
        entry = DesktopEntries::forWindowClass(instance);
    Identity identity;
    identity.name = entry && !entry->name.isEmpty() ? entry->name : windowClass;
    identity.bundleID = AppCatalog::bundleIdentifier(entry ? QStringView(entry->id) : QStringView(), windowClass);
    return *identities_.insert(key, identity);
}

// A window without a process id yields nothing; one whose class can't be read still yields an app,
// looked up with empty strings.
std::optional<RunningApp> X11RunningApps::appOf(Window window) const
{
    Display* display = connection_->display();
    const auto pid = cardinalProperty(display, window, wmPid_, XA_CARDINAL);
    if (!pid)
        return std::nullopt;
    XClassHint hint{nullptr, nullptr};
    QString instance;
    QString windowClass;
    {
        ErrorTrap trap(display);
        if (XGetClassHint(display, window, &hint) && !trap.failed()) {
            instance = QString::fromUtf8(hint.res_name);
            windowClass = QString::fromUtf8(hint.res_class);
        }
    }
    // Xlib allocates both strings and leaves freeing them to the caller.
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    const Identity& identity = identityOf(instance, windowClass);
    return RunningApp{qint64(*pid), identity.name, identity.bundleID, quint64(window)};
}

std::optional<RunningApp> X11RunningApps::frontmost() const
{
    const auto window = cardinalProperty(connection_->display(), connection_->root(), activeWindow_, XA_WINDOW);
    if (!window || *window == None)
        return std::nullopt;
    return appOf(Window(*window));
}

qint64 X11RunningApps::activeWindowPid() const
{
    const auto front = frontmost();
    // 0 covers both no active window and one without a process id.
    return front ? front->pid : 0;
}

std::vector<RunningApp> X11RunningApps::running() const
{
    std::vector<RunningApp> apps;
    for (const Window window : windowList(clientList_)) {
        auto app = appOf(window);
        if (!app)
            continue;
        // The first listed window stands for its process: windows A and B of pid 10 and C of pid
        // 20 give two apps, holding A and C.
        const bool seen =
            std::any_of(apps.begin(), apps.end(), [&](const RunningApp& other) { return other.pid == app->pid; });
        if (!seen)
            apps.push_back(*app);
    }
    return apps;
}

qint64 X11RunningApps::ownPid() const
{
    return qint64(getpid());
}

// True means only that the request was sent; the window manager decides what happens next.
bool X11RunningApps::activate(const RunningApp& app)
{
    if (app.window == 0)
        return false;
    Display* display = connection_->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(app.window);
    event.xclient.message_type = activeWindow_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager obeys without a focus-stealing test
    event.xclient.data.l[1] = CurrentTime;
    // Goes to the root window with the substructure masks, which is where a window manager listens
    // for such requests.
    const Status sent =
        XSendEvent(display, connection_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return sent != 0;
}

} // namespace zindle
