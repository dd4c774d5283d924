/*
 * Checks the user's personal record: how it is stored as JSON, where the hub is placed, and how
 * its dictionary, email snippet and writing styles change dictated text. Reading is strict for the
 * record as a whole, where one bad field throws, but lenient for a hub placement, where anything
 * unreadable falls back to a default. The text rules are tested as tables of input and result,
 * each row standing for one boundary.
 */
#include "Core/OnboardingInput.h"
#include "Core/Personalization.h"

#include "Support/Json/Json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace zindle;

namespace {

// With an empty heardAs the entry corrects nothing and only lends its word to the vocabulary.
DictionaryEntry entry(const char* word, const char* heardAs, bool starred = false)
{
    return {QUuid::createUuid(), QString::fromUtf8(word), QString::fromUtf8(heardAs), starred};
}

// An undefined value removes the key, while a null is written as null. The two must stay apart,
// since an optional field may be null but a required one may not be absent.
QByteArray withKey(QJsonObject record, const char* key, const QJsonValue& value)
{
    if (value.isUndefined())
        record.remove(QLatin1StringView(key));
    else
        record.insert(QLatin1StringView(key), value);
    return QJsonDocument(record).toJson();
}

// The array around it lets a bare string or number be parsed too, since a QJsonDocument holds only
// an object or an array at its root.
HubPlacement placementFrom(const char* json)
{
    return HubPlacement::fromJson(QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0));
}

} // namespace

TEST(Personalization, TheDefaultRecordRoundTripsAndLeavesAbsentKeysOut)
{
    const Personalization defaults;
    EXPECT_FALSE(defaults.emailSnippet || defaults.tabPlacement);
    EXPECT_EQ(defaults.placement, OverlayPlacement::notch);
    EXPECT_EQ(defaults.transforms.size(), 3u);
    EXPECT_EQ(defaults.transforms[1].name, QStringLiteral("Bullet points"));
    EXPECT_EQ(Personalization().transforms, defaults.transforms) << "the default ids are drawn once per process";
    EXPECT_TRUE(!defaults.transformsEnabled && defaults.backtrackEnabled && defaults.listsEnabled);

    const QJsonObject json = parseJsonObject(defaults.toJson());
    // An unset optional is left out of the JSON rather than written as null.
    EXPECT_FALSE(json.contains(QLatin1StringView("emailSnippet")) || json.contains(QLatin1StringView("tabPlacement")));
    EXPECT_EQ(Personalization::fromJson(defaults.toJson()), defaults);

    // These fields differ from their defaults, so one lost in writing or reading would show; the
    // default record alone could not reveal that.
    Personalization full;
    full.emailSnippet = QStringLiteral("me@example.org");
    full.setHubPlacement(HubPlacement(HubPlacement::Free{0.2, 0.9}, 7));
    full.dictionary = {entry("Kubernetes", "cooper netties", true)};
    full.styles.insert(QStringLiteral("email"), WritingStyle::veryCasual);
    full.appCategories.insert(QStringLiteral("thunderbird.desktop"), WritingCategory::personal);
    full.transformsEnabled = true;
    EXPECT_EQ(Personalization::fromJson(full.toJson()), full);
}

TEST(Personalization, OneBadFieldDiscardsTheWholeRecord)
{
    const QJsonObject good = parseJsonObject(Personalization().toJson());
    EXPECT_NO_THROW(Personalization::fromJson(withKey(good, "emailSnippet", QJsonValue::Null)));
    EXPECT_NO_THROW(Personalization::fromJson(withKey(good, "tabPlacement", QJsonValue::Null)));
    // Each row spoils one key of a valid record: a required key missing, a wrong type, an unknown
    // style, a category that isn't text, a name in the wrong case, an incomplete dictionary entry,
    // and a number for an optional text.
    const std::pair<const char*, QJsonValue> bad[] = {
        {"transformsEnabled", QJsonValue::Undefined},
        {"transformsEnabled", 1},
        {"styles", QJsonObject{{QStringLiteral("email"), QStringLiteral("shouty")}}},
        {"appCategories", QJsonObject{{QStringLiteral("x.desktop"), 3}}},
        {"placement", QStringLiteral("Notch")},
        {"dictionary", QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}}},
        {"emailSnippet", 5},
    };
    for (const auto& [key, value] : bad)
        EXPECT_THROW(Personalization::fromJson(withKey(good, key, value)), JsonFailure) << key;
    EXPECT_THROW(Personalization::fromJson("not json"), JsonFailure);
}

