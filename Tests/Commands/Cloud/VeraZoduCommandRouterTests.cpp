/*
 * Checks how a spoken transcript is narrowed to a list of command candidates, and how an answer
 * picked from that list is accepted or refused. The words are matched against fixed commands,
 * volume levels, websites and the application names the caller passes in. The candidates made for
 * a transcript are then handed to validateProbabilities, so a choice is judged against what was
 * offered for those words.
 */
#include "Commands/Cloud/VeraZoduCommandRouter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

namespace Router = VeraZoduCommandRouter;

QStringList idsFor(const QString& transcript, const QStringList& applications = {})
{
    QStringList ids;
    for (const VeraZoduCommandCandidate& candidate : Router::makeCandidates(transcript, applications))
        ids.append(candidate.id);
    return ids;
}

QStringList settingsIds()
{
    return {u"settings_bluetooth"_s, u"settings_sound"_s, u"settings_displays"_s, u"settings_keyboard"_s,
        u"settings_mouse"_s, u"settings_trackpad"_s, u"settings_wifi"_s, u"settings_accessibility"_s,
        u"settings_privacy"_s, u"settings_battery"_s, u"settings_notifications"_s};
}

TEST(VeraZoduCommandRouter, checksTheTranscript)
{
    EXPECT_EQ(Router::validatedTranscript(u"  mute \n"_s), u"mute"_s);
    // 300 characters is the longest accepted transcript. Outer whitespace is trimmed before the
    // line break check, so the trailing newline above is dropped while one between words is
    // refused.
    EXPECT_NO_THROW(Router::validatedTranscript(QString(300, u'a')));
    for (const QString& bad : {QString(301, u'a'), u"mute; open mail"_s, u"mute\nnow"_s, u"mute\rnow"_s, u" "_s})
        EXPECT_THROW(Router::validatedTranscript(bad), VeraZoduCommandError) << bad.toStdString();
}

TEST(VeraZoduCommandRouter, offersWhatTheWordsMakePlausible)
{
    // None of these words points to a command, so the list stays broad.
    EXPECT_EQ(idsFor(u"do it now"_s).size(), 29);
    EXPECT_FALSE(idsFor(u"do it now"_s).contains(u"media_play_pause"_s));
    EXPECT_EQ(idsFor(u"turn bluetooth off"_s), (QStringList{u"bluetooth_on"_s, u"bluetooth_off"_s, u"none"_s}));
    EXPECT_EQ(idsFor(u"change a setting"_s), (settingsIds() + QStringList{u"none"_s}));
    EXPECT_EQ(idsFor(u"open the settings"_s, QStringList{u"Settings"_s}),
        (settingsIds() + QStringList{u"application_0"_s, u"none"_s}));
    // Music brings in both the folder and the app of that name. A lone pause does not offer
    // play/pause, but the next two phrases do.
    EXPECT_EQ(idsFor(u"pause the music"_s, QStringList{u"Music"_s}),
        (QStringList{u"folder_music"_s, u"application_0"_s, u"none"_s}));
    EXPECT_TRUE(idsFor(u"play or pause"_s).contains(u"media_play_pause"_s));
    EXPECT_TRUE(idsFor(u"toggle the music"_s).contains(u"media_play_pause"_s));
    // 150 is above the range, so it yields no volume candidate and is not cut down to 100.
    EXPECT_EQ(idsFor(u"volume 150"_s), (QStringList{u"none"_s}));
    // An app is offered when its whole name is spoken as consecutive words. That holds for code
    // and Visual Studio Code, but not for VS Code, since vs was not said.
    EXPECT_EQ(
        idsFor(u"open visual studio code please"_s, QStringList{u"code"_s, u"Visual Studio Code"_s, u"VS Code"_s}),
        (QStringList{u"application_0"_s, u"application_1"_s, u"none"_s}));
    const auto candidates = Router::makeCandidates(u"set the volume to fifty five"_s, {});
    // The none entry closes the list, so size() - 2 is the volume read from fifty five.
    EXPECT_EQ(candidates[candidates.size() - 2].id, u"volume_55_0"_s);
    EXPECT_EQ(
        candidates[candidates.size() - 2].description, u"Set the Mac system output volume to exactly 55 percent."_s);
}

