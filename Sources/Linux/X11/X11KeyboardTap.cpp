#include "Linux/X11/X11KeyboardTap.h"

#include "Linux/X11/KeyMap.h"
#include "Linux/X11/SyntheticKeys.h"
#include "Linux/X11/XConnection.h"
#include "Support/Async/Loop.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <bitset>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace zindle {
namespace {

// How long the keyboard may stay frozen while the main thread decides about a grabbed key.
constexpr auto decisionLimit = 100ms;
// How long a raw key press waits for its grabbed twin on the other connection.
constexpr auto twinLimit = 30ms;

// Caps Lock and Num Lock change the server's modifier state, so each grab is repeated with them.
constexpr unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool queryVersion(Display* display, int& opcode)
{
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2;
    int minor = 2;
    return XIQueryVersion(display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2));
}

// The keyboards through which XTest clients type, ours among them.
std::set<int> xtestKeyboards(Display* display)
{
    const Atom xtestDevice = XInternAtom(display, "XTEST Device", False);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    std::set<int> found;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlaveKeyboard)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        const bool read = XIGetProperty(display, devices[i].deviceid, xtestDevice, 0, 1, False, AnyPropertyType, &type,
                              &format, &items, &after, &value) == Success;
        if (read && items > 0 && format == 8 && value[0] != 0)
            found.insert(devices[i].deviceid);
        if (value)
            XFree(value);
    }
    XIFreeDeviceInfo(devices);
    return found;
}

int masterKeyboard(Display* display)
{
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    int id = -1;
    for (int i = 0; i < count && id < 0; ++i) {
        if (devices[i].use == XIMasterKeyboard)
            id = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return id;
}

// A kernel counter that wakes the tap's thread from poll(); lives until the last one who may write to it is done.
class Waker
{
public:
    Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Waker() { close(fd_); }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    int fd() const { return fd_; }
    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(fd_, &one, sizeof one);
    }
    void drain() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(fd_, &count, sizeof count);
    }

private:
    int fd_;
};

struct Grab
{
    int keycode;
    unsigned int mask;
    bool operator<(const Grab& other) const { return std::tie(keycode, mask) < std::tie(other.keycode, other.mask); }
};

} // namespace

// What the main thread and the tap's thread share; posted work holds it, so it outlives a stopped tap.
struct X11KeyboardTap::Session
{
    KeyboardTap::Handler handler; // main thread only; empty once stopped
    std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    std::atomic<bool> healthy = true;

    std::mutex mutex;
    bool stopping = false;
    std::optional<std::set<Grab>> wantedGrabs;
    std::uint64_t decided = 0; // the last question the main thread answered
    bool swallow = false;
    std::uint64_t lapsed = 0; // the last question whose key went on to the app unanswered
};

class X11KeyboardTap::Reader
{
public:
    struct Devices
    {
        int opcode; // XInput's
        int keyboard; // the master keyboard
        std::set<int> xtest; // the keyboards of XTest clients
    };

    Reader(std::shared_ptr<Session> session, std::unique_ptr<XConnection> raw, std::unique_ptr<XConnection> grab,
        std::shared_ptr<const KeyMap> keys, Devices devices, std::set<Grab> grabs)
        : session_(std::move(session)),
          raw_(std::move(raw)),
          grab_(std::move(grab)),
          keys_(std::move(keys)),
          main_(LoopContext::current()),
          opcode_(devices.opcode),
          keyboard_(devices.keyboard),
          xtestKeyboards_(std::move(devices.xtest)),
          grabs_(std::move(grabs))
    {
        thread_ = std::thread([this] {
            run();
            // Here, not on the main thread: once Xlib finds a connection lost, only the thread that found it may
            // close it.
            raw_.reset();
            grab_.reset();
        });
    }

    ~Reader()
    {
        {
            std::lock_guard lock(session_->mutex);
            session_->stopping = true;
        }
        session_->waker->wake();
        thread_.join();
    }

