#pragma once
// Every service of the desktop that the app uses, behind the small interfaces of this folder. ZindleApp builds one
// from the real Linux back ends; tests build one from the stand-ins of Tests/Doubles. Owned for the process's life.

#include <memory>

namespace zindle {

class Accessibility;
class AccessibilityBus;
class Appearance;
class Clipboard;
class KeyboardTap;
class Microphone;
class Opener;
class PasteKeys;
class RunningApps;
class Screens;
class SecretStore;
class SoundOutput;
class SystemEvents;

struct Desktop
{
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<KeyboardTap> keyboard;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<SoundOutput> sound;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<PasteKeys> pasteKeys;
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<AccessibilityBus> accessibilityBus;
    std::unique_ptr<RunningApps> apps;
    std::unique_ptr<Screens> screens;
    std::unique_ptr<Appearance> appearance;
    std::unique_ptr<SystemEvents> system;
    std::unique_ptr<Opener> opener;

    Desktop();
    ~Desktop();
    Desktop(Desktop&&) noexcept;
    Desktop& operator=(Desktop&&) noexcept;
};

} // namespace zindle