TEST(VeraZoduCommandRouter, readsLevelsSitesAndAppsFromTheWords)
{
    EXPECT_EQ(Router::volumeCandidates(u"volume 40 or 60"_s), (std::vector<int>{40, 60}));
    EXPECT_EQ(Router::volumeCandidates(u"volume two hundred"_s), (std::vector<int>{2}));
    // Hundred counts after one but not after two, and the fifty that follows becomes a level of
    // its own instead of making 150.
    EXPECT_EQ(Router::volumeCandidates(u"volume one hundred fifty"_s), (std::vector<int>{100, 50}));
    for (const QString& none : {u"volume 2.5"_s, u"volume -5"_s, u"volume two point five"_s, u"set it to 40"_s})
        EXPECT_TRUE(Router::volumeCandidates(none).empty()) << none.toStdString();
    // The spoken and the typed example.com become one https address, so three mentions give two
    // sites. An explicit http is kept.
    const auto sites =
        Router::websiteCandidates(u"open example dot com. then visit EXAMPLE.com and http://news.example.org"_s);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0], QUrl(u"https://example.com"_s));
    EXPECT_EQ(sites[1], QUrl(u"http://news.example.org"_s));
    EXPECT_TRUE(Router::websiteCandidates(u"open example.com/path"_s).empty());
    EXPECT_TRUE(Router::websiteCandidates(u"example.com"_s).empty());
    // Names are compared as runs of tokens: the first has none, and text and editor are spoken in
    // reverse order, so Editor alone remains.
    EXPECT_EQ(Router::spokenApplicationCandidates(
                  QStringList{u"!!"_s, u"Text Editor"_s, u"text-editor"_s, u"Editor"_s}, u"open the editor text"_s),
        (QStringList{u"Editor"_s}));
    EXPECT_EQ(
        Router::normalizedTokens(u"Open Café-Notes 2!"_s), (QStringList{u"open"_s, u"cafe"_s, u"notes"_s, u"2"_s}));
}

TEST(VeraZoduCommandRouter, checksTheProbabilities)
{
    const auto candidates = Router::makeCandidates(u"mute"_s, {});
    ASSERT_EQ(candidates.size(), 3u); // mute_on, mute_off, none
    const auto passes = [&](std::map<QString, double> table, const QString& choice) {
        try {
            Router::validateProbabilities(table, choice, candidates);
            return true;
        } catch (const VeraZoduCommandError&) {
            return false;
        }
    };
    EXPECT_TRUE(passes({}, u"mute_on"_s));
    EXPECT_TRUE(passes({{u"mute_on"_s, 0.6}, {u"mute_off"_s, 0.4}}, u"mute_on"_s));
    EXPECT_FALSE(passes({{u"mute_on"_s, 0.6}, {u"mute_off"_s, 0.4}}, u"mute_off"_s));
    EXPECT_TRUE(passes({{u"mute_on"_s, 0.5}, {u"mute_off"_s, 0.5}}, u"mute_off"_s));
    EXPECT_FALSE(passes({{u"mute_on"_s, 0.5}, {u"bluetooth_on"_s, 0.1}}, u"mute_on"_s));
    // With all three candidates present the sum must be close to 1, and 0.5 + 0.28 + 0.2 = 0.98 is
    // too far off. The next table leaves one out, so 0.78 passes.
    EXPECT_FALSE(passes({{u"mute_on"_s, 0.5}, {u"mute_off"_s, 0.28}, {u"none"_s, 0.2}}, u"mute_on"_s));
    EXPECT_TRUE(passes({{u"mute_on"_s, 0.5}, {u"mute_off"_s, 0.28}}, u"mute_on"_s));
    EXPECT_FALSE(passes({{u"mute_on"_s, 1.2}}, u"mute_on"_s));
    // Once the table has entries, the choice must be among them.
    EXPECT_FALSE(passes({{u"mute_off"_s, 0.2}}, u"mute_on"_s));
}

} // namespace
} // namespace zindle
