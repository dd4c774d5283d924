// What the window asks of the desktop for the permissions: the microphone, and a page of the system settings.
// On this desktop nothing prompts: the microphone is allowed when the sound server has an input, so without one
// the sound settings open, and the state is read again either way.

#include "AppStore/AppStore.h"

#include "Platform/Desktop.h"
#include "Platform/Microphone.h"
#include "Platform/Opener.h"

namespace zindle {

void AppStore::requestMicrophone()
{
    if (!services_.desktop.microphone->hasInput())
        openSettings(QStringLiteral("Privacy_Microphone"));
    refreshPermissions();
}

void AppStore::openSettings(const QString& page)
{
    if (services_.desktop.opener)
        services_.desktop.opener->openSettings(page);
}

} // namespace zindle
