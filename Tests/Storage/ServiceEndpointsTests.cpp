/*
 * Checks how addresses typed into a settings file become the origins the program connects to. The
 * tests put values under endpoint keys into a SettingsFile in a temporary folder, let
 * ServiceEndpoints::read judge them, and compare the outcome with literal URLs or with
 * ServiceEndpoints::defaults(). Origins are held in their http or https form, and webSocketOrigin
 * turns one into ws or wss at the point of use. A refused address falls back to the default, or to
 * nothing where there is none, and leaves a sentence in refused. The last test also counts log
 * lines through a Qt message handler.
 */
#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"

#include "Support/Files/Files.h"

#include <gtest/gtest.h>

using namespace zindle;

namespace {

// Global because a Qt message handler is a plain function pointer and has no object to write to.
// It is not emptied between tests, so a test clears it before use.
QStringList logged;

// Keeps messages of every type, so a debug line would spoil the counts as much as a warning.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged.append(message);
}

} // namespace

TEST(ServiceEndpoints, UnsetKeysGiveThePublicOriginsAndNoBackend)
{
    const TemporaryFolder folder(QStringLiteral("endpoints-"));
    // Nothing has written s.json, so this reads a settings file with no keys at all.
    const ServiceEndpoints endpoints = ServiceEndpoints::read(SettingsFile(folder.filePath(QStringLiteral("s.json"))));
    EXPECT_EQ(endpoints.openAI, QUrl(QStringLiteral("https://api.openai.com")));
    EXPECT_EQ(endpoints.modelHub, QUrl(QStringLiteral("https://huggingface.co")));
    EXPECT_FALSE(endpoints.hasBackend());
    EXPECT_TRUE(endpoints.backendKey.isEmpty() && endpoints.analytics.isEmpty());
    // An https origin gives wss. The host stays the same.
    EXPECT_EQ(ServiceEndpoints::webSocketOrigin(endpoints.deepgram), QUrl(QStringLiteral("wss://api.deepgram.com")));
}

TEST(ServiceEndpoints, OnlyEncryptedOriginsOrLoopbackAreUsed)
{
    const TemporaryFolder folder(QStringLiteral("endpoints-"));
    SettingsFile settings(folder.filePath(QStringLiteral("s.json")));
    // The slash at the end is dropped on reading: the expected origin below has none, and QUrl
    // holds the two forms to be different.
    settings.setString(QLatin1StringView("endpoint.backend"), QStringLiteral("https://backend.example.org/"));
    settings.setString(QLatin1StringView("endpoint.backendKey"), QStringLiteral("public-key"));
    // Plain http passes here because the host is loopback. The Deepgram line below has the same
    // scheme with a remote host and is refused.
    settings.setString(QLatin1StringView("endpoint.openai"), QStringLiteral("http://127.0.0.1:8123"));
    settings.setString(QLatin1StringView("endpoint.deepgram"), QStringLiteral("http://deepgram.example.org"));
    // An origin is a scheme, a host and perhaps a port. This value adds a user name and password,
    // the next one a path and a query, and each is refused as a whole, not trimmed to its host.
    settings.setString(QLatin1StringView("endpoint.elevenlabs"), QStringLiteral("https://user:pw@example.org"));
    settings.setString(QLatin1StringView("endpoint.openrouter"), QStringLiteral("https://example.org/api?x=1"));
    // A boolean where text is expected counts as no address, so analytics stays empty.
    settings.setBoolean(QLatin1StringView("endpoint.analytics"), true);
    settings.setString(QLatin1StringView("endpoint.modelHub"), QStringLiteral("not a url at all"));

    const ServiceEndpoints endpoints = ServiceEndpoints::read(settings);
    const ServiceEndpoints defaults = ServiceEndpoints::defaults();
    EXPECT_EQ(endpoints.backend, QUrl(QStringLiteral("https://backend.example.org")));
    EXPECT_TRUE(endpoints.hasBackend());
    EXPECT_EQ(endpoints.backendKey, QStringLiteral("public-key"));
    EXPECT_EQ(endpoints.openAI, QUrl(QStringLiteral("http://127.0.0.1:8123")));
    EXPECT_EQ(ServiceEndpoints::webSocketOrigin(endpoints.openAI), QUrl(QStringLiteral("ws://127.0.0.1:8123")));
    // From here on, each refused key must give exactly its default, with no part of the refused
    // value left in it.
    EXPECT_EQ(endpoints.deepgram, defaults.deepgram);
    EXPECT_EQ(endpoints.elevenLabs, defaults.elevenLabs);
    EXPECT_EQ(endpoints.openRouter, defaults.openRouter);
    EXPECT_EQ(endpoints.modelHub, defaults.modelHub);
    EXPECT_TRUE(endpoints.analytics.isEmpty());
}

