#pragma once
// What the controller asks of the floating hub: show it for a session, show the tone it switched to and the route
// the session took, clear its result view and hide it. ZindleApp joins it to the hub; tests count the calls. Main
// thread.

namespace zindle {

class HubLink
{
public:
    virtual ~HubLink() = default;
    virtual void show() = 0;
    virtual void showTone() = 0;
    // Orders the result panel out and empties the result view.
    virtual void clearResult() = 0;
    virtual void hide() = 0;
    // The session's route changed between the cloud and this computer: the strip shows the new one.
    virtual void refreshStrip() = 0;
};

} // namespace zindle
