/*
 * Builds the closed list of candidates for one spoken command and checks the numbers that come
 * back with the answer. The words are first narrowed to a scope of fixed and folder ids; volume
 * levels, app names and websites are then read from the same words and appended under numbered
 * ids. Each candidate but "none" carries its ready-made action, so an answer needs to name an id
 * and no more. Everything works on its arguments alone. The same candidate list has to be used for
 * the request and for validateProbabilities, since numbered ids mean something only within it.
 */
#include "Commands/Cloud/VeraZoduCommandRouter.h"

#include "Commands/Files/CommandWords.h"
#include "Core/RawValue.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zindle::VeraZoduCommandRouter {
namespace {

using A = DeviceAction;
using Error = VeraZoduCommandError;

// candidateScope spells these ids out again as literals. An id changed in one place only would be
// dropped whenever the scope restricts the list.
std::vector<VeraZoduCommandCandidate> fixedCandidates()
{
    std::vector<VeraZoduCommandCandidate> candidates{
        {u"copy_selection"_s, u"Copy the currently selected text to the clipboard."_s, A{A::CopySelection{}}},
        {u"add_files"_s, u"Add the currently copied file URLs to the app's file dump."_s, A{A::AddFiles{}}},
        {u"show_files"_s, u"Open the app's file dump."_s, A{A::ShowFiles{}}},
        {u"screenshot"_s, u"Capture an image of the Mac's main display."_s, A{A::Screenshot{}}},
        {u"media_play_pause"_s, u"Toggle playback (play or pause) in the current media player."_s,
            A{A::Media{DeviceMediaAction::playPause}}},
        {u"media_next"_s, u"Skip to the next track in the current media player."_s,
            A{A::Media{DeviceMediaAction::next}}},
        {u"media_previous"_s, u"Go back to the previous track in the current media player."_s,
            A{A::Media{DeviceMediaAction::previous}}},
        {u"mute_on"_s, u"Mute the Mac's system sound output."_s, A{A::Mute{true}}},
        {u"mute_off"_s, u"Unmute the Mac's system sound output."_s, A{A::Mute{false}}},
        {u"bluetooth_on"_s, u"Turn Bluetooth on."_s, A{A::Bluetooth{true}}},
        {u"bluetooth_off"_s, u"Turn Bluetooth off."_s, A{A::Bluetooth{false}}},
    };
    // The scope finds these entries by their "settings_" prefix, so a new page is offered without
    // a change there.
    for (SettingsPage page : allCases<SettingsPage>()) {
        candidates.push_back({u"settings_"_s + rawValue(page),
            u"Open the Mac System Settings page for %1."_s.arg(rawValue(page)), A{A::Settings{page}}});
    }
    return candidates;
}

std::vector<VeraZoduCommandCandidate> folderCandidates()
{
    // The keys must match folderKeys below, because the scope builds its "folder_" ids from that
    // list.
    const std::vector<std::pair<QString, UserFolderKind>> folders{{u"downloads"_s, UserFolderKind::downloads},
        {u"documents"_s, UserFolderKind::documents}, {u"desktop"_s, UserFolderKind::desktop},
        {u"applications"_s, UserFolderKind::applications}, {u"pictures"_s, UserFolderKind::pictures},
        {u"music"_s, UserFolderKind::music}, {u"movies"_s, UserFolderKind::movies}};
    std::vector<VeraZoduCommandCandidate> candidates;
    for (const auto& [key, kind] : folders) {
        candidates.push_back(
            {u"folder_"_s + key, u"Open the %1 folder."_s.arg(withCapitalFirst(key)), A{A::Folder{kind}}});
    }
    return candidates;
}

const QStringList& folderKeys()
{
    static const QStringList keys{
        u"downloads"_s, u"documents"_s, u"desktop"_s, u"applications"_s, u"pictures"_s, u"music"_s, u"movies"_s};
    return keys;
}

bool anyToken(const std::set<QString>& tokens, std::initializer_list<QLatin1StringView> words)
{
    return std::any_of(words.begin(), words.end(), [&](QLatin1StringView word) { return tokens.contains(word); });
}

QStringList splitWords(const QString& text)
{
    return letterDigitWords(text);
}

} // namespace

// Limits are applied after trimming, so a trailing line break is accepted while one inside the
// text is not. Empty text, more than 300 characters or a semicolon also throws.
QString validatedTranscript(const QString& transcript)
{
    const QString text = trimmed(transcript);
    if (text.isEmpty() || characterCount(text) > 300 || text.contains(u'\n') || text.contains(u'\r') ||
        text.contains(u';'))
        throw Error(Error::Case::invalidTranscript);
    return text;
}

