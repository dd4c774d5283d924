#include "Cleanup/Prompts/CleanupOptions.h"

#include "Cleanup/Rules/TextCuts.h"
#include "Support/Text/Pattern.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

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

QString withoutAngleBrackets(QStringView text)
{
    QString result = text.toString();
    result.remove(u'<');
    result.remove(u'>');
    return result;
}

} // namespace

QString CleanupOptions::safeName(QStringView name)
{
    static const Pattern whitespace(uR"re(\s+)re"_s);
    QString replaced;
    for (char32_t scalar : name.toUcs4())
        replaced += isUnsafeInName(scalar) ? u" "_s : QString::fromUcs4(&scalar, 1);
    QString spaced = whitespace.replaceAll(replaced, u" "_s);
    qsizetype start = 0;
    qsizetype end = spaced.size();
    while (start < end && (spaced[start] == u' ' || spaced[start] == u'\t'))
        ++start;
    while (end > start && (spaced[end - 1] == u' ' || spaced[end - 1] == u'\t'))
        --end;
    return spaced.mid(start, end - start);
}

QString CleanupOptions::suffix(QStringView text, qsizetype units)
{
    return trailingUtf16(text, units);
}

QJsonObject CleanupOptions::json() const
{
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
            {u"name"_s, leadingUtf16(safeName(app->name), 60)},
            {u"category"_s, rawValue(app->category)},
        };
    }
    if (before) {
        const QString context = suffix(withoutAngleBrackets(*before), 120);
        if (!context.isEmpty())
            object[u"before"_s] = context;
    }
    return object;
}

std::optional<CleanupTask> CleanupTasks::transform(const TextTransform& transform)
{
    static constexpr std::array builtInTasks{
        CleanupTask::transformPolish, CleanupTask::transformBullets, CleanupTask::transformPrompt};
    const std::vector<TextTransform>& builtIns = TextTransform::defaults();
    for (std::size_t index = 0; index < builtIns.size() && index < builtInTasks.size(); ++index) {
        if (builtIns[index].prompt == transform.prompt)
            return builtInTasks[index];
    }
    return std::nullopt;
}

} // namespace zindle
