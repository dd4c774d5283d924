#pragma once
// What the interface self-tests drive, handed over by the program in place of its normal start: the app's one
// controller and the desktop it was built on, an inserter of the controller's kind, the voice levels that the hubs
// the checks create draw from, and the model hub for the checks that install models. Outlives every check. Main
// thread.

#include "Feedback/WaveformSignal.h"
#include "Hub/HubServices.h"
#include "Insertion/TextInserter.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class AppStore;
class Screens;
struct Desktop;

class VerificationContext
{
public:
    VerificationContext(AppStore& store, Desktop& desktop, QUrl modelHub);
    ~VerificationContext();

    AppStore& store;
    Desktop& desktop;
    const QUrl modelHub;
    TextInserter inserter;
    WaveformSignal waveform;

    // The hub's services on these screens; `notched` gives the primary screen a camera housing in its top edge, the
    // only way a Linux screen gets one.
    HubServices hubServices(bool notched);
    // The Accessibility permission as the controller reads it: the keyboard tap can work.
    bool accessibilityTrusted() const;
    // The clipboard's plain text; nothing when it holds none.
    std::optional<QString> clipboardText() const;

private:
    std::unique_ptr<Screens> notchedScreens_;
};

} // namespace zindle
