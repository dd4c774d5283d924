// Storing one entry of the personal dictionary after the checks every editor relies on: a written form of up to
// 120 characters with at least one letter or digit, a heard form of up to 120, and no duplicate of either.

#include "AppStore/AppStore.h"

#include "Support/Text/Characters.h"

namespace zindle {

namespace {

constexpr qsizetype dictionaryTextLimit = 120;

bool hasLetterOrDigit(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : text.at(i).unicode();
        if (QChar::isLetterOrNumber(code) || QChar::isMark(code))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> AppStore::saveDictionary(DictionaryEntry entry)
{
    entry.word = trimmed(entry.word);
    entry.heardAs = trimmed(entry.heardAs);
    if (entry.word.isEmpty() || characterCount(entry.word) > dictionaryTextLimit || !hasLetterOrDigit(entry.word))
        return QStringLiteral("Enter a word or phrase of up to 120 characters.");
    if (characterCount(entry.heardAs) > dictionaryTextLimit)
        return QStringLiteral("Keep the correction phrase under 120 characters.");
    const QString word = lowercased(entry.word);
    const QString heard = lowercased(entry.heardAs);
    for (const DictionaryEntry& other : preferences->dictionary) {
        if (other.id == entry.id)
            continue;
        if (lowercased(other.word) == word || (!heard.isEmpty() && lowercased(other.heardAs) == heard))
            return QStringLiteral("That word or correction already exists.");
    }
    Personalization next = preferences;
    const auto same = std::find_if(next.dictionary.begin(), next.dictionary.end(),
        [&](const DictionaryEntry& stored) { return stored.id == entry.id; });
    if (same != next.dictionary.end())
        *same = entry;
    else
        next.dictionary.push_back(entry);
    preferences = std::move(next);
    return std::nullopt;
}

} // namespace zindle
