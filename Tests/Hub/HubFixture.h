#pragma once
// The hub on the controller of the store fixture: stand-in screens (one of them can be given a notch), a voice
// buffer, and a copy that lands on the stand-in clipboard.

#include "AppStore/StoreFixture.h"
#include "Feedback/WaveformSignal.h"
#include "Hub/RecordingPanel.h"

namespace zindle {
class FileDumpStore;
}

namespace zindle::testing {

class HubFixture : public StoreFixture
{
protected:
    // The hub's cancelled waits end on later turns, while the test clock still exists.
    ~HubFixture() override
    {
        hubPanel.reset();
        settle();
    }

    RecordingPanel& makeHub(bool preview = true)
    {
        hubPanel.reset();
        settle();
        if (!store)
            makeStore();
        hubPanel = std::make_unique<RecordingPanel>(
            HubSubjects{*store, store->session(), store->library()}, services(), preview);
        return *hubPanel;
    }

    HubServices services()
    {
        return HubServices{*fake.screens, waveform,
            [this](const QString& text) { return fake.clipboard->setText(text) && fake.clipboard->text() == text; },
            [this](const ClipboardEntry& entry) { inserted.push_back(entry.text); }, fileDump};
    }

    // A screen whose top edge has a camera housing 200 wide and 32 high in its middle.
    void giveNotch() { fake.screens->list.front().notch = QRect(700, 0, 200, 32); }

    void placeAt(const HubPlacement& placement)
    {
        store->preferences.update([&](Personalization& p) { p.setHubPlacement(placement); });
        settle();
    }

    void setPhase(SessionPhase phase)
    {
        store->sessionState().phase = phase;
        settle();
    }

    // Lets queued reactions and woken tasks run, as later turns of the loop would.
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            runPending();
    }

    void advance(int milliseconds)
    {
        settle();
        clock.advance(std::chrono::milliseconds(milliseconds));
        settle();
    }

    WaveformSignal waveform;
    std::vector<QString> inserted;
    std::unique_ptr<RecordingPanel> hubPanel;
    FileDumpStore* fileDump = nullptr; // handed to the next hub made
};

} // namespace zindle::testing
