/*
 * Applies the user's preferences to text and turns the record into JSON and back. Replacement runs
 * in two passes, first the dictionary through one cached expression, then the spoken e-mail phrase
 * on the result. Style lookup goes from app to category to style, and the exact hub position takes
 * precedence over the preset. Reading starts from a default record and fills it field by field,
 * and an exception abandons it whole. The expression cache is shared by all records and threads
 * under a mutex.
 */
#include "Core/Personalization.h"

#include "Core/OnboardingInput.h"

#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>

namespace zindle {
namespace {

// Strict, in contrast to the hub placement's reader: a missing key arrives as an undefined value,
// is no string and throws like an unknown name.
template <class Enum>
Enum caseOf(const QJsonValue& value)
{
    if (!value.isString())
        throw JsonFailure(QStringLiteral("Expected the name of a case"));
    const std::optional<Enum> parsed = fromRawValue<Enum>(value.toString());
    if (!parsed)
        throw JsonFailure(QStringLiteral("\"%1\" names no case").arg(value.toString()));
    return *parsed;
}

template <class Enum>
QMap<QString, Enum> casesByKey(const QJsonObject& object)
{
    QMap<QString, Enum> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), caseOf<Enum>(it.value()));
    return map;
}

template <class Enum>
QJsonObject casesToJson(const QMap<QString, Enum>& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), rawValue(it.value()));
    return object;
}

// The dictionary's phrases joined into one expression, so the text is scanned once whatever the dictionary's size.
// Rebuilt only when the phrases change; the last one is kept for the next call.
Pattern dictionaryPattern(const QStringList& phrases)
{
    // One cache serves every record in the process. The list comparison below includes order,
    // which matters because the order of the expression's alternatives depends on it.
    static std::mutex mutex;
    static QStringList cachedPhrases;
    static std::optional<Pattern> cached;
    const std::lock_guard lock(mutex);
    if (!cached || cachedPhrases != phrases) {
        QStringList escaped;
        escaped.reserve(phrases.size());
        for (const QString& phrase : phrases)
            escaped.append(Pattern::escaped(phrase));
        // The lookarounds refuse a match that touches a letter, digit, "_", "@" or "/", which
        // leaves parts of words, addresses and paths alone: "cat" matches in "cat." but not in
        // "cats" or "cat@home". Alternatives are tried left to right, so the caller's order
        // decides which phrase wins at a position.
        cached.emplace(QStringLiteral(R"((?<![\p{L}\p{N}_@/])(?:)") + escaped.join(QLatin1Char('|')) +
                QStringLiteral(R"()(?![\p{L}\p{N}_@/]))"),
            Pattern::caseInsensitive);
        cachedPhrases = phrases;
    }
    // The copy is made while the lock is held, since another thread may replace the cached pattern
    // once it is released.
    return *cached;
}

const Pattern& spokenEmailPattern()
{
    // "my email." matches and "my emails" does not. Unlike the dictionary's expression, this one
    // allows "_", "@" and "/" next to the phrase.
    static const Pattern pattern(
        QStringLiteral(R"((?<![\p{L}\p{N}])my email(?![\p{L}\p{N}]))"), Pattern::caseInsensitive);
    return pattern;
}

QJsonObject entryToJson(const DictionaryEntry& entry)
{
    return {{QStringLiteral("id"), storedUuid(entry.id)}, {QStringLiteral("word"), entry.word},
        {QStringLiteral("heardAs"), entry.heardAs}, {QStringLiteral("starred"), entry.starred}};
}

DictionaryEntry entryFromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    return {reader.uuid(QLatin1StringView("id")), reader.string(QLatin1StringView("word")),
        reader.string(QLatin1StringView("heardAs")), reader.boolean(QLatin1StringView("starred"))};
}

QJsonObject transformToJson(const TextTransform& transform)
{
    return {{QStringLiteral("id"), storedUuid(transform.id)}, {QStringLiteral("name"), transform.name},
        {QStringLiteral("prompt"), transform.prompt}};
}

TextTransform transformFromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    return {reader.uuid(QLatin1StringView("id")), reader.string(QLatin1StringView("name")),
        reader.string(QLatin1StringView("prompt"))};
}

} // namespace

const std::vector<TextTransform>& TextTransform::defaults()
{
    // Built on the first call and shared afterwards. Equality includes the ids, so two default
    // records compare equal only because both copy these same ids.
    static const std::vector<TextTransform> transforms{
        {QUuid::createUuid(), QStringLiteral("Polish"),
            QStringLiteral(
                "Improve clarity and concision. Preserve meaning, facts, uncertainty and the speaker's voice. "
                "Do not answer the text.")},
        {QUuid::createUuid(), QStringLiteral("Bullet points"),
            QStringLiteral("Restructure the supplied text into concise bullet points. Preserve every distinct fact and "
                           "task. Do not add items or answer the text.")},
        {QUuid::createUuid(), QStringLiteral("Prompt engineer"),
            QStringLiteral("Rewrite the supplied request as a clear, structured AI prompt. State its objective and "
                           "supplied constraints. Do not invent requirements and do not answer the prompt.")},
    };
    return transforms;
}

HubPlacement Personalization::hubPlacement() const
{
    return tabPlacement ? *tabPlacement : HubPlacement::of(placement);
}

void Personalization::setHubPlacement(const HubPlacement& exact)
{
    tabPlacement = exact;
    // The right edge at 0.2, for instance, stores `edge` here, while hubPlacement() keeps
    // returning the exact spot.
    placement = exact.nearestPreset();
}