QStringList normalizedTokens(const QString& text)
{
    return foldedWords(text);
}

// Collects the levels from 0 to 100 named in the text, in spoken order and without repeats.
// Without a word for volume the result is empty, so numbers in other commands are not taken for
// levels.
std::vector<int> volumeCandidates(const QString& transcript)
{
    QString lower = lowercased(transcript);
    if (!lower.contains("volume"_L1) && !lower.contains("loudness"_L1) && !lower.contains("sound"_L1))
        return {};
    // Fractions and negative numbers void the whole text and are not rounded. Both tests must run
    // before hyphens are replaced, or "-5" would be read as 5. "twenty-five" passes, since its
    // hyphen is followed by a letter.
    static const Pattern decimal(u"\\b\\d+\\.\\d+\\b"_s);
    static const Pattern negative(u"-\\s*\\d"_s);
    if (decimal.isFoundIn(lower) || negative.isFoundIn(lower) || lower.contains(" point "_L1))
        return {};
    lower.replace(u'-', u' ');
    const QStringList tokens = splitWords(lower);
    static const QStringList small{u"zero"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s,
        u"seven"_s, u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s, u"thirteen"_s, u"fourteen"_s,
        u"fifteen"_s, u"sixteen"_s, u"seventeen"_s, u"eighteen"_s, u"nineteen"_s};
    static const QStringList tens{
        u"twenty"_s, u"thirty"_s, u"forty"_s, u"fifty"_s, u"sixty"_s, u"seventy"_s, u"eighty"_s, u"ninety"_s};
    std::vector<int> values;
    // Out-of-range values and repeats are dropped silently; the first mention keeps its place.
    const auto take = [&](int value) {
        if (value >= 0 && value <= 100 && std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(value);
    };
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const QString& token = tokens[index];
        const QString next = index + 1 < tokens.size() ? tokens[index + 1] : QString();
        const bool digits = std::all_of(token.begin(), token.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digits) {
            // A run of digits too long for 64 bits leaves the flag false and is ignored like any
            // number above 100.
            bool read = false;
            const qint64 value = token.toLongLong(&read);
            if (read && value <= 100)
                take(int(value));
        } else if ((token == "one"_L1 || token == "a"_L1) && next == "hundred"_L1) {
            // Tested before the single words, or "one hundred" would give 1. The extra step
            // consumes "hundred".
            take(100);
            ++index;
        } else if (const qsizetype ten = tens.indexOf(token); ten >= 0) {
            // A word's position in the list is its value. "forty five" finds 2 and 5, so (2 + 2) *
            // 10 + 5 gives 45 and both words are used up. In "forty twelve" the second word is no
            // unit, so 40 is taken and 12 is read on its own in the next round.
            const qsizetype unit = small.indexOf(next);
            if (unit >= 1 && unit <= 9) {
                take(int(ten + 2) * 10 + int(unit));
                ++index;
            } else {
                take(int(ten + 2) * 10);
            }
        } else if (const qsizetype word = small.indexOf(token); word >= 0) {
            take(int(word));
        }
    }
    return values;
}

// Finds plain site names, and only when the text also holds a word for opening or browsing. Those
// triggers match anywhere in the text, even inside a longer word.
std::vector<QUrl> websiteCandidates(const QString& transcript)
{
    QString lower = lowercased(transcript);
    // Joins a name spoken with "dot" into one word, as the split on white space below would
    // otherwise tear it apart.
    lower.replace(" dot "_L1, "."_L1);
    static const std::array<QLatin1StringView, 7> triggers{
        "open"_L1, "go to"_L1, "visit"_L1, "navigate"_L1, "website"_L1, "web site"_L1, "browser"_L1};
    if (std::none_of(triggers.begin(), triggers.end(), [&](QLatin1StringView word) { return lower.contains(word); }))
        return {};
    // Needs at least one label with its dot and a last label of letters alone. User names, ports,
    // queries and paths beyond a single slash do not match.
    const Pattern host(
        u"^(?:https?://)?(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z]{2,63}/?$"_s, Pattern::caseInsensitive);
    static const Pattern space(u"\\s+"_s);
    std::vector<QUrl> urls;
    std::set<QString> taken;
    for (QString word : space.split(lower)) {
        // Sentence punctuation stuck to the name would make the host pattern fail.
        while (!word.isEmpty() && QStringView(u".,!?").contains(word.back()))
            word.chop(1);
        if (word.isEmpty() || !host.matchesWhole(word))
            continue;
        // Only a name spoken without a scheme gets https; an explicit http is kept as it is.
        if (!word.contains("://"_L1))
            word.prepend("https://"_L1);
        const QUrl url(word, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !(url.path().isEmpty() || url.path() == "/"_L1))
            continue;
        if (taken.insert(lowercased(url.toString(QUrl::FullyEncoded))).second)
            urls.push_back(url);
    }
    return urls;
}

