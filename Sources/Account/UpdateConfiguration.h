#pragma once
// Whether this build can update itself: it needs an https feed address with a host and the public Ed25519 key that
// signs the feed, both set when the build is configured (ZINDLE_UPDATE_FEED, ZINDLE_UPDATE_PUBLIC_KEY) and empty
// by default. Any thread.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zindle {

struct UpdateAvailability
{
    bool available = false;
    QString reason; // why not, when not available
    QUrl feed;
    QByteArray publicKey; // the raw 32 bytes
};

namespace UpdateConfiguration {

// This build's availability.
UpdateAvailability current();
// The availability for a feed address and a base64 public key.
UpdateAvailability evaluate(const QString& feed, const QString& publicKeyBase64);

} // namespace UpdateConfiguration
} // namespace zindle
