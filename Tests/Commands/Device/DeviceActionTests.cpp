/*
 * Checks how DeviceAction::parse turns a sentence into one action, or refuses it with a
 * ZindleError whose sentence tells the user what to say instead. A table pairs texts with either
 * outcome, and reading() folds the throw into the same variant so that one comparison serves both.
 * A second test asks explicitlyRequestsPlaybackToggle about raw texts, without parsing them into
 * an action.
 */
#include "Commands/Device/DeviceAction.h"
#include "Core/ZindleError.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using A = DeviceAction;

// The refusal for a text that fits no command. It is compared whole, so a change to the parser's
// wording or its curly quotes must be repeated here.
const QString hint = u"Try ‘Open Firefox’, ‘Copy selection’, ‘Take a screenshot’, ‘Toggle playback’, ‘Set volume to "
                     u"40 percent’, ‘Mute’, ‘Turn off Bluetooth’, ‘Open sound settings’, ‘Add to file dump’, or ‘Open "
                     u"file dump’. Say one command at a time."_s;
// The refusal once a text is known to be about volume but gives no level from 0 to 100, so "volume
// up" and "volume 150" get this sentence rather than the hint.
const QString volumeSentence = u"Say a volume from 0 to 100 percent, such as ‘Set volume to 40 percent’."_s;

// Catches ZindleError alone; an exception of another type leaves the helper and fails the test
// instead of passing for a refusal.
std::variant<DeviceAction, QString> reading(const QString& text)
{
    try {
        return DeviceAction::parse(text);
    } catch (const ZindleError& error) {
        return error.sentence();
    }
}

TEST(DeviceActionGrammar, readsOneCommandAtATime)
{
    // Near pairs mark the limits of the grammar. One "please" at either end is dropped, but a
    // doubled one at the start is refused. "and" spoils "tom and jerry", yet belongs to the
    // privacy settings page. "twenty one" adds up to 21, while "twenty ten" is no number. "go to
    // notes" is refused where "open Notes" names an application. The row of x's makes a text of 5
    // + 296 = 301 characters.
    const std::vector<std::pair<QString, std::variant<DeviceAction, QString>>> table{
        {u"Mute!"_s, A{A::Mute{true}}},
        {u"  mute.  "_s, A{A::Mute{true}}},
        {u"Unmute audio"_s, A{A::Mute{false}}},
        {u"Could you please take a screenshot, please?"_s, A{A::Screenshot{}}},
        {u"please please mute"_s, hint},
        {u"Open Safari and then mute"_s, hint},
        {u"open safari then mute"_s, hint},
        {u"open notes also"_s, hint},
        {u"open tom and jerry"_s, hint},
        {u"Open privacy and security settings"_s, A{A::Settings{SettingsPage::privacy}}},
        {u"set volume to 40 percent"_s, A{A::Volume{40}}},
        {u"volume 40%"_s, A{A::Volume{40}}},
        {u"set the volume to forty per cent"_s, A{A::Volume{40}}},
        {u"volume forty-five"_s, A{A::Volume{45}}},
        {u"volume twenty one"_s, A{A::Volume{21}}},
        {u"volume a hundred"_s, A{A::Volume{100}}},
        {u"volume 150"_s, volumeSentence},
        {u"volume -5"_s, volumeSentence},
        {u"volume up"_s, volumeSentence},
        {u"volume twenty ten"_s, volumeSentence},
        {u"volume ninety nine nine"_s, volumeSentence},
        {u"open sound settings"_s, A{A::Settings{SettingsPage::sound}}},
        {u"open settings"_s, A{A::Application{u"settings"_s}}},
        {u"go to downloads"_s, A{A::Folder{UserFolderKind::downloads}}},
        {u"open my documents folder"_s, A{A::Folder{UserFolderKind::documents}}},
        {u"open the desktop"_s, A{A::Folder{UserFolderKind::desktop}}},
        {u"open music"_s, A{A::Folder{UserFolderKind::music}}},
        {u"go to notes"_s, hint},
        {u"open Notes"_s, A{A::Application{u"Notes"_s}}},
        {u"open example dot com"_s, A{A::Website{QUrl(u"https://example.com"_s)}}},
        {u"go to http://news.example.org/"_s, A{A::Website{QUrl(u"http://news.example.org/"_s)}}},
        {u"open report.pdf"_s, A{A::Website{QUrl(u"https://report.pdf"_s)}}},
        {u"open Firefox app"_s, A{A::Application{u"Firefox"_s}}},
        {u"launch Visual Studio Code application"_s, A{A::Application{u"Visual Studio Code"_s}}},
        {u"open foo/bar"_s, hint},
        {u"open mail:x"_s, hint},
        {u"toggle playback"_s, A{A::Media{DeviceMediaAction::playPause}}},
        {u"skip this song"_s, A{A::Media{DeviceMediaAction::next}}},
        {u"turn off bluetooth"_s, A{A::Bluetooth{false}}},
        {u"add to the file dump"_s, A{A::AddFiles{}}},
        {u"pause"_s, hint},
        {u"mute\nnow"_s, hint},
        {u"open "_s + QString(296, u'x'), hint},
        {u""_s, hint},
    };
    for (const auto& [text, expected] : table)
        EXPECT_EQ(reading(text), expected) << text.toStdString();
}

TEST(DeviceActionGrammar, tellsAnExplicitPlaybackToggle)
{
    // Case, a hyphen or a slash between the words makes no difference, and words may follow the
    // request.
    for (const QString& text : {u"toggle the music"_s, u"Toggle-playback"_s, u"play/pause"_s, u"play or pause now"_s})
        EXPECT_TRUE(DeviceAction::explicitlyRequestsPlaybackToggle(text)) << text.toStdString();
    // "display pause" contains the letters of "play pause", so the match has to start at a word
    // boundary. "toggle" alone names nothing to toggle.
    for (const QString& text : {u"toggle"_s, u"display pause"_s, u"play music"_s})
        EXPECT_FALSE(DeviceAction::explicitlyRequestsPlaybackToggle(text)) << text.toStdString();
}

} // namespace
} // namespace zindle
