// What the workspace preview puts in the controller: its samples, none of which reaches the settings file even when
// the user edits the preferences in the preview.

#include "Verification/WorkspacePreview.h"

#include "AppStore/StoreFixture.h"

#include <gtest/gtest.h>

using namespace zindle;
using namespace Qt::StringLiterals;

namespace {

class WorkspacePreviewFill : public zindle::testing::StoreFixture
{};

TEST_F(WorkspacePreviewFill, ShowsTheSamplesAndStoresNoneOfThemEvenAfterAnEdit)
{
    AppStore& store = makeStore();
    WorkspacePreview::fill(store);

    EXPECT_EQ(store.section.get(), u"Dictionary");
    EXPECT_EQ(store.message.get(), u"Design preview · Synthetic notes · Your real history is untouched.");
    ASSERT_EQ(store.preferences->dictionary.size(), 2u);
    EXPECT_EQ(store.preferences->dictionary[0].heardAs, u"zin dull");
    EXPECT_TRUE(store.preferences->dictionary[0].starred);
    EXPECT_FALSE(store.preferences->dictionary[1].starred);
    ASSERT_EQ(store.history->size(), 3u);
    EXPECT_EQ(store.history->at(2).text, u"1. Open the app\n2. Choose a file\n3. Press save");
    EXPECT_EQ(store.history->at(0).date.secsTo(store.history->at(2).date), -2 * 86'400);
    EXPECT_EQ(store.recentDictations.get(), store.history.get());
    ASSERT_EQ(store.clipboardItems->size(), 3u);
    EXPECT_EQ(store.clipboardItems->at(1).id, store.history->at(1).id);
    EXPECT_EQ(store.clipboardItems->at(1).source, u"Dictation preview");
    EXPECT_EQ(store.scratchpad.get(), u"Shopping list\n• Milk\n• Bread\n• 2 bananas");
    EXPECT_FALSE(store.historyAvailable());

    store.preferences.update([](Personalization& record) {
        record.dictionary.push_back(DictionaryEntry{QUuid::createUuid(), u"Quomi"_s, u"co me"_s, false});
    });
    EXPECT_EQ(store.preferences->dictionary.size(), 3u);
    EXPECT_FALSE(stored().contains(QLatin1StringView("personalization.v1")));
}

} // namespace
