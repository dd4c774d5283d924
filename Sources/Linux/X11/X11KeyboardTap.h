#pragma once
// The keyboard tap on X11. Raw XInput2 events on one connection report every key, modifier and click, whichever app
// has the focus. The swallowable chords are grabbed with synchronous XIGrabKeycode grabs on a second connection:
// the server freezes the keyboard until the grab is answered, so a thread of our own answers it and never waits
// long: when the main thread has not decided in time, the key goes on to the app. Lone Alt and Escape are never
// grabbed. Our own neutral key and paste keys come back as raw events and are left out.
//
// Main thread: start, stop and the queries; the handler is called there. The tap's thread owns both connections.

#include "Platform/KeyboardTap.h"

#include <bitset>
#include <memory>

namespace zindle {

class KeyMap;
class XConnection;

class X11KeyboardTap final : public KeyboardTap
{
public:
    X11KeyboardTap();
    ~X11KeyboardTap() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isHealthy() const override;
    QString unavailableReason() const override;
    void setSwallowable(std::vector<KeyChord> chords) override;
    void tapNeutralKey() override;
    bool isKeyDown(std::int64_t key) const override;
    std::uint64_t currentFlags() const override;

private:
    struct Session;
    class Reader;

    std::bitset<256> keysDown() const;

    std::unique_ptr<XConnection> queries_; // the main thread's, for the queries and the neutral key
    std::shared_ptr<const KeyMap> keys_;
    std::shared_ptr<Session> session_;
    std::unique_ptr<Reader> reader_;
    std::vector<KeyChord> chords_;
    QString reason_;
};

} // namespace zindle