TEST(Personalization, AStoredHubPlacementNeverFailsToRead)
{
    using Edge = HubPlacement::Edge;
    using Free = HubPlacement::Free;
    // A bare string is a preset name, and an unknown one gives the default. In objects each part
    // is mended by itself: a fraction of 7 becomes 1, an x of -3 becomes 0, an unreadable or
    // missing one becomes 0.5, and an unknown edge becomes the bottom. An unknown kind becomes the
    // notch but keeps its display. A display must be a number that isn't negative, and the largest
    // 32-bit one still fits.
    const std::pair<const char*, HubPlacement> cases[] = {
        {R"("leftEdge")", HubPlacement(Edge{HubEdge::left, 0.5})},
        {R"("floating")", HubPlacement(Edge{HubEdge::bottom, 0.5})},
        {R"("somewhere")", HubPlacement()},
        {R"(12)", HubPlacement()},
        {R"({"kind":"edge","edge":"middle","fraction":7})", HubPlacement(Edge{HubEdge::bottom, 1})},
        {R"({"kind":"edge","edge":"top","fraction":"half","display":2})", HubPlacement(Edge{HubEdge::top, 0.5}, 2)},
        {R"({"kind":"free","x":-3})", HubPlacement(Free{0, 0.5})},
        {R"({"kind":"spiral","display":5})", HubPlacement(HubPlacement::Notch{}, 5)},
        {R"({"kind":"notch","display":-1})", HubPlacement()},
        {R"({"kind":"notch","display":"5"})", HubPlacement()},
        {R"({"display":4294967295})", HubPlacement(HubPlacement::Notch{}, 4294967295u)},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(placementFrom(json), expected) << json;

    const HubPlacement right(Edge{HubEdge::right, 0.25}, 3);
    EXPECT_EQ(HubPlacement::fromJson(right.toJson()), right);
    // The constructor replaces NaN with the middle. Kept as it was, NaN would make a placement
    // unequal even to itself.
    EXPECT_EQ(HubPlacement(Edge{HubEdge::left, std::nan("")}), HubPlacement(Edge{HubEdge::left, 0.5}));
}

TEST(Personalization, HubPlacementsAndTheirPresets)
{
    using Edge = HubPlacement::Edge;
    EXPECT_EQ(HubPlacement(Edge{HubEdge::right, 0.5}).preset(), OverlayPlacement::edge);
    // A preset stands for one exact position, so the smallest shift from the middle has none.
    EXPECT_EQ(HubPlacement(Edge{HubEdge::right, 0.4999}).preset(), std::nullopt);
    EXPECT_EQ(HubPlacement(Edge{HubEdge::top, 0.5}).preset(), std::nullopt);
    // The display plays no part in the preset.
    EXPECT_EQ(HubPlacement(HubPlacement::Notch{}, 9).preset(), OverlayPlacement::notch);

    Personalization record;
    EXPECT_EQ(record.hubPlacement(), HubPlacement());
    record.placement = OverlayPlacement::leftEdge;
    // With only the preset set, the hub placement is worked out from it.
    EXPECT_EQ(record.hubPlacement(), HubPlacement(Edge{HubEdge::left, 0.5}));
    record.setHubPlacement(HubPlacement(HubPlacement::Free{0.2, 0.9}));
    // Setting a hub placement also updates the preset field to a rough equivalent, here floating.
    // The exact position is what hubPlacement gives back, and that has no preset.
    EXPECT_EQ(record.placement, OverlayPlacement::floating);
    EXPECT_EQ(record.hubPlacement().preset(), std::nullopt);
    record.setHubPlacement(HubPlacement(Edge{HubEdge::top, 0.1}));
    // A top edge has no preset of its own and is recorded as the notch.
    EXPECT_EQ(record.placement, OverlayPlacement::notch);
    EXPECT_TRUE(isVertical(HubEdge::left) && !isVertical(HubEdge::top));
}

TEST(Personalization, TheDictionaryCorrectsWholePhrasesLongestFirst)
{
    Personalization record;
    // The entries are chosen to collide: york lies within new york, and Dup and dup are one phrase
    // when case is ignored. The last replacement holds characters that a regular expression would
    // treat as references.
    record.dictionary = {entry("Kubernetes", "cooper netties"), entry("York", "york"), entry("NYC", "new york"),
        entry("Cat", "cat"), entry("first", "Dup"), entry("second", "dup"), entry("vocabulary only", ""),
        entry("$1 \\o/", "price")};
    // The longer phrase wins, so new york becomes NYC and not new York. A letter, an underscore,
    // or an @ or slash in front stops a match, while a hyphen or full stop after the word doesn't.
    // Of two entries for one phrase the earlier is used, and the replacement goes in literally.
    const std::pair<const char*, const char*> cases[] = {
        {"I use Cooper Netties daily.", "I use Kubernetes daily."},
        {"new york and york", "NYC and York"},
        {"concatenate cat_food @cat /cat", "concatenate cat_food @cat /cat"},
        {"cat-food and a cat.", "Cat-food and a Cat."},
        {"DUP dup", "first first"},
        {"the price is", "the $1 \\o/ is"},
        {"nothing here", "nothing here"},
    };
    for (const auto& [spoken, corrected] : cases)
        EXPECT_EQ(record.replaceDictionary(QString::fromUtf8(spoken)), QString::fromUtf8(corrected)) << spoken;
}

TEST(Personalization, TheCleanupVocabularyListsStarredWordsFirstThenTheExtraLines)
{
    Personalization record;
    record.dictionary = {entry("A", ""), entry("B", "bee", true), entry("C", "", true)};
    // Starred words keep their order among themselves, B before C. The heard form bee isn't
    // listed, and the empty line between x and y is dropped.
    EXPECT_EQ(record.cleanupVocabulary(u"x\n\ny"), QStringLiteral("B\nC\nA\nx\ny"));
    // Every kind of line break separates lines; nothing is trimmed or merged.
    EXPECT_EQ(record.cleanupVocabulary(u"x\r\n y\u2028A"), QStringLiteral("B\nC\nA\nx\n y\nA"));
    EXPECT_EQ(Personalization().cleanupVocabulary(u""), QString());
}

TEST(Personalization, MyEmailBecomesAValidAddressLiterally)
{
    Personalization record;
    // Without an address the phrase stays as spoken.
    EXPECT_EQ(record.replaceDictionary(QStringLiteral("Send it to my email")), QStringLiteral("Send it to my email"));
    // The $1 and \b would be altered if the address were used as a replacement pattern.
    record.emailSnippet = QStringLiteral("a$1\\b@example.org");
    EXPECT_EQ(record.replaceDictionary(QStringLiteral("Send it to my email, MY EMAIL")),
        QStringLiteral("Send it to a$1\\b@example.org, a$1\\b@example.org"));
    // The phrase must stand as whole words, so neither emails nor army matches.
    EXPECT_EQ(record.replaceDictionary(QStringLiteral("my emails and army email")),
        QStringLiteral("my emails and army email"));
    record.emailSnippet = QStringLiteral("not an address");
    // A stored address that isn't plausible is ignored, and the phrase is left alone.
    EXPECT_EQ(record.replaceDictionary(QStringLiteral("my email")), QStringLiteral("my email"));
}

TEST(Personalization, AnEmailAddressIsPlausibleOnlyInOnePiece)
{
    // Space around the address is ignored, but none may stand inside it. There must be exactly one
    // @ with something before it, and the domain needs a dot that is neither its first nor its
    // last character.
    const std::pair<const char*, bool> cases[] = {
        {"me@example.org", true},
        {"  me@example.org\n", true},
        {"a.b+c@mail.example.co", true},
        {"me@example", false},
        {"me@.example.org", false},
        {"me@example.org.", false},
        {"@example.org", false},
        {"me@@example.org", false},
        {"m e@example.org", false},
        {"me@exa\tmple.org", false},
        {"", false},
        {"me@ex@ample.org", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(OnboardingInput::validEmail(QString::fromUtf8(text)), valid) << text;
    const QString local(244, QLatin1Char('a'));
    EXPECT_TRUE(OnboardingInput::validEmail(local + QStringLiteral("@b.org"))); // 250
    EXPECT_TRUE(OnboardingInput::validEmail(local + QStringLiteral("@bcde.org"))); // 253
    EXPECT_TRUE(OnboardingInput::validEmail(local + QStringLiteral("@bcdef.org"))); // 254
    // The 244 letters and these 11 characters make 255, one over the limit.
    EXPECT_FALSE(OnboardingInput::validEmail(local + QStringLiteral("@bcdefg.org")));
}

TEST(Personalization, TheStyleComesFromTheOverrideTheAppAndTheUsersStyles)
{
    Personalization record;
    // With no style chosen for the category, the formal one applies.
    EXPECT_EQ(record.style(u"com.apple.mail"), WritingStyle::formal);
    record.styles.insert(QStringLiteral("email"), WritingStyle::casual);
    record.styles.insert(QStringLiteral("personal"), WritingStyle::veryCasual);
    EXPECT_EQ(record.style(u"com.apple.mail"), WritingStyle::casual);
    EXPECT_EQ(record.style(u"thunderbird.desktop"), WritingStyle::casual);
    // App names are matched with their case, so this one isn't known as a mail app and misses the
    // casual style set for email.
    EXPECT_EQ(record.style(u"com.apple.Mail"), WritingStyle::formal);
    record.appCategories.insert(QStringLiteral("com.apple.mail"), WritingCategory::personal);
    // A category the user gives an app goes before the detected one, so the style for personal is
    // used instead of that for email.
    EXPECT_EQ(record.style(u"com.apple.mail"), WritingStyle::veryCasual);

    EXPECT_EQ(detectWritingCategory(u"signal-desktop.desktop"), WritingCategory::personal);
    EXPECT_EQ(detectWritingCategory(u"slack.desktop"), WritingCategory::work);
    EXPECT_EQ(detectWritingCategory(u"com.microsoft.teams2"), WritingCategory::work);
    // An app without a name falls into the general category.
    EXPECT_EQ(detectWritingCategory(u""), WritingCategory::other);
}

TEST(Personalization, StylesDropAFullStopAndLowerCaseAroundAddresses)
{
    // Casual drops one closing full stop, but leaves an ellipsis, a text of two lines, and a text
    // holding an @ or a lower-case http as they are. Very casual also lower-cases the words around
    // an address and keeps the address itself. The mail row keeps its full stop because of the @,
    // while the www row loses it. In the last row İ becomes two characters, an i and a combining
    // dot, so the text grows while it is lower-cased.
    const std::tuple<WritingStyle, const char*, const char*> cases[] = {
        {WritingStyle::formal, "See you soon.", "See you soon."},
        {WritingStyle::casual, "See you soon.", "See you soon"},
        {WritingStyle::casual, "Wait...", "Wait..."},
        {WritingStyle::casual, "Line one.\nLine two.", "Line one.\nLine two."},
        {WritingStyle::casual, "Mail me@x.org.", "Mail me@x.org."},
        {WritingStyle::casual, "See http now.", "See http now."},
        {WritingStyle::casual, "See HTTP now.", "See HTTP now"},
        {WritingStyle::veryCasual, "Meet Anna at Noon.", "meet anna at noon"},
        {WritingStyle::veryCasual, "Write To Anna.Berg@Example.ORG Today.", "write to Anna.Berg@Example.ORG today."},
        {WritingStyle::veryCasual, "Open www.Example.COM/Path Now.", "open www.Example.COM/Path now"},
        {WritingStyle::veryCasual, "ISTANBUL İ", "istanbul i̇"},
    };
    for (const auto& [style, text, styled] : cases)
        EXPECT_EQ(applyWritingStyle(style, QString::fromUtf8(text)), QString::fromUtf8(styled)) << text;
}
