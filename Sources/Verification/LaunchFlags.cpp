#include "Verification/LaunchFlags.h"

namespace zindle::LaunchFlags {

namespace {

struct Entry
{
    const char16_t* name;
    int operands;
    // Consulted only when no workspace preview is asked for, wherever its flag stands.
    bool yieldsToPreview = false;
};

constexpr Entry table[] = {
    {u"--verify-hosted-editor", 1},
    {u"--verify-native-editor-once", 1},
    {u"--research-local", 2},
    {u"--verify-model-memory", 1},
    {u"--verify-voice-placements", 1},
    {u"--verify-notch", 1},
    {u"--verify-formatting", 1},
    {u"--preview-workspace", 0},
    {u"--verify-local", 2, true},
    {u"--verify-native-editor", 1, true},
    {u"--verify-insertion", 1, true},
};

} // namespace

std::optional<Flag> counted(const QStringList& arguments)
{
    const bool preview = arguments.contains(QStringLiteral("--preview-workspace"));
    for (const Entry& entry : table) {
        if (entry.yieldsToPreview && preview)
            continue;
        const QString name = QString::fromUtf16(entry.name);
        const qsizetype position = arguments.indexOf(name);
        if (position < 0 || position + entry.operands >= arguments.size())
            continue;
        return Flag{name, arguments.mid(position + 1, entry.operands)};
    }
    return std::nullopt;
}

} // namespace zindle::LaunchFlags
