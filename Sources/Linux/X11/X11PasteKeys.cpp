#include "Linux/X11/X11PasteKeys.h"

#include <QFile>

#include "Linux/X11/SyntheticKeys.h"
#include "Platform/KeyboardTap.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace zindle {
namespace {

// Apps see the V key released this long after it went down, as from a quick hand.
constexpr unsigned long keyUpDelayMilliseconds = 25;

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

std::unique_ptr<X11PasteKeys> X11PasteKeys::create(std::function<qint64()> activePid)
{
    auto connection = XConnection::open();
    if (!connection)
        return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(connection->display(), &event, &error, &major, &minor))
        return nullptr;
    return std::unique_ptr<X11PasteKeys>(new X11PasteKeys(std::move(connection), std::move(activePid)));
}

X11PasteKeys::X11PasteKeys(std::unique_ptr<XConnection> connection, std::function<qint64()> activePid)
    : connection_(std::move(connection)), activePid_(std::move(activePid))
{}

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
    if (connection_->isLost() || activePid_() != target.pid || isStopped(target.pid))
        return false;
    Display* display = connection_->display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || shift == 0 || v == 0)
        return false;
    std::vector<SyntheticKeys::Stroke> strokes{{control, true}};
    if (target.terminal)
        strokes.push_back({shift, true});
    strokes.insert(strokes.end(), {{v, true}, {v, false}});
    if (target.terminal)
        strokes.push_back({shift, false});
    strokes.push_back({control, false});
    // The shortcut controller must not take our own paste for keys that the user typed.
    SyntheticKeys::announce(strokes);
    ErrorTrap trap(display);
    for (const auto& [keycode, press] : strokes) {
        const bool vReleased = keycode == v && !press;
        XTestFakeKeyEvent(display, unsigned(keycode), press, vReleased ? keyUpDelayMilliseconds : CurrentTime);
    }
    return !trap.failed();
}

} // namespace zindle