    // Grabs the chords on the grab connection; false when the server refused any. Before the thread starts, or on it.
    static bool grab(XConnection& connection, int keyboard, const std::set<Grab>& grabs)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XIEventMask mask{keyboard, int(sizeof bits), bits};
        ErrorTrap trap(connection.display());
        bool granted = true;
        for (const Grab& grab : grabs) {
            XIGrabModifiers modifiers[std::size(lockVariants)];
            for (std::size_t i = 0; i < std::size(lockVariants); ++i)
                modifiers[i] = {int(grab.mask | lockVariants[i]), 0};
            const int failed = XIGrabKeycode(connection.display(), keyboard, grab.keycode, connection.root(),
                XIGrabModeSync, XIGrabModeAsync, False, &mask, int(std::size(lockVariants)), modifiers);
            granted = granted && failed == 0;
        }
        return !trap.failed() && granted;
    }

private:
    void run()
    {
        while (!stopRequested()) {
            readRaw();
            readGrabs();
            if (raw_->isLost() || grab_->isLost()) {
                session_->healthy = false;
                return;
            }
            pollfd fds[] = {{raw_->fileDescriptor(), POLLIN, 0}, {grab_->fileDescriptor(), POLLIN, 0},
                {session_->waker->fd(), POLLIN, 0}};
            if (XPending(raw_->display()) == 0 && XPending(grab_->display()) == 0)
                poll(fds, 3, -1);
            session_->waker->drain();
        }
    }

    bool stopRequested()
    {
        std::optional<std::set<Grab>> wanted;
        {
            std::lock_guard lock(session_->mutex);
            if (session_->stopping)
                return true;
            wanted = std::exchange(session_->wantedGrabs, std::nullopt);
        }
        if (wanted)
            regrab(std::move(*wanted));
        return false;
    }

    void regrab(std::set<Grab> wanted)
    {
        XIGrabModifiers modifiers[std::size(lockVariants)];
        for (const Grab& grab : grabs_) {
            for (std::size_t i = 0; i < std::size(lockVariants); ++i)
                modifiers[i] = {int(grab.mask | lockVariants[i]), 0};
            XIUngrabKeycode(
                grab_->display(), keyboard_, grab.keycode, grab_->root(), int(std::size(lockVariants)), modifiers);
        }
        grabs_ = std::move(wanted);
        if (!grab(*grab_, keyboard_, grabs_))
            session_->healthy = false;
    }

    void readRaw()
    {
        while (!raw_->isLost() && XPending(raw_->display()) > 0) {
            XEvent event;
            XNextEvent(raw_->display(), &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != opcode_ || !XGetEventData(raw_->display(), &cookie))
                continue;
            onRaw(cookie.evtype, *static_cast<XIRawEvent*>(cookie.data));
            XFreeEventData(raw_->display(), &cookie);
        }
    }

    void onRaw(int type, const XIRawEvent& raw)
    {
        if (type == XI_RawButtonPress) {
            // Buttons 4 to 7 are the wheel, which is no click.
            if (raw.detail < 4 || raw.detail > 7)
                post({KeyEvent::Type::mouseDown, 0, keys_->flagsOf(down_)});
            return;
        }
        const int keycode = raw.detail & 0xFF;
        const KeyMap::Key& key = keys_->key(keycode);
        if (keycode == keys_->neutralKeycode() || key.ignored)
            return;
        const bool press = type == XI_RawKeyPress;
        if (xtestKeyboards_.contains(raw.sourceid) && SyntheticKeys::claim(keycode, press))
            return;
        const bool wasDown = down_[std::size_t(keycode)];
        down_[std::size_t(keycode)] = press;
        const std::uint64_t flags = keys_->flagsOf(down_);
        if (key.modifier) {
            post({KeyEvent::Type::modifiersChanged, key.code, flags});
            return;
        }
        const KeyEvent event{
            press ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp, key.code, flags, press && wasDown};
        if (press && grabs_.contains({keycode, KeyMap::maskOf(flags)}) && awaitTwin(keycode, raw.time))
            answer(event, raw.time);
        else
            post(event);
    }

    // Reads the grab connection until the grabbed press of this raw one is there, or for a short while.
    bool awaitTwin(int keycode, Time time)
    {
        const auto deadline = std::chrono::steady_clock::now() + twinLimit;
        while (true) {
            readGrabbedPresses();
            if (pendingGrabs_.erase({keycode, time}))
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || grab_->isLost())
                return false;
            pollfd fd{grab_->fileDescriptor(), POLLIN, 0};
            poll(&fd, 1, int(left.count()) + 1);
        }
    }

    void readGrabbedPresses()
    {
        while (!grab_->isLost() && XPending(grab_->display()) > 0) {
            XEvent event;
            XNextEvent(grab_->display(), &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != opcode_ || !XGetEventData(grab_->display(), &cookie))
                continue;
            const auto& device = *static_cast<XIDeviceEvent*>(cookie.data);
            // Repeats and releases come here only while a swallowed key is held: the grab keeps them from the app.
            if (cookie.evtype == XI_KeyPress && !(device.flags & XIKeyRepeat))
                pendingGrabs_.insert({device.detail, device.time});
            XFreeEventData(grab_->display(), &cookie);
        }
    }

    // A grabbed press without a raw twin that wants it: the server froze the keyboard for it, so let it go on.
    void readGrabs()
    {
        readGrabbedPresses();
        if (pendingGrabs_.empty())
            return;
        readRaw();
        for (const auto& [keycode, time] : std::exchange(pendingGrabs_, {}))
            allow(false, time);
    }

    // A key that the main thread has not begun to decide on in time goes on to the app, and the handler never sees
    // it: it is told that the tap lost a key instead, which drops the gesture, so the key does not also act. Only a
    // handler that itself runs past the limit can still act on a key that reached the app.
    void answer(const KeyEvent& event, Time time)
    {
        const std::uint64_t question = ++asked_;
        main_->post([session = session_, event, question] {
            {
                std::lock_guard lock(session->mutex);
                if (session->lapsed >= question)
                    return;
            }
            const bool pass = !session->handler || session->handler(event);
            {
                std::lock_guard lock(session->mutex);
                session->decided = question;
                session->swallow = !pass;
            }
            session->waker->wake();
        });
        if (const auto swallow = awaitDecision(question)) {
            allow(*swallow, time);
            return;
        }
        allow(false, time);
        post({KeyEvent::Type::tapDisabled});
    }

    // Whether the main thread swallows the key, or nothing once the limit has passed: the question has then lapsed.
    std::optional<bool> awaitDecision(std::uint64_t question)
    {
        // Never wait on the main thread for long: a stalled app must not freeze everyone's keyboard.
        const auto deadline = std::chrono::steady_clock::now() + decisionLimit;
        while (true) {
            std::chrono::milliseconds left;
            {
                std::lock_guard lock(session_->mutex);
                if (session_->decided == question)
                    return session_->swallow;
                left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (session_->stopping || left <= 0ms) {
                    session_->lapsed = question;
                    return std::nullopt;
                }
            }
            pollfd fd{session_->waker->fd(), POLLIN, 0};
            poll(&fd, 1, int(left.count()));
            session_->waker->drain();
        }
    }

    void allow(bool swallow, Time time)
    {
        XIAllowEvents(grab_->display(), keyboard_, swallow ? XIAsyncDevice : XIReplayDevice, time);
        XFlush(grab_->display());
    }

    void post(KeyEvent event)
    {
        main_->post([session = session_, event] {
            if (session->handler)
                session->handler(event);
        });
    }

    std::shared_ptr<Session> session_;
    std::unique_ptr<XConnection> raw_;
    std::unique_ptr<XConnection> grab_;
    std::shared_ptr<const KeyMap> keys_;
    std::shared_ptr<LoopContext> main_;
    int opcode_;
    int keyboard_;
    std::set<int> xtestKeyboards_;
    std::set<Grab> grabs_;
    std::bitset<256> down_;
    std::set<std::pair<int, Time>> pendingGrabs_;
    std::uint64_t asked_ = 0;
    std::thread thread_;
};

