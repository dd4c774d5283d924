/*
 * Packs a selection and the words spoken about it into one JSON object, and turns the model's
 * reply back into an operation with its text. decode() strips a code fence, parses, then checks
 * the operation and the length; a reply that fails ends in a ZindleError.
 */
#include "Cleanup/Cloud/VoiceSelectionEditor.h"

#include "Core/ZindleError.h"
#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"

using namespace Qt::StringLiterals;

namespace zindle::VoiceSelectionEditor {
namespace {

const QString unconfirmed = u"The edit could not be confirmed. Your selected text is unchanged."_s;

QString withoutFence(const QString& reply)
{
    if (reply.startsWith(u"```"_s) && reply.contains(u'\n') && reply.endsWith(u"```"_s)) {
        // The whole first line goes, and with it a language tag after the opening fence: with a
        // tag of four letters the text starts at 8. The three closing characters are cut as well.
        const qsizetype firstLine = reply.indexOf(u'\n') + 1;
        const qsizetype end = std::max(firstLine, reply.size() - 3);
        return trimmed(QStringView(reply).sliced(firstLine, end - firstLine));
    }
    return reply;
}

} // namespace

QByteArray input(QStringView selection, QStringView spoken)
{
    if (selection.size() > 16'000 || characterCount(spoken) > 8'000)
        throw ZindleError(u"Select a shorter passage for voice editing."_s);
    return writeJson(QJsonObject{{u"selected_text"_s, selection.toString()}, {u"spoken_words"_s, spoken.toString()}});
}

Output decode(QStringView reply)
{
    Output output;
    try {
        const JsonReader object(parseJsonObject(withoutFence(trimmed(reply)).toUtf8()));
        output = {object.string("operation"_L1), object.string("text"_L1)};
    } catch (const JsonFailure&) {
        throw ZindleError(unconfirmed);
    }
    const bool known = output.operation == u"edit" || output.operation == u"replace" || output.operation == u"clarify";
    if (!known || characterCount(output.text) > 32'000)
        throw ZindleError(unconfirmed);
    // A blank text is refused as well, so neither edit nor replace can stand for deleting the
    // selection.
    if (output.operation == u"clarify" || isBlank(output.text))
        throw ZindleError(
            u"That edit could refer to more than one thing. Select a smaller passage or name what to change."_s);
    return output;
}

} // namespace zindle::VoiceSelectionEditor
