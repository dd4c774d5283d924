// Feeds any text to the command grammars, which read spoken and typed words: none may crash or hang on it.

#include "Commands/Device/DeviceAction.h"
#include "Commands/Files/FileCommandWorkflow.h"
#include "Core/ZindleError.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    zindle::FileCommandWorkflow::parse(text);
    zindle::FileCommandWorkflow::requiresFileWorkflow(text);
    zindle::DeviceAction::explicitlyRequestsPlaybackToggle(text);
    try {
        zindle::DeviceAction::parse(text);
    } catch (const zindle::ZindleError&) {
        // A refusal with its hint is the grammar's answer to most texts.
    }
    return 0;
}
