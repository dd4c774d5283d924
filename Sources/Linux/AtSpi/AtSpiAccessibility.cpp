#include "Linux/AtSpi/AtSpiAccessibility.h"

#include "Linux/AtSpi/AtSpiBus.h"
#include "Linux/AtSpi/AtSpiElement.h"
#include "Linux/AtSpi/TerminalStandIn.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <atomic>
#include <future>

#include <dlfcn.h>

namespace {

// The worker's own context, once the bus is open there.
std::atomic<GMainContext*> busContext = nullptr;

} // namespace

// libatspi opens a connection of its own to each app it talks to, and hands it to GLib's default context rather
// than to the one it was given: that is the main thread's, whose Qt loop would then read and dispatch that
// connection while the worker waits on it, and libatspi is not safe on two threads. It makes that call through
// this exported name, so this definition takes its place and keeps the worker's connections on the worker.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* context)
{
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const auto library = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    GMainContext* worker = busContext.load();
    const bool onWorker = worker && g_main_context_get_thread_default() == worker;
    library(connection, onWorker && (!context || context == g_main_context_default()) ? worker : context);
}

namespace zindle {
namespace {

using State = AtSpiBus::State;

// A frozen app costs a call this long instead of the bus's 25 s.
constexpr gint callTimeoutMilliseconds = 300;

bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

void rememberFocus(AtspiEvent* event, void* data)
{
    auto* state = static_cast<State*>(data);
    if (event->source && event->detail1 == 1) {
        if (state->lastFocus)
            g_object_unref(state->lastFocus);
        state->lastFocus = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    } else if (event->source && state->lastFocus && busNameOf(event->source) == busNameOf(state->lastFocus) &&
        pathOf(event->source) == pathOf(state->lastFocus)) {
        g_object_unref(state->lastFocus);
        state->lastFocus = nullptr;
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void openBus(State& state)
{
    // The worker's loop runs a context of its own; without one, the main thread's loop would serve the bus too.
    GMainContext* context = g_main_context_get_thread_default();
    if (!context || context == g_main_context_default())
        return;
    busContext = context;
    if (atspi_init() > 1)
        return;
    atspi_set_main_context(context);
    atspi_set_timeout(callTimeoutMilliseconds, callTimeoutMilliseconds);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    g_object_unref(desktop);
    state.focusListener = atspi_event_listener_new(rememberFocus, &state, nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(state.focusListener, "object:state-changed:focused", &error);
    state.connected = !failed(error);
}

void closeBus(State& state)
{
    if (state.focusListener) {
        GError* error = nullptr;
        atspi_event_listener_deregister(state.focusListener, "object:state-changed:focused", &error);
        failed(error);
        g_object_unref(state.focusListener);
    }
    if (state.lastFocus)
        g_object_unref(state.lastFocus);
    state = State{};
}

// The app of that process among the desktop's apps, with a reference, or nothing.
AtspiAccessible* applicationOf(State& state, qint64 pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    AtspiAccessible* found = nullptr;
    for (gint index = 0; !failed(error) && index < count && !found; ++index) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, index, &error);
        if (failed(error) || !app)
            continue;
        if (processOf(state, app) == pid)
            found = app;
        else
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// Chromium shows an empty tree until a client has asked its app and windows for their attributes and relations.
void touch(AtspiAccessible* accessible)
{
    GError* error = nullptr;
    if (GHashTable* attributes = atspi_accessible_get_attributes(accessible, &error))
        g_hash_table_unref(attributes);
    failed(error);
    if (GArray* relations = atspi_accessible_get_relation_set(accessible, &error)) {
        for (guint index = 0; index < relations->len; ++index)
            g_object_unref(g_array_index(relations, AtspiRelation*, index));
        g_array_free(relations, true);
    }
    failed(error);
}

} // namespace

QString busNameOf(AtspiAccessible* accessible)
{
    const AtspiObject* object = ATSPI_OBJECT(accessible);
    return object->app ? QString::fromUtf8(object->app->bus_name) : QString();
}

QString pathOf(AtspiAccessible* accessible)
{
    return QString::fromUtf8(ATSPI_OBJECT(accessible)->path);
}

std::optional<qint64> processOf(State& state, AtspiAccessible* accessible)
{
    const QString bus = busNameOf(accessible);
    if (auto known = state.pids.constFind(bus); known != state.pids.cend())
        return *known;
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (failed(error) || pid == 0)
        return std::nullopt;
    state.pids.insert(bus, qint64(pid));
    return qint64(pid);
}

QString toolkitOf(State& state, AtspiAccessible* accessible)
{
    const QString bus = busNameOf(accessible);
    if (auto known = state.toolkits.constFind(bus); known != state.toolkits.cend())
        return *known;
    // Only an app's root answers for its toolkit.
    GError* error = nullptr;
    AtspiAccessible* app = atspi_accessible_get_application(accessible, &error);
    if (failed(error) || !app)
        return QString();
    gchar* name = atspi_accessible_get_toolkit_name(app, &error);
    g_object_unref(app);
    if (failed(error))
        return QString();
    const QString toolkit = QString::fromUtf8(name);
    g_free(name);
    // An app that is still building its tree may answer with no name; ask again next time.
    if (!toolkit.isEmpty())
        state.toolkits.insert(bus, toolkit);
    return toolkit;
}

AtSpiAccessibility::AtSpiAccessibility(const RunningApps* apps) : apps_(apps), bus_(std::make_shared<AtSpiBus>())
{
    std::promise<bool> connected;
    bus_->worker.post([bus = bus_.get(), &connected] {
        openBus(bus->state);
        connected.set_value(bus->state.connected);
    });
    bus_->connected = connected.get_future().get();
}

AtSpiAccessibility::~AtSpiAccessibility()
{
    // The bus must not end on its own worker, which would then wait for itself to stop: the worker only closes the
    // connection, and the last reference is dropped here or by an element, on the main thread.
    std::promise<void> closed;
    bus_->worker.post([bus = bus_.get(), &closed] {
        closeBus(bus->state);
        closed.set_value();
    });
    closed.get_future().wait();
}

bool AtSpiAccessibility::isAvailable() const
{
    return bus_->connected;
}

Task<ElementRef> AtSpiAccessibility::application(qint64 pid)
{
    if (!bus_->connected)
        co_return nullptr;
    AtspiAccessible* app = co_await bus_->call([pid](State& state) { return applicationOf(state, pid); });
    co_return app ? wrapElement(bus_, app) : terminalStandIn(pid);
}

ElementRef AtSpiAccessibility::terminalStandIn(qint64 pid) const
{
    if (!apps_)
        return nullptr;
    if (const auto front = apps_->frontmost(); front && front->pid == pid)
        return TerminalStandIn::forApp(*front, true);
    for (const RunningApp& app : apps_->running()) {
        if (app.pid == pid)
            return TerminalStandIn::forApp(app, false);
    }
    return nullptr;
}

Task<ElementRef> AtSpiAccessibility::focusedElement()
{
    if (!bus_->connected)
        co_return nullptr;
    AtspiAccessible* focus = co_await bus_->call([](State& state) {
        return state.lastFocus ? static_cast<AtspiAccessible*>(g_object_ref(state.lastFocus)) : nullptr;
    });
    co_return focus ? wrapElement(bus_, focus) : nullptr;
}

Task<bool> AtSpiAccessibility::wake(qint64 pid)
{
    if (!bus_->connected)
        co_return false;
    switchOnTrees();
    co_return co_await bus_->call([pid](State& state) {
        AtspiAccessible* app = applicationOf(state, pid);
        if (!app)
            return false;
        touch(app);
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(app, &error);
        for (gint index = 0; !failed(error) && index < count; ++index) {
            if (AtspiAccessible* window = atspi_accessible_get_child_at_index(app, index, &error)) {
                touch(window);
                g_object_unref(window);
            }
        }
        g_object_unref(app);
        return true;
    });
}

// Toolkits that build their tree only for assistive technology look at this switch; the screen reader's switch
// would also change how they behave for the user, so it stays alone.
void AtSpiAccessibility::switchOnTrees()
{
    if (switchedOn_)
        return;
    switchedOn_ = true;
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().send(set);
}

} // namespace zindle
