/*
 * Prepares the cleanup options for use outside the app's own types: it cleans and bounds the free
 * text, writes the options as JSON and matches a text transform to its built-in task. The prompt
 * text and the JSON share the same bounding functions, so both carry the same app name and
 * context.
 */
#include "Cleanup/Prompts/CleanupOptions.h"

#include "Cleanup/Rules/RuleText.h"
#include "Cleanup/Rules/TextCuts.h"
#include "Support/Text/Pattern.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// The line and paragraph separators are listed by value because their Unicode categories are
// neither control nor format.
bool isUnsafeInName(char32_t scalar)
{
    switch (scalar) {
    case U'<':
    case U'>':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        break;
    }
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

} // namespace

QString CleanupOptions::safeName(QStringView name)
{
    static const Pattern whitespace(uR"re(\s+)re"_s);
    QString replaced;
    // Going by code point keeps a surrogate pair whole. Unsafe characters become spaces rather
    // than vanish, so the words around them stay apart: "A<b>C" gives "A b C".
    for (char32_t scalar : name.toUcs4())
        replaced += isUnsafeInName(scalar) ? u" "_s : QString::fromUcs4(&scalar, 1);
    return RuleText::trimmedSpacesAndTabs(whitespace.replaceAll(replaced, u" "_s)).toString();
}

QString CleanupOptions::suffix(QStringView text, qsizetype units)
{
    return trailingUtf16(text, units);
}

QString CleanupOptions::boundedAppName(QStringView name)
{
    return leadingUtf16(safeName(name), 60);
}

QString CleanupOptions::boundedBefore(QStringView before)
{
    // Brackets go before the cut, so the 120 units are counted on the text that remains, taken
    // from its end, nearest the cursor.
    return suffix(withoutAngleBrackets(before), 120);
}

QJsonObject CleanupOptions::json() const
{
    // Both app and before start as null, so the keys are present even when nothing replaces them
    // below.
    QJsonObject object{
        {u"spelling"_s, british ? u"british"_s : u"american"_s},
        {u"backtrack"_s, backtrack},
        {u"lists"_s, lists},
        {u"tone"_s, rawValue(tone)},
        {u"vocabulary"_s, leadingUtf16(vocabulary, 3000)},
        {u"app"_s, QJsonValue::Null},
        {u"before"_s, QJsonValue::Null},
    };
    if (app) {
        object[u"app"_s] = QJsonObject{
            {u"name"_s, boundedAppName(app->name)},
            {u"category"_s, rawValue(app->category)},
        };
    }
    if (before) {
        const QString context = boundedBefore(*before);
        if (!context.isEmpty())
            object[u"before"_s] = context;
    }
    return object;
}

std::optional<CleanupTask> CleanupTasks::transform(const TextTransform& transform)
{
    // Paired by position with TextTransform::defaults(): reordering either list alone would assign
    // the wrong task.
    static constexpr std::array builtInTasks{
        CleanupTask::transformPolish, CleanupTask::transformBullets, CleanupTask::transformPrompt};
    const std::vector<TextTransform>& builtIns = TextTransform::defaults();
    for (std::size_t index = 0; index < builtIns.size() && index < builtInTasks.size(); ++index) {
        // Only the prompt text identifies a built-in, so one whose prompt was edited gets no task.
        if (builtIns[index].prompt == transform.prompt)
            return builtInTasks[index];
    }
    return std::nullopt;
}

} // namespace zindle
