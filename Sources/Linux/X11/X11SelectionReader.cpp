#include "Linux/X11/X11SelectionReader.h"

#include "Linux/X11/XConnection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>

#include <poll.h>

namespace zindle {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Deadline = std::chrono::steady_clock::time_point;

// How long an owner may stay silent before the read is given up.
constexpr auto silenceLimit = 500ms;

// What an owner answers about the selection rather than about its data.
bool isBookkeeping(const QString& target)
{
    static const QStringList names{QStringLiteral("TARGETS"), QStringLiteral("TIMESTAMP"), QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY")};
    return names.contains(target);
}

} // namespace

// The worker's own connection and window; opened on the worker at the first read, and opened afresh after a read
// that was given up, so that its late answer cannot pass for the answer to the next.
class X11SelectionReader::Session
{
public:
    std::optional<QString> text()
    {
        if (std::optional<QByteArray> utf8 = convert("UTF8_STRING"))
            return QString::fromUtf8(*utf8);
        // An owner that stopped answering answers no other format either.
        if (!connection_)
            return std::nullopt;
        if (std::optional<QByteArray> latin1 = convert("STRING"))
            return QString::fromLatin1(*latin1);
        return std::nullopt;
    }

    QStringList targets()
    {
        const std::optional<QByteArray> list = convert("TARGETS");
        QStringList names;
        if (!list || !connection_)
            return names;
        const auto* atoms = reinterpret_cast<const Atom*>(list->constData());
        for (qsizetype index = 0; index < list->size() / qsizetype(sizeof(Atom)); ++index) {
            if (char* name = atoms[index] != None ? XGetAtomName(connection_->display(), atoms[index]) : nullptr) {
                names << QString::fromLatin1(name);
                XFree(name);
            }
        }
        return names;
    }

    // Asks for every format at once, so that the owner of now gets every request even if the selection changes
    // hands before the answers are in; `requested` learns when the server has handed them all to that owner.
    Formats formats(Window owner, Answer<bool>& requested)
    {
        struct Wanted
        {
            QString name; // the name kept
            Atom target;
            Atom property; // where it comes
        };
        std::vector<Wanted> wanted;
        // Asked too late, the read would find what was put in its place.
        const bool sameOwner = open() && XGetSelectionOwner(connection_->display(), atom("CLIPBOARD")) == owner;
        const QStringList offered = sameOwner ? targets() : QStringList();
        for (const QString& target : offered) {
            // Plain text comes as UTF-8 where the owner offers it so; its "text/plain" may be in another encoding.
            const QString name =
                target == u"text/plain" && offered.contains(u"UTF8_STRING"_s) ? QString() : formatName(target);
            if (name.isEmpty() ||
                std::ranges::any_of(wanted, [&](const Wanted& format) { return format.name == name; }))
                continue;
            const Atom property = atom(QByteArray("ZINDLE_SELECTION_") + QByteArray::number(wanted.size()));
            wanted.push_back({name, request(target.toLatin1().constData(), property), property});
        }
        // Sent is not enough: the server takes its clients' requests in turns, so under load it may take the caller's
        // claim of the selection first and hand the requests still waiting to the caller, which lacks the data. Once
        // the server has answered a request sent after them, it has handed every one to the owner of now.
        if (connection_)
            XSync(connection_->display(), False);
        requested.give(true);
        Formats formats;
        for (const auto& [name, target, property] : wanted) {
            std::optional<QByteArray> bytes = collect(target, property);
            // An owner that stopped answering answers no other format either.
            if (!connection_)
                break;
            if (bytes)
                formats.emplace_back(name, *bytes);
        }
        return formats;
    }

    void close()
    {
        connection_.reset();
        answered_.clear();
    }

private:
    // The name Qt takes a target in: plain text as "text/plain", and the formats named by their media type as they
    // are; other targets are the X server's own and are not kept.
    static QString formatName(const QString& target)
    {
        if (target == u"UTF8_STRING")
            return QStringLiteral("text/plain");
        return target.contains(u'/') && !isBookkeeping(target) ? target : QString();
    }

    bool open()
    {
        if (connection_ && !connection_->isLost())
            return true;
        close();
        connection_ = XConnection::open();
        if (!connection_)
            return false;
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window_ = XCreateWindow(connection_->display(), connection_->root(), -10, -10, 1, 1, 0, CopyFromParent,
            InputOnly, CopyFromParent, CWEventMask, &attributes);
        return true;
    }

    Atom atom(const QByteArray& name) const
    {
        return connection_ ? XInternAtom(connection_->display(), name.constData(), False) : None;
    }

    // The owner's data in that target, or nothing when it refuses it or stays silent too long.
    std::optional<QByteArray> convert(const char* target)
    {
        // Opened first: an atom needs the connection.
        if (!open())
            return std::nullopt;
        // One request at a time: nothing answered before belongs to it.
        answered_.clear();
        const Atom property = atom("ZINDLE_SELECTION");
        return collect(request(target, property), property);
    }

