#pragma once
// The backend client on a loopback backend and a stand-in keyring, with a test clock, as the account's tests use it.

#include "Account/CustomerAPI.h"

#include "Storage/KeychainStore.h"

#include "Doubles/FakeDesktop.h"
#include "Doubles/LoopbackBackend.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

namespace zindle::testing {

inline ServiceEndpoints endpointsOf(const LoopbackBackend& backend)
{
    ServiceEndpoints endpoints = ServiceEndpoints::defaults();
    endpoints.backend = backend.origin();
    endpoints.backendKey = QString::fromLatin1(LoopbackBackend::clientKey);
    return endpoints;
}

// The sentence of the Failure that `task` throws; empty when it succeeds.
template <class T>
QString sentenceOf(Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure& failure) {
        return failure.sentence();
    }
    return {};
}

class AccountFixture : public ::testing::Test
{
protected:
    static inline const QString service = QStringLiteral("service");
    static inline const QString sessionItem = QStringLiteral("service/customer-session.v1");

    void signIn(int serial = 1)
    {
        backend.sessionsIssued = serial;
        runTask(api.signIn(CustomerSession::fromJson(backend.sessionJson(serial))));
    }

    TestClock clock;
    LoopbackBackend backend;
    FakeSecretStore secrets;
    KeychainStore keychain{secrets, service};
    CustomerAPI api{endpointsOf(backend), keychain};
};

} // namespace zindle::testing
