/*
 * Reads, writes and removes secrets in the desktop's keyring with libsecret's blocking calls. Each
 * operation connects to the service, builds an attribute table that identifies the item, and makes
 * its call; failWith() turns most errors into a SecretFailure. Reading and writing look at the
 * lock of the default collection themselves, so that they can fail before a prompt would show when
 * prompts are not allowed. The bus calls share one cancellable, through which abandon() ends them.
 */
#include "Linux/Secrets/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include <libsecret/secret.h>

#include <memory>

namespace zindle {
namespace {

// lockedCode and dismissedCode both go with Kind::locked; the second is used where prompts were
// allowed and the object still stayed locked.
enum Code { lockedCode = 1, unavailableCode = 2, refusedCode = 3, dismissedCode = 4 };

// The entry with a null name ends the attribute list. The schema is static because callers keep
// only a pointer to it.
const SecretSchema* itemSchema()
{
    // Matching ignores the schema name, so items keep being found whatever wrote them.
    static const SecretSchema schema = {
        "com.tarnwick.mac.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

template <class T>
struct GObjectUnref
{
    void operator()(T* object) const { g_object_unref(object); }
};
// Takes over one reference and drops it at the end of the scope. A null pointer is fine, as
// unique_ptr does not call its deleter for it.
template <class T>
using Owned = std::unique_ptr<T, GObjectUnref<T>>;

struct ErrorFree
{
    void operator()(GError* error) const { g_error_free(error); }
};
// Frees the nodes and drops the reference to each element, so a pointer taken from the list is
// good only while the list lives.
struct ListFree
{
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct TableFree
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueFree
{
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

[[noreturn]] void failLocked()
{
    throw SecretFailure(SecretFailure::Kind::locked, lockedCode, QStringLiteral("The keyring is locked."));
}

// Takes ownership of the error, which is freed while the exception leaves. A null error is
// accepted, for calls that report failure without setting one, and counts as refused.
[[noreturn]] void failWith(GError* raw)
{
    const std::unique_ptr<GError, ErrorFree> error(raw);
    if (!error)
        throw SecretFailure(
            SecretFailure::Kind::failed, refusedCode, QStringLiteral("The keyring refused the request."));
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        failLocked();
    // A cancelled call carries a G_IO_ERROR, so this is also the branch that abandon() leads to.
    // The locked check has to stay above the general cases.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
        throw SecretFailure(
            SecretFailure::Kind::unavailable, unavailableCode, QStringLiteral("No keyring service is running."));
    }
    throw SecretFailure(SecretFailure::Kind::failed, refusedCode,
        QStringLiteral("The keyring refused the request: %1").arg(QString::fromUtf8(error->message)));
}

Owned<SecretService> connect(GCancellable* cancellable)
{
    GError* error = nullptr;
    // The flags open the session and load the collections up front, so the later calls find both
    // in place.
    SecretService* service = secret_service_get_sync(
        SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), cancellable, &error);
    if (!service) {
        // The cause is dropped: whatever kept the service from answering, a cancelled call
        // included, is reported as unavailable.
        g_clear_error(&error);
        throw SecretFailure(
            SecretFailure::Kind::unavailable, unavailableCode, QStringLiteral("No keyring service is running."));
    }
    return Owned<SecretService>(service);
}

// The attributes of one item; the table borrows the two texts, which must outlive it.
struct Attributes
{
    Attributes(const QString& service, const QString& account)
        : service(service.toUtf8()), account(account.toUtf8()), table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        // The parameters hide the members of the same name here. Without this->, data() would give
        // the UTF-16 text of the QString, while the table hashes and compares its entries as C
        // strings.
        g_hash_table_insert(table.get(), gpointer("service"), this->service.data());
        g_hash_table_insert(table.get(), gpointer("account"), this->account.data());
    }

    QByteArray service;
    QByteArray account;
    // Declared last and so destroyed first, before the texts it points to.
    std::unique_ptr<GHashTable, TableFree> table;
};

// Null without an error means that no collection has the default alias; callers must check for it.
Owned<SecretCollection> defaultCollection(SecretService* service, GCancellable* cancellable)
{
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    if (error)
        failWith(error);
    return Owned<SecretCollection>(collection);
}

// Asks the service itself: the proxy's cached property lags behind a lock made by another client.
bool isLocked(SecretCollection* collection, GCancellable* cancellable)
{
    GDBusProxy* proxy = G_DBUS_PROXY(collection);
    GError* error = nullptr;
    // The proxy only supplies the connection, bus name and object path; the property is fetched
    // anew over the bus. A timeout of -1 stands for D-Bus's default.
    GVariant* reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy),
        g_dbus_proxy_get_object_path(proxy), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error);
    if (!reply)
        failWith(error);
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // An answer of an unexpected type counts as locked, so that a caller without prompts stops
    // instead of going on.
    const bool locked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(value) : true;
    g_variant_unref(value);
    g_variant_unref(reply);
    return locked;
}

// Unlocks the object, showing the keyring's prompt; a dismissed prompt fails.
void unlock(SecretService* service, gpointer object, GCancellable* cancellable)
{
    // A list of one node on the stack, which needs no freeing.
    GList objects{object, nullptr, nullptr};
    GError* error = nullptr;
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service, &objects, cancellable, &unlocked, &error);
    // Freed before the error check, so that both outcomes release it; a null list is allowed.
    g_list_free_full(unlocked, g_object_unref);
    if (error)
        failWith(error);
    // No error and nothing unlocked is how a dismissed prompt shows.
    if (count == 0) {
        throw SecretFailure(SecretFailure::Kind::locked, dismissedCode,
            QStringLiteral("The keyring stayed locked: its prompt was dismissed."));
    }
}

