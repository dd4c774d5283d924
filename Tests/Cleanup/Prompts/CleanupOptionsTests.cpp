#include "Cleanup/Prompts/CleanupOptions.h"

#include "Support/Json/Json.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

TEST(CleanupTask, recognisesTheBuiltInTransformsByTheirPrompt)
{
    const std::vector<TextTransform>& builtIns = TextTransform::defaults();
    ASSERT_EQ(builtIns.size(), 3u);
    const CleanupTask expected[] = {
        CleanupTask::transformPolish, CleanupTask::transformBullets, CleanupTask::transformPrompt};
    for (std::size_t index = 0; index < builtIns.size(); ++index) {
        // A stored copy from an earlier launch has another id and may have been renamed: the prompt decides.
        const TextTransform stored{QUuid::createUuid(), u"Renamed"_s, builtIns[index].prompt};
        EXPECT_EQ(CleanupTasks::transform(builtIns[index]), expected[index]) << index;
        EXPECT_EQ(CleanupTasks::transform(stored), expected[index]) << index;
    }
    EXPECT_EQ(rawValue(*CleanupTasks::transform(builtIns[1])), u"transform:bullets"_s);

    const TextTransform own{builtIns[0].id, builtIns[0].name, builtIns[0].prompt + u" Keep it short."_s};
    EXPECT_EQ(CleanupTasks::transform(own), std::nullopt);
    EXPECT_EQ(CleanupTasks::transform({QUuid::createUuid(), u"Empty"_s, QString()}), std::nullopt);
}

TEST(CleanupOptions, travelAsTheBackendExpects)
{
    const QJsonObject plain = CleanupOptions{}.json();
    EXPECT_EQ(writeJson(plain),
        R"({"app":null,"backtrack":true,"before":null,"lists":true,"spelling":"british","tone":"normal","vocabulary":""})");
    CleanupOptions options{.british = false,
        .vocabulary = QString(2999, u'a') + u"😀"_s,
        .app = CleanupAppContext{u"Mail\n<Box>"_s, AppWritingCategory::email},
        .before = u"<>"_s};
    const QJsonObject json = options.json();
    EXPECT_EQ(json[u"spelling"_s].toString(), u"american"_s);
    EXPECT_EQ(json[u"vocabulary"_s].toString().size(), 2999);
    EXPECT_EQ(json[u"app"_s].toObject(), (QJsonObject{{u"name"_s, u"Mail Box"_s}, {u"category"_s, u"email"_s}}));
    EXPECT_TRUE(json[u"before"_s].isNull());
}

} // namespace
} // namespace zindle