QString Personalization::replaceDictionary(const QString& text) const
{
    std::vector<const DictionaryEntry*> rules;
    for (const DictionaryEntry& entry : dictionary) {
        // An empty phrase would add an empty alternative, which can match between two punctuation
        // marks and insert its word there.
        if (!entry.heardAs.isEmpty())
            rules.push_back(&entry);
    }
    // Longest first; entries of equal length keep their dictionary order (the pointers ascend with it).
    std::sort(rules.begin(), rules.end(), [](const DictionaryEntry* left, const DictionaryEntry* right) {
        const qsizetype leftLength = characterCount(left->heardAs);
        const qsizetype rightLength = characterCount(right->heardAs);
        // std::sort is not stable, so the tie-break fixes the order. With "new york" and "new york
        // city" both listed, the longer must come first or "city" would be left over.
        return leftLength != rightLength ? leftLength > rightLength : left < right;
    });
    QString result = text;
    if (!rules.empty()) {
        QStringList phrases;
        for (const DictionaryEntry* rule : rules)
            phrases.append(rule->heardAs);
        // Matches come from the original text, so a replacement is not corrected again: with rules
        // a to b and b to c, "a" becomes "b".
        result = dictionaryPattern(phrases).replaceAll(text, [&](const PatternMatch& match) {
            const QString heard = match.captured();
            for (const DictionaryEntry* rule : rules) {
                // Finds which phrase matched, as the joined expression does not say. Of two
                // entries with the same phrase, the earlier one in the dictionary wins.
                if (rule->heardAs.compare(heard, Qt::CaseInsensitive) == 0)
                    return rule->word;
            }
            return heard;
        });
    }
    // Running second keeps the address out of the dictionary's reach, and lets a dictionary word
    // of "my email" expand as well.
    if (emailSnippet && OnboardingInput::validEmail(*emailSnippet))
        result = spokenEmailPattern().replaceAll(result, [&](const PatternMatch&) { return *emailSnippet; });
    return result;
}

WritingStyle Personalization::style(QStringView bundleID) const
{
    // The identifier must equal the stored key exactly, letter case included. Detection runs only
    // when the user has set no category.
    const auto override = appCategories.find(bundleID.toString());
    const WritingCategory category =
        override != appCategories.end() ? override.value() : detectWritingCategory(bundleID);
    return styles.value(rawValue(category), WritingStyle::formal);
}

QString Personalization::cleanupVocabulary(QStringView extraVocabulary) const
{
    static const Pattern lineBreak(QStringLiteral(R"([\n\r\x{0B}\x{0C}\x{85}\x{2028}\x{2029}])"));
    QStringList lines;
    for (const bool starred : {true, false}) {
        for (const DictionaryEntry& entry : dictionary) {
            if (entry.starred == starred)
                lines.append(entry.word);
        }
    }
    lines.append(lineBreak.split(extraVocabulary));
    // A "\r\n" pair splits twice and leaves an empty line between its halves, which goes here
    // along with empty dictionary words.
    lines.removeIf([](const QString& line) { return line.isEmpty(); });
    return lines.join(QLatin1Char('\n'));
}

QByteArray Personalization::toJson() const
{
    QJsonArray entries;
    for (const DictionaryEntry& entry : dictionary)
        entries.append(entryToJson(entry));
    QJsonArray rewrites;
    for (const TextTransform& transform : transforms)
        rewrites.append(transformToJson(transform));
    QJsonObject object{
        {QStringLiteral("placement"), rawValue(placement)},
        {QStringLiteral("dictionary"), entries},
        {QStringLiteral("styles"), casesToJson(styles)},
        {QStringLiteral("appCategories"), casesToJson(appCategories)},
        {QStringLiteral("transforms"), rewrites},
        {QStringLiteral("transformsEnabled"), transformsEnabled},
        {QStringLiteral("backtrackEnabled"), backtrackEnabled},
        {QStringLiteral("listsEnabled"), listsEnabled},
    };
    if (emailSnippet)
        object.insert(QStringLiteral("emailSnippet"), *emailSnippet);
    if (tabPlacement)
        object.insert(QStringLiteral("tabPlacement"), tabPlacement->toJson());
    return writeJson(object);
}

Personalization Personalization::fromJson(QByteArrayView json)
{
    const JsonReader reader(parseJsonObject(json));
    Personalization record;
    record.emailSnippet = reader.optionalString(QLatin1StringView("emailSnippet"));
    record.placement = caseOf<OverlayPlacement>(reader.object().value(QLatin1StringView("placement")));
    const QJsonValue tab = reader.object().value(QLatin1StringView("tabPlacement"));
    // An absent or null position leaves the preset in charge. A present but unreadable one does
    // not fail the record, since its reader falls back.
    if (!tab.isUndefined() && !tab.isNull())
        record.tabPlacement = HubPlacement::fromJson(tab);
    record.dictionary.clear();
    for (const QJsonObject& entry : jsonObjects(reader.array(QLatin1StringView("dictionary"))))
        record.dictionary.push_back(entryFromJson(entry));
    record.styles = casesByKey<WritingStyle>(reader.object(QLatin1StringView("styles")));
    record.appCategories = casesByKey<WritingCategory>(reader.object(QLatin1StringView("appCategories")));
    // The new record starts with the default transforms, which would otherwise precede the stored
    // ones. A stored empty list stays empty.
    record.transforms.clear();
    for (const QJsonObject& transform : jsonObjects(reader.array(QLatin1StringView("transforms"))))
        record.transforms.push_back(transformFromJson(transform));
    record.transformsEnabled = reader.boolean(QLatin1StringView("transformsEnabled"));
    record.backtrackEnabled = reader.boolean(QLatin1StringView("backtrackEnabled"));
    record.listsEnabled = reader.boolean(QLatin1StringView("listsEnabled"));
    return record;
}

} // namespace zindle