namespace {

std::set<Grab> grabsOf(const std::vector<KeyChord>& chords, const KeyMap& keys)
{
    std::set<Grab> grabs;
    for (const KeyChord& chord : chords) {
        for (int keycode : keys.keycodesOf(chord.key))
            grabs.insert({keycode, KeyMap::maskOf(chord.flags)});
    }
    return grabs;
}

} // namespace

X11KeyboardTap::X11KeyboardTap() = default;

X11KeyboardTap::~X11KeyboardTap()
{
    stop();
}

bool X11KeyboardTap::start(Handler handler)
{
    stop();
    reason_.clear();
    queries_ = XConnection::open();
    if (!queries_) {
        reason_ = QStringLiteral("The keyboard shortcut needs an X11 session, and none was found.");
        return false;
    }
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!queryVersion(queries_->display(), opcode) ||
        !XTestQueryExtension(queries_->display(), &eventBase, &errorBase, &major, &minor)) {
        reason_ = QStringLiteral("The keyboard shortcut needs the X server's XInput 2.2 and XTest extensions.");
        queries_.reset();
        return false;
    }
    keys_ = std::make_shared<const KeyMap>(queries_->display());
    const int keyboard = masterKeyboard(queries_->display());
    auto raw = XConnection::open();
    auto grab = XConnection::open();
    int rawOpcode = 0;
    int grabOpcode = 0;
    if (keyboard < 0 || !raw || !grab || !queryVersion(raw->display(), rawOpcode) ||
        !queryVersion(grab->display(), grabOpcode)) {
        reason_ = QStringLiteral("The keyboard shortcut could not reach the X server's keyboard.");
        queries_.reset();
        return false;
    }

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(raw->display(), raw->root(), &mask, 1);
    XSync(raw->display(), False);

    const std::set<Grab> grabs = grabsOf(chords_, *keys_);
    if (!Reader::grab(*grab, keyboard, grabs)) {
        reason_ = QStringLiteral("Another program already uses one of the shortcut's keys.");
        queries_.reset();
        return false;
    }
    session_ = std::make_shared<Session>();
    session_->handler = std::move(handler);
    const Reader::Devices devices{opcode, keyboard, xtestKeyboards(queries_->display())};
    reader_ = std::make_unique<Reader>(session_, std::move(raw), std::move(grab), keys_, devices, grabs);
    return true;
}