    // Asks for the target in `property`; the target's atom, which its answer names.
    Atom request(const char* target, Atom property)
    {
        if (!open())
            return None;
        Display* display = connection_->display();
        const Atom asked = atom(target);
        XDeleteProperty(display, window_, property);
        XConvertSelection(display, atom("CLIPBOARD"), asked, property, window_, CurrentTime);
        return asked;
    }

    // The answer to the request for `target`, which comes in `property`; silence closes the connection.
    std::optional<QByteArray> collect(Atom target, Atom property)
    {
        if (!connection_ || target == None)
            return std::nullopt;
        XEvent event;
        const bool answered = answered_.erase(property) > 0 || answered_.erase(target) > 0 ||
            awaitEvent(
                event, [&](const XEvent& next) { return answerKey(next) == property || answerKey(next) == target; });
        if (!answered) {
            close();
            return std::nullopt;
        }
        return readProperty(property);
    }

    // Takes the property off the window; an INCR transfer is read to its empty last piece. Nothing when the owner
    // refused the format, which leaves the property unset.
    std::optional<QByteArray> readProperty(Atom property)
    {
        Atom type = None;
        std::optional<QByteArray> bytes = takeProperty(property, &type);
        if (!bytes || type != atom("INCR"))
            return bytes;
        QByteArray whole;
        for (;;) {
            XEvent event;
            const bool more = awaitEvent(event, [&](const XEvent& next) {
                return next.type == PropertyNotify && next.xproperty.window == window_ &&
                    next.xproperty.atom == property && next.xproperty.state == PropertyNewValue;
            });
            if (!more) {
                close();
                return std::nullopt;
            }
            const std::optional<QByteArray> piece = takeProperty(property, &type);
            if (!piece || piece->isEmpty())
                return whole;
            whole += *piece;
        }
    }

    std::optional<QByteArray> takeProperty(Atom property, Atom* type)
    {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection_->display(), window_, property, 0, LONG_MAX / 4, True, AnyPropertyType, type,
                &format, &count, &after, &data) != Success)
            return std::nullopt;
        const bool exists = *type != None;
        // Xlib hands 32-bit items over as longs.
        const std::size_t itemSize = format == 32 ? sizeof(long) : std::size_t(format / 8);
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(count * itemSize));
        if (data)
            XFree(data);
        return exists ? std::optional(bytes) : std::nullopt;
    }

    // Which request a selection's answer is for: the property it came in, or for a refusal, which names none, the
    // target it refuses (an owner may name another target in an answer, as some do for a transfer in pieces).
    Atom answerKey(const XEvent& event) const
    {
        if (event.type != SelectionNotify || event.xselection.requestor != window_)
            return None;
        return event.xselection.property != None ? event.xselection.property : event.xselection.target;
    }

    // Waits for an event that `wanted` accepts; false when the owner stays silent too long or the server is gone.
    template <class Wanted>
    bool awaitEvent(XEvent& event, Wanted wanted)
    {
        Display* display = connection_->display();
        const Deadline deadline = std::chrono::steady_clock::now() + silenceLimit;
        for (;;) {
            while (!connection_->isLost() && XPending(display) > 0) {
                XNextEvent(display, &event);
                if (wanted(event))
                    return true;
                // The answer to another of the requests that went out together, for when its turn comes.
                if (const Atom key = answerKey(event); key != None)
                    answered_.insert(key);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (connection_->isLost() || left <= 0ms)
                return false;
            pollfd ready{connection_->fileDescriptor(), POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) < 0 && errno != EINTR)
                return false;
        }
    }

    std::unique_ptr<XConnection> connection_;
    Window window_ = None;
    std::set<Atom> answered_; // the keys of answers that came while another was awaited
};

X11SelectionReader::X11SelectionReader() : session_(std::make_shared<Session>())
{}

X11SelectionReader::~X11SelectionReader()
{
    // The connection goes on the thread that used it.
    worker_.post([session = session_] { session->close(); });
}

std::shared_ptr<const X11SelectionReader::Answer<QString>> X11SelectionReader::text()
{
    auto answer = std::make_shared<Answer<QString>>();
    worker_.post([session = session_, answer] { answer->give(session->text().value_or(QString())); });
    return answer;
}

std::shared_ptr<const X11SelectionReader::Answer<QStringList>> X11SelectionReader::targets()
{
    auto answer = std::make_shared<Answer<QStringList>>();
    worker_.post([session = session_, answer] { answer->give(session->targets()); });
    return answer;
}

std::shared_ptr<const X11SelectionReader::Answer<X11SelectionReader::Formats>> X11SelectionReader::formats(
    unsigned long owner)
{
    auto answer = std::make_shared<Answer<Formats>>();
    auto requested = std::make_shared<Answer<bool>>();
    worker_.post(
        [session = session_, owner, answer, requested] { answer->give(session->formats(Window(owner), *requested)); });
    // Until the server has handed the requests on, a change of owner would send them to the new one.
    requested->within(silenceLimit + 100ms);
    return answer;
}

} // namespace zindle