// Keeps the names whose words occur as a sequence in the transcript. Names that fold to the same
// words count as one, and the spelling that comes first in the list is returned.
QStringList spokenApplicationCandidates(const QStringList& names, const QString& transcript)
{
    const QStringList spoken = normalizedTokens(transcript);
    QStringList kept;
    std::set<QString> keys;
    for (const QString& name : names) {
        const QStringList tokens = normalizedTokens(name);
        if (tokens.isEmpty())
            continue;
        // The separator keeps word borders in the key, so "ab c" and "a bc" stay different.
        const QString key = tokens.join(QChar(0x1F));
        if (keys.contains(key))
            continue;
        if (containsWordSequence(spoken, tokens)) {
            kept.append(name);
            keys.insert(key);
        }
    }
    return kept;
}

// The result has three meanings: no value lifts the restriction, a filled set lists what may be
// offered, and an empty set offers no fixed or folder candidate at all. The last arises when the
// words point to something made elsewhere, such as a website.
std::optional<std::set<QString>> candidateScope(const QString& transcript, const QStringList& applicationNames,
    const std::vector<VeraZoduCommandCandidate>& staticCandidates)
{
    const QStringList tokenList = normalizedTokens(transcript);
    const std::set<QString> tokens(tokenList.begin(), tokenList.end());
    const QString lower = lowercased(transcript);
    std::set<QString> ids;
    bool matched = false;
    const auto add = [&](std::initializer_list<QString> added) {
        ids.insert(added.begin(), added.end());
        matched = true;
    };
    if (anyToken(tokens, {"copy"_L1, "clipboard"_L1, "selected"_L1, "highlighted"_L1}))
        add({u"copy_selection"_s});
    if (anyToken(tokens, {"screenshot"_L1, "screenshots"_L1, "screen"_L1, "capture"_L1, "display"_L1}))
        add({u"screenshot"_s});
    if (DeviceAction::explicitlyRequestsPlaybackToggle(transcript))
        add({u"media_play_pause"_s});
    if (anyToken(tokens, {"next"_L1, "skip"_L1}))
        add({u"media_next"_s});
    if (anyToken(tokens, {"previous"_L1, "last"_L1, "back"_L1}))
        add({u"media_previous"_s});
    // Marks the topic as known without adding an id. "song" by itself therefore yields an empty
    // set, not the full list.
    if (anyToken(tokens,
            {"play"_L1, "pause"_L1, "playback"_L1, "track"_L1, "song"_L1, "music"_L1, "skip"_L1, "previous"_L1,
                "next"_L1}))
        matched = true;
    // A file word is not enough; one of the phrases must occur too. "show files" adds both ids,
    // while "delete the file" adds none.
    if (anyToken(tokens, {"file"_L1, "files"_L1, "dump"_L1})) {
        const std::array<QLatin1StringView, 6> phrases{
            "file dump"_L1, "filedump"_L1, "copied files"_L1, "add files"_L1, "show files"_L1, "my files"_L1};
        if (std::any_of(
                phrases.begin(), phrases.end(), [&](QLatin1StringView phrase) { return lower.contains(phrase); }))
            add({u"add_files"_s, u"show_files"_s});
    }
    if (anyToken(tokens, {"mute"_L1, "unmute"_L1, "silence"_L1, "quiet"_L1, "sound"_L1, "audio"_L1, "loudness"_L1}))
        add({u"mute_on"_s, u"mute_off"_s});
    if (tokens.contains(u"bluetooth"_s))
        add({u"bluetooth_on"_s, u"bluetooth_off"_s});
    if (anyToken(tokens, {"settings"_L1, "setting"_L1, "preferences"_L1, "preference"_L1})) {
        for (const VeraZoduCommandCandidate& candidate : staticCandidates) {
            if (candidate.id.startsWith("settings_"_L1))
                ids.insert(candidate.id);
        }
        matched = true;
    }
    for (const QString& key : folderKeys()) {
        if (tokens.contains(key))
            add({u"folder_"_s + key});
    }
    // True for any topic matched above, not for volume alone. It is the flag that keeps the scope
    // from being lifted.
    const bool volumeIntent = !volumeCandidates(transcript).empty() || tokens.contains(u"volume"_s) || matched ||
        tokens.contains(u"loudness"_s);
    if (websiteCandidates(transcript).empty() && spokenApplicationCandidates(applicationNames, transcript).isEmpty() &&
        !volumeIntent)
        return std::nullopt;
    return ids;
}

