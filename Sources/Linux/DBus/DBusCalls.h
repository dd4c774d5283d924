#pragma once
// A D-Bus method call that the awaiting task waits for without blocking the loop. Main thread.

#include "Support/Async/Task.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace zindle {

// The reply, or an error message when the call failed or took longer than `timeoutMs`.
Task<QDBusMessage> awaitDBusCall(QDBusConnection connection, QDBusMessage call, int timeoutMs = 2000);

// A property of an object, or an invalid variant.
Task<QVariant> readDBusProperty(
    QDBusConnection connection, QString service, QString path, QString interface, QString property);

} // namespace zindle
