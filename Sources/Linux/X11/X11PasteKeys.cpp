// Qt's headers before Xlib's, which the header below brings.
#include <QFile>

#include "Linux/X11/X11PasteKeys.h"

#include "Linux/X11/SyntheticKeys.h"
#include "Platform/KeyboardTap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace zindle {
namespace {

// Apps see the V key go down this long after the modifiers, and come up this long after that, as from a quick hand.
// A web page that listens for keys pastes twice when both presses come at once: the browser gives the V's paste to
// the Control press, which it is still handing to the page, and then pastes again for the V itself.
constexpr auto keyDownPause = 50ms;
constexpr auto keyUpPause = 25ms;

// A stopped process reads no keys: they would wait in the server until it goes on, and would then paste whatever
// the clipboard holds by that time.
bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // "pid (name) state ...": the name may hold spaces and parentheses, so the state follows the last ')'.
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0 || end + 2 >= line.size())
        return false;
    const char state = line.at(end + 2);
    return state == 'T' || state == 't';
}

bool isDown(const char keys[32], KeyCode code)
{
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

} // namespace

// Types strokes in the order given, each after its pause, on a connection of its own.
class X11PasteKeys::Typist
{
public:
    struct Paced
    {
        SyntheticKeys::Stroke stroke;
        std::chrono::milliseconds pause; // before the stroke
    };

    explicit Typist(std::unique_ptr<XConnection> connection) : connection_(std::move(connection))
    {
        thread_ = std::thread([this] {
            type();
            // Here: once Xlib finds a connection lost, only the thread that found it may close it.
            connection_.reset();
        });
    }

    ~Typist()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Any thread: the connection goes only when the thread does.
    bool isLost() const { return connection_->isLost(); }

    void type(std::vector<Paced> strokes)
    {
        {
            std::lock_guard lock(mutex_);
            waiting_.insert(waiting_.end(), strokes.begin(), strokes.end());
        }
        wake_.notify_one();
    }

private:
    void type()
    {
        Display* display = connection_->display();
        while (true) {
            Paced next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty())
                    return;
                next = waiting_.front();
                waiting_.pop_front();
            }
            std::this_thread::sleep_for(next.pause);
            if (connection_->isLost())
                continue;
            // Announced one at a time, just before it goes, so that the user's own keys are not taken for it.
            SyntheticKeys::announce(std::span(&next.stroke, 1));
            XTestFakeKeyEvent(display, unsigned(next.stroke.keycode), next.stroke.press, CurrentTime);
            XSync(display, False);
        }
    }

    std::unique_ptr<XConnection> connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Paced> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

std::unique_ptr<X11PasteKeys> X11PasteKeys::create(std::function<qint64()> activePid)
{
    auto connection = XConnection::open();
    auto typing = XConnection::open();
    if (!connection || !typing)
        return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(connection->display(), &event, &error, &major, &minor))
        return nullptr;
    return std::unique_ptr<X11PasteKeys>(
        new X11PasteKeys(std::move(connection), std::make_unique<Typist>(std::move(typing)), std::move(activePid)));
}

X11PasteKeys::X11PasteKeys(
    std::unique_ptr<XConnection> connection, std::unique_ptr<Typist> typist, std::function<qint64()> activePid)
    : connection_(std::move(connection)), typist_(std::move(typist)), activePid_(std::move(activePid))
{}

X11PasteKeys::~X11PasteKeys() = default;

std::uint64_t X11PasteKeys::modifierFlags() const
{
    Display* display = connection_->display();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const std::pair<KeySym, std::uint64_t> modifiers[] = {
        {XK_Shift_L, ModifierFlags::shift},
        {XK_Shift_R, ModifierFlags::shift},
        {XK_Control_L, ModifierFlags::control},
        {XK_Control_R, ModifierFlags::control | ModifierFlags::function},
        {XK_Alt_L, ModifierFlags::option},
        {XK_Alt_R, ModifierFlags::option},
        {XK_Super_L, ModifierFlags::command},
        {XK_Super_R, ModifierFlags::command},
    };
    std::uint64_t flags = 0;
    for (const auto& [symbol, flag] : modifiers) {
        if (isDown(keys, XKeysymToKeycode(display, symbol)))
            flags |= flag;
    }
    return flags;
}

bool X11PasteKeys::sendPaste(const PasteTarget& target)
{
    if (connection_->isLost() || typist_->isLost() || activePid_() != target.pid || isStopped(target.pid))
        return false;
    Display* display = connection_->display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || shift == 0 || v == 0)
        return false;
    std::vector<Typist::Paced> strokes{{{control, true}, 0ms}};
    if (target.terminal)
        strokes.push_back({{shift, true}, 0ms});
    strokes.insert(strokes.end(), {{{v, true}, keyDownPause}, {{v, false}, keyUpPause}});
    if (target.terminal)
        strokes.push_back({{shift, false}, 0ms});
    strokes.push_back({{control, false}, 0ms});
    typist_->type(std::move(strokes));
    return true;
}

} // namespace zindle
