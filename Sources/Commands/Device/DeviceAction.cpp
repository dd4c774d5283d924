#include "Commands/Device/DeviceAction.h"

#include "Core/ZindleError.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Numbers.h"
#include "Support/Text/Pattern.h"

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

constexpr qsizetype longestCommand = 300;

const QString& hint()
{
    static const QString sentence = u"Try ‘Open Firefox’, ‘Copy selection’, ‘Take a screenshot’, ‘Toggle playback’, "
                                    u"‘Set volume to 40 percent’, ‘Mute’, ‘Turn off Bluetooth’, ‘Open sound settings’, "
                                    u"‘Add to file dump’, or ‘Open file dump’. Say one command at a time."_s;
    return sentence;
}

[[noreturn]] void refuse()
{
    throw ZindleError(hint());
}

struct Phrases
{
    DeviceAction action;
    std::vector<QLatin1StringView> texts;
};

const std::vector<Phrases>& exactPhrases()
{
    using A = DeviceAction;
    static const std::vector<Phrases> table{
        {{A::CopySelection{}},
            {"copy"_L1, "copy selection"_L1, "copy selected text"_L1, "copy highlighted text"_L1,
                "copy to clipboard"_L1, "copy this"_L1, "copy that"_L1}},
        {{A::AddFiles{}},
            {"add to file dump"_L1, "add files to file dump"_L1, "add to the file dump"_L1,
                "add copied files to file dump"_L1}},
        {{A::ShowFiles{}}, {"open file dump"_L1, "show file dump"_L1, "open the file dump"_L1, "show my files"_L1}},
        {{A::Screenshot{}},
            {"screenshot"_L1, "screen shot"_L1, "take a screenshot"_L1, "take screenshot"_L1, "capture the screen"_L1,
                "capture screen"_L1, "copy screenshot"_L1, "copy the screenshot"_L1}},
        {{A::Media{DeviceMediaAction::playPause}},
            {"play pause"_L1, "play/pause"_L1, "play or pause"_L1, "toggle playback"_L1}},
        {{A::Media{DeviceMediaAction::next}},
            {"next track"_L1, "skip track"_L1, "skip this track"_L1, "next song"_L1, "skip song"_L1,
                "skip this song"_L1}},
        {{A::Media{DeviceMediaAction::previous}},
            {"previous track"_L1, "last track"_L1, "go back a track"_L1, "previous song"_L1, "last song"_L1,
                "go back a song"_L1}},
        {{A::Mute{true}}, {"mute"_L1, "mute sound"_L1, "mute volume"_L1, "mute audio"_L1}},
        {{A::Mute{false}}, {"unmute"_L1, "unmute sound"_L1, "unmute volume"_L1, "unmute audio"_L1}},
        {{A::Bluetooth{false}},
            {"turn off bluetooth"_L1, "switch off bluetooth"_L1, "disable bluetooth"_L1, "bluetooth off"_L1}},
        {{A::Bluetooth{true}},
            {"turn on bluetooth"_L1, "switch on bluetooth"_L1, "enable bluetooth"_L1, "bluetooth on"_L1}},
    };
    return table;
}

const QStringList smallNumbers{u"zero"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s,
    u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s, u"thirteen"_s, u"fourteen"_s, u"fifteen"_s, u"sixteen"_s,
    u"seventeen"_s, u"eighteen"_s, u"nineteen"_s};
const QStringList tensWords{
    u"twenty"_s, u"thirty"_s, u"forty"_s, u"fifty"_s, u"sixty"_s, u"seventy"_s, u"eighty"_s, u"ninety"_s};

std::optional<int> volumePercentage(const QString& text)
{
    if (const auto number = parseInteger(text); number && *number >= 0 && *number <= 100)
        return int(*number);
    if (const qsizetype small = smallNumbers.indexOf(text); small >= 0)
        return int(small);
    if (text == "one hundred"_L1 || text == "a hundred"_L1)
        return 100;
    QString spaced = text;
    spaced.replace(u'-', u' ');
    const QStringList pieces = spaced.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2)
        return std::nullopt;
    const qsizetype tens = tensWords.indexOf(pieces[0]);
    if (tens < 0)
        return std::nullopt;
    const int value = int(tens + 2) * 10;
    if (pieces.size() == 1)
        return value;
    const qsizetype digit = smallNumbers.indexOf(pieces[1]);
    if (digit < 1 || digit > 9)
        return std::nullopt;
    return value + int(digit);
}