TEST(ServiceEndpoints, AWebSocketOriginServesBothFormsAndIsPlainOnlyToThisComputer)
{
    const TemporaryFolder folder(QStringLiteral("endpoints-"));
    SettingsFile settings(folder.filePath(QStringLiteral("s.json")));
    settings.setString(QLatin1StringView("endpoint.deepgram"), QStringLiteral("ws://127.0.0.1:8123"));
    settings.setString(QLatin1StringView("endpoint.elevenlabs"), QStringLiteral("wss://speech.example.org"));
    settings.setString(QLatin1StringView("endpoint.openai"), QStringLiteral("ws://speech.example.org"));
    settings.setString(QLatin1StringView("endpoint.openrouter"), QStringLiteral("https://example.org/api?x=1"));
    settings.setString(QLatin1StringView("endpoint.analytics"), QStringLiteral("http://ingest.example.org"));

    const ServiceEndpoints endpoints = ServiceEndpoints::read(settings);
    EXPECT_EQ(endpoints.deepgram, QUrl(QStringLiteral("http://127.0.0.1:8123")));
    EXPECT_EQ(ServiceEndpoints::webSocketOrigin(endpoints.deepgram), QUrl(QStringLiteral("ws://127.0.0.1:8123")));
    EXPECT_EQ(endpoints.elevenLabs, QUrl(QStringLiteral("https://speech.example.org")));
    EXPECT_EQ(
        ServiceEndpoints::webSocketOrigin(endpoints.elevenLabs), QUrl(QStringLiteral("wss://speech.example.org")));
    // An origin already in WebSocket form comes back unchanged.
    EXPECT_EQ(ServiceEndpoints::webSocketOrigin(QUrl(QStringLiteral("ws://localhost:9"))),
        QUrl(QStringLiteral("ws://localhost:9")));

    // Each address that is not used is named, with what is used in its place.
    EXPECT_EQ(endpoints.openAI, ServiceEndpoints::defaults().openAI);
    EXPECT_TRUE(endpoints.analytics.isEmpty());
    // The order is the one in which read takes the keys, not the one they were set in: openrouter
    // was set after openai yet comes first. The reason quotes the scheme that was typed, ws or
    // http. The analytics sentence names no replacement, since that address has no default.
    EXPECT_EQ(endpoints.refused,
        (QStringList{QStringLiteral("The setting endpoint.openrouter is not used: it is not an address such as "
                                    "https://example.org. Zindle uses https://openrouter.ai instead."),
            QStringLiteral("The setting endpoint.openai is not used: Zindle connects without encryption (ws://) only "
                           "to this computer. Zindle uses https://api.openai.com instead."),
            QStringLiteral("The setting endpoint.analytics is not used: Zindle connects without encryption (http://) "
                           "only to this computer.")}));
    EXPECT_TRUE(ServiceEndpoints::defaults().refused.isEmpty());
}

TEST(ServiceEndpoints, AnEmptyAddressGivesTheDefaultAndLogsNothing)
{
    const TemporaryFolder folder(QStringLiteral("endpoints-"));
    SettingsFile settings(folder.filePath(QStringLiteral("s.json")));
    settings.setString(QLatin1StringView("endpoint.backend"), QString());
    // A lone space counts as empty, just like the empty strings around it.
    settings.setString(QLatin1StringView("endpoint.analytics"), QStringLiteral(" "));
    settings.setString(QLatin1StringView("endpoint.openai"), QString());

    logged.clear();
    // Installed only after the settings are set up, and put back before the checks, so the list
    // holds what was logged in between.
    const QtMessageHandler previous = qInstallMessageHandler(&recordMessage);
    const ServiceEndpoints endpoints = ServiceEndpoints::read(settings);
    // Copied now because the second read appends to the same list.
    const QStringList afterEmpty = logged;
    // A wrong address still says why it is ignored.
    settings.setString(QLatin1StringView("endpoint.backend"), QStringLiteral("http://backend.example.org"));
    // Only the log line matters here, so the result is dropped.
    ServiceEndpoints::read(settings);
    qInstallMessageHandler(previous);

    EXPECT_FALSE(endpoints.hasBackend());
    EXPECT_TRUE(endpoints.analytics.isEmpty());
    EXPECT_EQ(endpoints.openAI, ServiceEndpoints::defaults().openAI);
    EXPECT_TRUE(afterEmpty.isEmpty()) << afterEmpty.join(u'\n').toStdString();
    // One line for both reads together: the first gave none, and in the second the blank analytics
    // and openai keys stay silent while the plain http backend is reported.
    EXPECT_EQ(logged.size(), 1);
}
