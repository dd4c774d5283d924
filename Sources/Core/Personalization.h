#pragma once
// The user's preference record: the e-mail address that "my email" becomes, where the hub sits, the personal
// dictionary, the writing style per kind of app and per-app overrides, the selection transforms and three cleanup
// switches; with its JSON form (the setting "personalization.v1") and the text rules that read it. A value; any
// thread.

#include "Core/HubPlacement.h"
#include "Core/WritingStyle.h"

#include <QByteArray>
#include <QMap>
#include <QUuid>

#include <optional>
#include <vector>

namespace zindle {

struct DictionaryEntry
{
    QUuid id;
    QString word; // the spelling the user wants
    QString heardAs; // what recognition tends to hear instead; empty: the word only guides cleanup
    bool starred = false;

    bool operator==(const DictionaryEntry&) const = default;
};

// A named rewrite of selected text.
struct TextTransform
{
    QUuid id;
    QString name;
    QString prompt;

    // "Polish", "Bullet points" and "Prompt engineer", with ids drawn once per process.
    static const std::vector<TextTransform>& defaults();

    bool operator==(const TextTransform&) const = default;
};

struct Personalization
{
    std::optional<QString> emailSnippet;
    OverlayPlacement placement = OverlayPlacement::notch;
    std::optional<HubPlacement> tabPlacement; // the exact position; when absent it follows `placement`
    std::vector<DictionaryEntry> dictionary;
    QMap<QString, WritingStyle> styles; // by WritingCategory raw value
    QMap<QString, WritingCategory> appCategories; // by bundle identifier
    std::vector<TextTransform> transforms = TextTransform::defaults();
    bool transformsEnabled = false;
    bool backtrackEnabled = true;
    bool listsEnabled = true;

    HubPlacement hubPlacement() const;
    // Stores the exact placement and moves `placement` to its nearest preset.
    void setHubPlacement(const HubPlacement& placement);

    // The dictionary's corrections (longest heard phrase first, whole words only, case ignored), then "my email"
    // as the stored address when it is a valid one.
    QString replaceDictionary(const QString& text) const;
    // The style for the app: the user's category for it, else its own; then the user's style for that category,
    // formal when none is set.
    WritingStyle style(QStringView bundleID) const;
    // The vocabulary every cleanup receives: the dictionary's words, starred ones first, then the lines of the
    // user's extra vocabulary; one a line, empty lines dropped, nothing trimmed or merged.
    QString cleanupVocabulary(QStringView extraVocabulary) const;

    QByteArray toJson() const;
    // Throws JsonFailure when any required key is missing, mistyped or names no case: the record is all or nothing.
    static Personalization fromJson(QByteArrayView json);

    bool operator==(const Personalization&) const = default;
};

} // namespace zindle
