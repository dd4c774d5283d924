#pragma once
// Opening things the way the desktop does: a web address in the browser, a folder in the file manager, a settings
// page of the system settings, an installed app by its desktop-file id. Main thread; each call returns at once and
// says whether the desktop accepted it.

#include <QString>
#include <QUrl>

namespace zindle {

class Opener
{
public:
    virtual ~Opener() = default;

    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openFolder(const QString& path) = 0;
    // A page of the system settings, named as the app knows it ("Privacy_Microphone", "Sound", "Bluetooth"...).
    virtual bool openSettings(const QString& page) = 0;
    // Starts the app of that desktop-file id ("org.mozilla.firefox.desktop"), or raises it when it runs.
    virtual bool openApplication(const QString& desktopId) = 0;
};

} // namespace zindle