// Makes sure the default collection is open before storing, which would otherwise prompt by itself. With prompts
// allowed, a missing default collection is left for the store to create (the keyring asks for its password).
void ensureOpen(SecretService* service, bool allowPrompt, GCancellable* cancellable)
{
    const Owned<SecretCollection> collection = defaultCollection(service, cancellable);
    if (collection && !isLocked(collection.get(), cancellable))
        return;
    // Reached for a locked and for a missing collection. Without prompts both fail as locked,
    // since creating the collection would ask for a password too.
    if (!allowPrompt)
        failLocked();
    if (collection)
        unlock(service, collection.get(), cancellable);
}

// Without SECRET_SEARCH_ALL the list holds one match at most, and is null for none. A failed
// unlock does not fail the search: the item then comes back still locked, which read() checks.
std::unique_ptr<GList, ListFree> search(
    SecretService* service, const Attributes& attributes, bool allowPrompt, GCancellable* cancellable)
{
    const auto flags =
        SecretSearchFlags(SECRET_SEARCH_LOAD_SECRETS | (allowPrompt ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE));
    GError* error = nullptr;
    GList* items =
        secret_service_search_sync(service, itemSchema(), attributes.table.get(), flags, cancellable, &error);
    if (error)
        failWith(error);
    return std::unique_ptr<GList, ListFree>(items);
}

} // namespace

SecretServiceStore::SecretServiceStore() : cancellable_(g_cancellable_new())
{}

SecretServiceStore::~SecretServiceStore()
{
    g_object_unref(cancellable_);
}

void SecretServiceStore::onServiceStarted(std::function<void()> started)
{
    // A second call replaces the watcher and with it the earlier callback. The watcher is also the
    // context of the connection, so the callback cannot outlive it.
    watcher_ = std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.freedesktop.secrets"),
        QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(
        watcher_.get(), &QDBusServiceWatcher::serviceRegistered, watcher_.get(), [started = std::move(started)] {
            // The connection that libsecret keeps holds the session of the service that ended; the next call opens
            // one with the new service.
            secret_service_disconnect();
            started();
        });
}

void SecretServiceStore::abandon()
{
    // May run on another thread than the one waiting in a call. Nothing here resets the
    // cancellable, so later bus calls are cancelled as well.
    g_cancellable_cancel(cancellable_);
}

// Returns nothing only when no secret was found; when the keyring cannot tell, it throws. For an
// item hidden in a locked collection, the first search is empty, unlock() shows the prompt and the
// second search finds it. With prompts off, the same case ends in failLocked().
std::optional<QByteArray> SecretServiceStore::read(const QString& service, const QString& account, bool allowPrompt)
{
    const Owned<SecretService> secrets = connect(cancellable_);
    const Attributes attributes(service, account);
    auto items = search(secrets.get(), attributes, allowPrompt, cancellable_);
    if (!items) {
        // An item of a locked collection may be hidden; only an open collection can say it is absent.
        const Owned<SecretCollection> collection = defaultCollection(secrets.get(), cancellable_);
        if (!collection)
            return std::nullopt;
        if (isLocked(collection.get(), cancellable_)) {
            if (!allowPrompt)
                failLocked();
            unlock(secrets.get(), collection.get(), cancellable_);
            items = search(secrets.get(), attributes, allowPrompt, cancellable_);
        }
        if (!items)
            return std::nullopt;
    }
    // Borrowed from the list, so items must live until the secret is copied.
    auto* item = static_cast<SecretItem*>(items->data);
    // With prompts allowed the search has already tried to unlock the item, so one that is still
    // locked means the prompt failed.
    if (secret_item_get_locked(item)) {
        if (!allowPrompt)
            failLocked();
        throw SecretFailure(SecretFailure::Kind::locked, dismissedCode,
            QStringLiteral("The keyring stayed locked: its prompt was dismissed."));
    }
    std::unique_ptr<SecretValue, ValueFree> value(secret_item_get_secret(item));
    // The search may return an item without its secret loaded; it is then fetched and asked for
    // again.
    if (!value) {
        GError* error = nullptr;
        if (!secret_item_load_secret_sync(item, cancellable_, &error))
            failWith(error);
        value.reset(secret_item_get_secret(item));
    }
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The explicit length keeps zero bytes inside the secret, and the bytes are copied before
    // value releases them.
    return QByteArray(bytes, qsizetype(length));
}

void SecretServiceStore::write(
    const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt)
{
    const Owned<SecretService> secrets = connect(cancellable_);
    // Must come before the store call, which has no switch to turn prompts off.
    ensureOpen(secrets.get(), allowPrompt, cancellable_);
    const Attributes attributes(service, account);
    const std::unique_ptr<SecretValue, ValueFree> value(
        secret_value_new(secret.constData(), gssize(secret.size()), "application/octet-stream"));
    // A text for people who browse their keyring; lookups go by the attributes alone.
    const QByteArray label = QStringLiteral("Zindle: %1").arg(account).toUtf8();
    GError* error = nullptr;
    // An item with the same attributes in the collection is updated, so writing twice leaves one
    // item.
    if (!secret_service_store_sync(secrets.get(), itemSchema(), attributes.table.get(), SECRET_COLLECTION_DEFAULT,
            label.constData(), value.get(), cancellable_, &error)) {
        failWith(error);
    }
}

void SecretServiceStore::remove(const QString& service, const QString& account)
{
    // Connecting comes first, so a missing keyring service throws even when there would be nothing
    // to remove.
    const Owned<SecretService> secrets = connect(cancellable_);
    const Attributes attributes(service, account);
    GError* error = nullptr;
    // False without an error means there was nothing to remove.
    if (!secret_service_clear_sync(secrets.get(), itemSchema(), attributes.table.get(), cancellable_, &error) && error)
        failWith(error);
}

} // namespace zindle
