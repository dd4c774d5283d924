/*
 * Defines Desktop's special members here, where every service type is complete, because the
 * unique_ptr members need that to delete what they own and the header just declares the types.
 */
#include "Platform/Desktop.h"

#include "Platform/Accessibility.h"
#include "Platform/AccessibilityBus.h"
#include "Platform/Appearance.h"
#include "Platform/Clipboard.h"
#include "Platform/KeyboardTap.h"
#include "Platform/Microphone.h"
#include "Platform/Opener.h"
#include "Platform/PasteKeys.h"
#include "Platform/RunningApps.h"
#include "Platform/Screens.h"
#include "Platform/SecretStore.h"
#include "Platform/SoundOutput.h"
#include "Platform/SystemEvents.h"

namespace zindle {

Desktop::Desktop() = default;
// Services are destroyed in reverse order of declaration, the opener first.
Desktop::~Desktop() = default;
Desktop::Desktop(Desktop&&) noexcept = default;
Desktop& Desktop::operator=(Desktop&&) noexcept = default;

} // namespace zindle
