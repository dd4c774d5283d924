/*
 * Judges a feed address and a key together: both must hold, or the result carries only a reason.
 */
#include "Account/UpdateConfiguration.h"

using namespace Qt::StringLiterals;

namespace zindle::UpdateConfiguration {

UpdateAvailability current()
{
    return evaluate(QStringLiteral(ZINDLE_UPDATE_FEED), QStringLiteral(ZINDLE_UPDATE_PUBLIC_KEY));
}

UpdateAvailability evaluate(const QString& feed, const QString& publicKeyBase64)
{
    const QUrl url(feed.trimmed(), QUrl::StrictMode);
    const auto key =
        QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The length is tested after decoding: 32 bytes are 44 characters of base64, and a well-formed
    // key of 31 bytes is refused.
    if (!url.isValid() || url.scheme() != "https"_L1 || url.host().isEmpty() || !key || key.decoded.size() != 32)
        return {.reason = u"Updates aren't set up for this build yet"_s};
    return {.available = true, .feed = url, .publicKey = *key};
}

} // namespace zindle::UpdateConfiguration
