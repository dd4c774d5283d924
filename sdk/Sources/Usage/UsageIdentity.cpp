/*
 * Collects the host's settings from the environment, falls back to a process name, and turns clock
 * times and random bytes into text. The three environment readers share one helper that folds an
 * empty value into none, so callers need test only for presence. Nothing is cached here between
 * calls. Times are split into UTC fields and joined by hand, so the machine's time zone doesn't
 * affect the result.
 */
#include "Usage/UsageIdentity.h"

#include "PlatformSupport/Environment.h"

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <cerrno>
#include <ctime>

#include <sys/random.h>
#include <sys/time.h>

namespace kvt::UsageIdentity {
namespace {

std::optional<QString> nonEmptyVariable(const char* name)
{
    std::optional<QString> value = environmentVariable(QLatin1String(name));
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// Fills with zeros on the left up to the width and never cuts a longer number: 7 at width 3 gives
// "007".
QString padded(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString processName()
{
    // The kernel ends this name with a newline, which trimmed() removes, and keeps at most 15
    // bytes of it.
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromUtf8(comm.readAll()).trimmed();
    return QString::fromUtf8(program_invocation_short_name);
}

} // namespace

std::optional<QString> hostProvidedAppId()
{
    return nonEmptyVariable("KVT_APP_ID");
}

std::optional<QString> hostProvidedApiKey()
{
    return nonEmptyVariable("KVT_API_KEY");
}

std::optional<QString> hostProvidedIngestEndpoint()
{
    return nonEmptyVariable("KVT_INGEST_ENDPOINT");
}

std::optional<QString> hostProvidedDeviceId()
{
    return std::nullopt;
}

QString defaultAppIdentifier()
{
    // A Qt host names itself through its organisation domain and application name, as a reverse-domain id.
    if (QCoreApplication::instance() && !QCoreApplication::organizationDomain().isEmpty() &&
        !QCoreApplication::applicationName().isEmpty()) {
        return QCoreApplication::organizationDomain() + QLatin1Char('.') + QCoreApplication::applicationName();
    }
    return processName();
}

qint64 systemNowMs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // Seconds are widened before the multiplication so that a 32-bit time_t can't overflow; the
    // microseconds are cut to whole milliseconds.
    return qint64(now.tv_sec) * 1000 + qint64(now.tv_usec) / 1000;
}

QString iso8601(qint64 millisecondsSince1970)
{
    // Floor division, so that the millisecond part is 0-999 before 1970 too.
    qint64 seconds = millisecondsSince1970 / 1000;
    qint64 milliseconds = millisecondsSince1970 % 1000;
    // The remainder takes the sign of the dividend: -1500 divides into -1 and -500, which becomes
    // -2 seconds and 500 milliseconds.
    if (milliseconds < 0) {
        milliseconds += 1000;
        seconds -= 1;
    }
    const time_t time = time_t(seconds);
    tm parts{};
    gmtime_r(&time, &parts);
    return padded(qint64(parts.tm_year) + 1900, 4) + QLatin1Char('-') + padded(parts.tm_mon + 1, 2) + QLatin1Char('-') +
        padded(parts.tm_mday, 2) + QLatin1Char('T') + padded(parts.tm_hour, 2) + QLatin1Char(':') +
        padded(parts.tm_min, 2) + QLatin1Char(':') + padded(parts.tm_sec, 2) + QLatin1Char('.') +
        padded(milliseconds, 3) + QLatin1Char('Z');
}

QString generateUUID()
{
    std::array<unsigned char, 16> bytes{};
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes after the bytes already filled.
    while (filled < bytes.size()) {
        const ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count > 0)
            filled += size_t(count);
        else if (errno != EINTR)
            qFatal("The system's random source failed");
    }
    // The high four bits of byte 6 hold the version and the top two of byte 8 the variant: 0xFF
    // becomes 0x4F and 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;
    bytes[8] = (bytes[8] & 0x3F) | 0x80;
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.append(QLatin1Char('-'));
        text.append(QLatin1Char(digits[bytes[i] >> 4]));
        text.append(QLatin1Char(digits[bytes[i] & 0x0F]));
    }
    return text;
}

} // namespace kvt::UsageIdentity