// Trims the characters in `set` from both ends.
QString trimmedOf(QString text, QStringView set)
{
    while (!text.isEmpty() && set.contains(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && set.contains(text.back()))
        text.chop(1);
    return text;
}

// The text without a leading politeness phrase and a trailing "please", in the transcript's letter case.
QString withoutPoliteness(QString text)
{
    const QString lower = lowercased(text);
    for (QLatin1StringView prefix :
        {"could you please "_L1, "can you please "_L1, "could you "_L1, "can you "_L1, "please "_L1}) {
        if (lower.startsWith(prefix)) {
            text.remove(0, prefix.size());
            break;
        }
    }
    const QString lowerRest = lowercased(text);
    if (lowerRest.endsWith(", please"_L1))
        text.chop(8);
    else if (lowerRest.endsWith(" please"_L1))
        text.chop(7);
    return text;
}

bool isCompound(const QString& command)
{
    static const Pattern joiners(u"\\b(?:and then|then|also|followed by|after that)\\b"_s);
    static const Pattern bareAnd(u"\\band\\b"_s);
    QString checked = command;
    checked.replace("privacy and security"_L1, "privacy security"_L1);
    return joiners.isFoundIn(checked) || bareAnd.isFoundIn(checked);
}

std::optional<DeviceAction> volumeCommand(const QString& command)
{
    for (QLatin1StringView prefix : {"set volume to "_L1, "set the volume to "_L1, "volume "_L1}) {
        if (!command.startsWith(prefix))
            continue;
        QString rest = command.mid(prefix.size());
        for (QLatin1StringView suffix : {" percent"_L1, " per cent"_L1, "%"_L1}) {
            if (rest.endsWith(suffix)) {
                rest.chop(suffix.size());
                rest = trimmedOf(rest, u" ");
            }
        }
        if (const auto percent = volumePercentage(rest))
            return DeviceAction{DeviceAction::Volume{*percent}};
        throw ZindleError(u"Say a volume from 0 to 100 percent, such as ‘Set volume to 40 percent’."_s);
    }
    return std::nullopt;
}

std::optional<DeviceAction> settingsCommand(const QString& command)
{
    if (!command.startsWith("open "_L1) || !command.endsWith(" settings"_L1))
        return std::nullopt;
    // "open settings" makes the two overlap: the page name is then empty.
    const qsizetype start = 5;
    const qsizetype end = command.size() - 9;
    const QString name = end > start ? command.mid(start, end - start) : QString();
    if (const auto page = settingsPageNamed(name))
        return DeviceAction{DeviceAction::Settings{*page}};
    return std::nullopt;
}

std::optional<UserFolderKind> folderNamed(QString target)
{
    target = lowercased(target);
    if (target.startsWith("my "_L1))
        target.remove(0, 3);
    if (target.startsWith("the "_L1))
        target.remove(0, 4);
    if (target.endsWith(" folder"_L1))
        target.chop(7);
    static const std::vector<std::pair<QLatin1StringView, UserFolderKind>> keys{
        {"downloads"_L1, UserFolderKind::downloads}, {"documents"_L1, UserFolderKind::documents},
        {"desktop"_L1, UserFolderKind::desktop}, {"applications"_L1, UserFolderKind::applications},
        {"pictures"_L1, UserFolderKind::pictures}, {"music"_L1, UserFolderKind::music},
        {"movies"_L1, UserFolderKind::movies}};
    for (const auto& [key, kind] : keys) {
        if (target == key)
            return kind;
    }
    return std::nullopt;
}

std::optional<QUrl> websiteNamed(const QString& target)
{
    static const Pattern host(u"^(https?://)?([a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z]{2,63}/?$"_s);
    QString text = lowercased(target);
    text.replace(" dot "_L1, "."_L1);
    if (!host.isFoundIn(text))
        return std::nullopt;
    const QUrl url(text.contains("://"_L1) ? text : u"https://"_s + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

DeviceAction DeviceAction::parse(QStringView transcript)
{
    QString text = trimmedOf(trimmed(transcript), u".!?");
    if (text.isEmpty() || characterCount(text) > longestCommand || text.contains(u'\n') || text.contains(u';'))
        refuse();
    static const Pattern whiteSpace(u"\\s+"_s);
    text = whiteSpace.replaceAll(text, u" "_s);
    const QString stripped = withoutPoliteness(text);
    const QString command = lowercased(stripped);
    if (isCompound(command))
        refuse();
    for (const Phrases& phrases : exactPhrases()) {
        for (QLatin1StringView phrase : phrases.texts) {
            if (command == phrase)
                return phrases.action;
        }
    }
    if (auto volume = volumeCommand(command))
        return *volume;
    if (auto settings = settingsCommand(command))
        return *settings;
    static const std::array<QLatin1StringView, 5> verbs{
        "switch to "_L1, "bring up "_L1, "launch "_L1, "open "_L1, "go to "_L1};
    const auto verb =
        std::find_if(verbs.begin(), verbs.end(), [&](QLatin1StringView prefix) { return command.startsWith(prefix); });
    if (verb == verbs.end())
        refuse();
    QString target = trimmedOf(stripped.mid(verb->size()), u" ");
    if (target.isEmpty())
        refuse();
    if (const auto folder = folderNamed(target))
        return {Folder{*folder}};
    const QString lowerTarget = lowercased(target);
    if (lowerTarget.endsWith(" application"_L1))
        target = trimmedOf(target.chopped(12), u" ");
    else if (lowerTarget.endsWith(" app"_L1))
        target = trimmedOf(target.chopped(4), u" ");
    if (const auto website = websiteNamed(target))
        return {Website{*website}};
    if (*verb == "go to "_L1 || target.contains("://"_L1) || target.contains(u'/') || target.contains(u':'))
        refuse();
    return {Application{target}};
}

bool DeviceAction::explicitlyRequestsPlaybackToggle(QStringView transcript)
{
    const QString lower = lowercased(transcript);
    QStringList words;
    QString current;
    for (QChar c : lower) {
        if (c.isLetter()) {
            current.append(c);
        } else if (!current.isEmpty()) {
            words.append(std::exchange(current, {}));
        }
    }
    if (!current.isEmpty())
        words.append(current);
    if (words.contains(u"toggle"_s) &&
        (words.contains(u"playback"_s) || words.contains(u"music"_s) || words.contains(u"media"_s)))
        return true;
    static const Pattern playPause(u"\\bplay(?:/| (?:or )?)pause\\b"_s);
    return playPause.isFoundIn(lower);
}

} // namespace zindle
