#include "Cleanup/Prompts/AppWritingCategory.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using AppWritingCategories::detect;

std::function<std::optional<QString>()> title(std::optional<QString> text, int* reads)
{
    return [text, reads] {
        ++*reads;
        return text;
    };
}

TEST(AppWritingCategory, followsOverridesThenTheTables)
{
    int reads = 0;
    const auto noTitle = title(std::nullopt, &reads);
    EXPECT_EQ(detect(u"code.desktop"_s, WritingCategory::other, noTitle), AppWritingCategory::other);
    EXPECT_EQ(detect(u"firefox-esr.desktop"_s, WritingCategory::email, noTitle), AppWritingCategory::email);
    EXPECT_EQ(detect(u"code.desktop"_s, std::nullopt, noTitle), AppWritingCategory::code);
    EXPECT_EQ(detect(u"org.gnome.Terminal.desktop"_s, std::nullopt, noTitle), AppWritingCategory::code);
    EXPECT_EQ(detect(u"jetbrains-idea.desktop"_s, std::nullopt, noTitle), AppWritingCategory::code);
    EXPECT_EQ(detect(u"com.jetbrains.pycharm"_s, std::nullopt, noTitle), AppWritingCategory::code);
    EXPECT_EQ(detect(u"com.jetbrains"_s, std::nullopt, noTitle), AppWritingCategory::other);
    EXPECT_EQ(detect(u"thunderbird.desktop"_s, std::nullopt, noTitle), AppWritingCategory::email);
    EXPECT_EQ(detect(u"desktop.WhatsApp"_s, std::nullopt, noTitle), AppWritingCategory::personal);
    // What the writing styles already classify keeps its kind.
    EXPECT_EQ(detect(u"net.whatsapp.WhatsApp"_s, std::nullopt, noTitle), AppWritingCategory::personal);
    EXPECT_EQ(detect(u"com.tinyspeck.slackmacgap"_s, std::nullopt, noTitle), AppWritingCategory::work);
    EXPECT_EQ(detect(u"slack.desktop"_s, std::nullopt, noTitle), AppWritingCategory::work);
    EXPECT_EQ(detect(u"unknown.desktop"_s, std::nullopt, noTitle), AppWritingCategory::other);
    EXPECT_EQ(reads, 0);
}

TEST(AppWritingCategory, readsABrowserTitleOnceForWebMail)
{
    int reads = 0;
    EXPECT_EQ(
        detect(u"firefox-esr.desktop"_s, std::nullopt, title(u"Inbox - Gmail"_s, &reads)), AppWritingCategory::email);
    EXPECT_EQ(
        detect(u"firefox-esr.desktop"_s, std::nullopt, title(u"Inbox - gmail"_s, &reads)), AppWritingCategory::other);
    EXPECT_EQ(detect(u"firefox-esr.desktop"_s, std::nullopt, title(u"MyGmail"_s, &reads)), AppWritingCategory::other);
    EXPECT_EQ(detect(u"firefox-esr.desktop"_s, std::nullopt, title(std::nullopt, &reads)), AppWritingCategory::other);
    EXPECT_EQ(reads, 4);
}

} // namespace
} // namespace zindle