void X11KeyboardTap::stop()
{
    if (session_)
        session_->handler = nullptr;
    reader_.reset();
    session_.reset();
    queries_.reset();
}

bool X11KeyboardTap::isHealthy() const
{
    return session_ && session_->healthy && !queries_->isLost();
}

QString X11KeyboardTap::unavailableReason() const
{
    if (session_ && !isHealthy())
        return QStringLiteral(
            "The keyboard shortcut lost its connection to the X server, or another program took one of its keys.");
    return reason_;
}

void X11KeyboardTap::setSwallowable(std::vector<KeyChord> chords)
{
    chords_ = std::move(chords);
    if (!session_)
        return;
    {
        std::lock_guard lock(session_->mutex);
        session_->wantedGrabs = grabsOf(chords_, *keys_);
    }
    session_->waker->wake();
}

void X11KeyboardTap::tapNeutralKey()
{
    if (!queries_ || !keys_->neutralKeycode())
        return;
    const auto keycode = unsigned(*keys_->neutralKeycode());
    XTestFakeKeyEvent(queries_->display(), keycode, True, CurrentTime);
    XTestFakeKeyEvent(queries_->display(), keycode, False, CurrentTime);
    XFlush(queries_->display());
}

bool X11KeyboardTap::isKeyDown(std::int64_t key) const
{
    if (!queries_)
        return false;
    const std::bitset<256> down = keysDown();
    const std::vector<int> keycodes = keys_->keycodesOf(key);
    return std::any_of(keycodes.begin(), keycodes.end(), [&](int keycode) { return down[std::size_t(keycode)]; });
}

std::uint64_t X11KeyboardTap::currentFlags() const
{
    return queries_ ? keys_->flagsOf(keysDown()) : 0;
}

std::bitset<256> X11KeyboardTap::keysDown() const
{
    char bytes[32] = {};
    XQueryKeymap(queries_->display(), bytes);
    std::bitset<256> down;
    for (std::size_t keycode = 0; keycode < 256; ++keycode)
        down[keycode] = (bytes[keycode / 8] >> (keycode % 8)) & 1;
    return down;
}

} // namespace zindle
