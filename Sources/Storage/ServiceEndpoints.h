#pragma once
// The addresses of the services the app talks to, read in one place from the settings keys "endpoint.*". Each is
// an origin (scheme, host and port; the paths are the callers'). An unset key gives the service's public origin;
// the product backend, its client key and the analytics ingest are empty unless set, and then nothing is sent to
// them and the interface says that this build has no cloud account. An origin may be given in its HTTP form (https,
// or http to this computer) or its web-socket form (wss, or ws to this computer); it is kept in its HTTP form, from
// which the web-socket one is made. A stored address that is not an origin, or unencrypted to another computer, is
// not used: its key reads as unset, and a sentence in `refused` says so. Main thread.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zindle {

class SettingsFile;

struct ServiceEndpoints
{
    QUrl openRouter;
    QUrl openAI;
    QUrl elevenLabs;
    QUrl deepgram;
    QUrl modelHub;
    QUrl backend; // empty: this build has no cloud account
    QString backendKey; // the backend's public client key, sent as "apikey"
    QUrl analytics; // empty: no analytics are sent
    QStringList refused; // one sentence for each stored address that is not used, naming its setting

    static ServiceEndpoints defaults();
    static ServiceEndpoints read(const SettingsFile& settings);

    bool hasBackend() const { return !backend.isEmpty(); }

    // The web-socket origin beside an HTTP one: ws for http (or ws), wss otherwise.
    static QUrl webSocketOrigin(const QUrl& origin);
};

} // namespace zindle
