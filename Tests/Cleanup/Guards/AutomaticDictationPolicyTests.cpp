#include "Cleanup/Guards/AutomaticDictationPolicy.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using AutomaticDictationPolicy::Cleanup;
using AutomaticDictationPolicy::Decision;

Decision decide(const QString& raw, PreparedDictation prepared, DictationTone tone = DictationTone::normal,
    bool cloudAllowed = true)
{
    return AutomaticDictationPolicy::decide(
        {.raw = raw, .prepared = std::move(prepared), .tone = tone, .cloudAllowed = cloudAllowed});
}

const QString clear = u"Clear dictation; local formatting"_s;

TEST(AutomaticDictationPolicy, choosesTheRoute)
{
    EXPECT_EQ(decide(u"list"_s, {u"• A\n• B"_s, true}, DictationTone::casual),
        (Decision{Cleanup::cloud, u"Requested tone change"_s}));
    EXPECT_EQ(decide(u"my password"_s, {u"my password"_s}, DictationTone::formal),
        (Decision{Cleanup::local, u"Sensitive content; local cleanup"_s}));
    EXPECT_EQ(decide(u"scratch that"_s, {u"• A\n• B"_s, true}), (Decision{Cleanup::rules, clear}));
    EXPECT_EQ(decide(u"meet at 3 pm, sorry, 4 pm."_s, {u"meet at 4 pm."_s}), (Decision{Cleanup::rules, clear}));
    EXPECT_EQ(decide(u"scratch that, send it tomorrow"_s, {u"scratch that, send it tomorrow"_s}),
        (Decision{Cleanup::cloud, u"Contextual cleanup needed"_s}));
    EXPECT_EQ(decide(u"send me the password for the shared drive"_s, {u"send me the password for the shared drive"_s},
                  DictationTone::normal, false),
        (Decision{Cleanup::local, u"Sensitive content; local cleanup"_s}));
    EXPECT_EQ(decide(u"send me the password."_s, {u"send me the password."_s}), (Decision{Cleanup::rules, clear}));
    EXPECT_EQ(decide(u"send it"_s, {u"send it"_s}, DictationTone::normal, false),
        (Decision{Cleanup::local, u"Local processing required"_s}));
    EXPECT_EQ(decide(u"send it."_s, {u"send it."_s}, DictationTone::normal, false), (Decision{Cleanup::rules, clear}));
    EXPECT_EQ(decide(QString(), {}), (Decision{Cleanup::local, u"Simple dictation; local cleanup"_s}));
    // A finished sentence needs a letter, also one beyond the first plane of Unicode.
    EXPECT_EQ(decide(u"...!"_s, {u"...!"_s}), (Decision{Cleanup::local, u"Simple dictation; local cleanup"_s}));
    EXPECT_EQ(decide(u"\U00010437\U00010437."_s, {u"\U00010437\U00010437."_s}), (Decision{Cleanup::rules, clear}));
}

TEST(AutomaticDictationPolicy, needsContextForCorrectionsRepeatsAndLongSentences)
{
    const auto route = [](const QString& text) { return decide(text, {text}).cleanup; };
    EXPECT_EQ(route(u"I want to to go home"_s), Cleanup::cloud);
    EXPECT_EQ(route(u"sorry about that"_s), Cleanup::local);
    EXPECT_EQ(route(u"Yes, sorry, Thursday"_s), Cleanup::cloud);
    EXPECT_EQ(route(QString(u"w "_s).repeated(45).replace(u"w w"_s, u"a b"_s)), Cleanup::local);
    QString longSentence;
    for (int index = 0; index < 46; ++index)
        longSentence += u"word%1 "_s.arg(index);
    EXPECT_EQ(route(longSentence), Cleanup::cloud);
}

TEST(AutomaticDictationPolicy, screensSensitiveContent)
{
    const Pattern& sensitive = AutomaticDictationPolicy::sensitiveContent();
    for (const QString& text :
        {u"my API key"_s, u"-----BEGIN OPENSSH PRIVATE KEY-----"_s, u"token sk-proj_abcdefghijkl"_s,
            u"ghp_0123456789abcdef"_s, u"github_pat_0123456789ab"_s, u"number 123-45-6789"_s, u"the one-time code"_s})
        EXPECT_TRUE(sensitive.isFoundIn(text)) << text.toStdString();
    for (const QString& text : {u"passwords"_s, u"sk-short"_s, u"ask-abcdefghijklmn"_s, u"call 1234-45-6789"_s})
        EXPECT_FALSE(sensitive.isFoundIn(text)) << text.toStdString();
}

} // namespace
} // namespace zindle