// Fixed and folder candidates pass through the scope; the ones read from the words do not, as
// their own functions have already tied them to the transcript.
std::vector<VeraZoduCommandCandidate> makeCandidates(const QString& transcript, const QStringList& applicationNames)
{
    const std::vector<VeraZoduCommandCandidate> fixed = fixedCandidates();
    const auto scope = candidateScope(transcript, applicationNames, fixed);
    // Holds even when the scope sets no restriction: media_play_pause is offered only if the words
    // explicitly ask for the toggle.
    const bool toggle = DeviceAction::explicitlyRequestsPlaybackToggle(transcript);
    std::vector<VeraZoduCommandCandidate> candidates;
    for (const VeraZoduCommandCandidate& candidate : fixed) {
        if ((candidate.id != "media_play_pause"_L1 || toggle) && (!scope || scope->contains(candidate.id)))
            candidates.push_back(candidate);
    }
    for (const VeraZoduCommandCandidate& candidate : folderCandidates()) {
        if (!scope || scope->contains(candidate.id))
            candidates.push_back(candidate);
    }
    const std::vector<int> volumes = volumeCandidates(transcript);
    // At most three levels are offered. "Volume to thirty" gives the id "volume_30_0": the level,
    // then its position.
    for (size_t index = 0; index < volumes.size() && index < 3; ++index) {
        candidates.push_back({u"volume_%1_%2"_s.arg(volumes[index]).arg(index),
            u"Set the Mac system output volume to exactly %1 percent."_s.arg(volumes[index]),
            A{A::Volume{volumes[index]}}});
    }
    const QStringList applications = spokenApplicationCandidates(applicationNames, transcript);
    // At most two apps, numbered because an app's name may hold characters a candidate id does not
    // allow.
    for (qsizetype index = 0; index < applications.size() && index < 2; ++index) {
        candidates.push_back(
            {u"application_%1"_s.arg(index), u"Open the installed application named %1."_s.arg(applications[index]),
                A{A::Application{applications[index]}}});
    }
    const std::vector<QUrl> websites = websiteCandidates(transcript);
    for (size_t index = 0; index < websites.size(); ++index) {
        candidates.push_back(
            {u"website_%1"_s.arg(index), u"Open the website at %1."_s.arg(websites[index].toString(QUrl::FullyEncoded)),
                A{A::Website{websites[index]}}});
    }
    // Gives the assistant a way to decline. It is the one candidate without an action, and it also
    // keeps the list from being empty.
    candidates.push_back({u"none"_s, u"No supported device command matches the transcript."_s, std::nullopt});
    return candidates;
}

// Checks that the probabilities agree with the choice and the offered candidates. An empty map
// passes, since the decoder gives one when the field is absent or null.
void validateProbabilities(const std::map<QString, double>& probabilities, const QString& selectedChoice,
    const std::vector<VeraZoduCommandCandidate>& candidates)
{
    if (probabilities.empty())
        return;
    const auto fail = [] { throw Error(Error::Case::malformedResponse); };
    std::set<QString> ids;
    for (const VeraZoduCommandCandidate& candidate : candidates)
        ids.insert(candidate.id);
    const auto unit = [](double value) { return std::isfinite(value) && value >= 0 && value <= 1; };
    for (const auto& [id, value] : probabilities) {
        if (!ids.contains(id))
            fail();
    }
    // The chosen entry has to exist and be in range before the loop below compares the others with
    // it.
    const auto chosen = probabilities.find(selectedChoice);
    if (chosen == probabilities.end() || !unit(chosen->second))
        fail();
    double sum = 0;
    for (const auto& [id, value] : probabilities) {
        // No candidate may be rated above the chosen one, apart from a tiny rounding margin: a
        // choice at 0.4 beside another at 0.5 fails.
        if (!unit(value) || value > chosen->second + 0.000001)
            fail();
        sum += value;
    }
    if (sum > 1.01)
        fail();
    // A partial list may add up to less than 1, because the rest belongs to candidates not listed.
    // Once each candidate is rated, the sum must lie within 0.01 of 1: 0.6, 0.2 and 0.1 for three
    // candidates make 0.9 and fail.
    if (probabilities.size() == ids.size() && std::abs(sum - 1) > 0.01)
        fail();
}

} // namespace zindle::VeraZoduCommandRouter
