/*
 * Checks the table of streaming providers: looking a row up by its id, the row that an unknown id
 * falls back to, and the default for a given on or off choice.
 */
#include "Speech/Streaming/StreamingProviders.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

TEST(StreamingProviders, AnIdFindsItsOwnRowAndAnyOtherIdDeepgrams)
{
    QSet<QString> ids;
    QSet<QString> accounts;
    for (const StreamingProvider& provider : streamingProviders()) {
        // Addresses are compared, so the lookup has to return the table's own row; an equal copy
        // would fail.
        EXPECT_EQ(&findStreamingProvider(provider.id), &provider) << provider.id.toStdString();
        ids.insert(provider.id);
        accounts.insert(provider.account);
    }
    EXPECT_EQ(ids.size(), qsizetype(streamingProviders().size()));
    EXPECT_EQ(accounts.size(), qsizetype(streamingProviders().size())) << "each key has an account of its own";

    // The empty id stands for a setting that holds nothing.
    for (const QString& stored : {u"somebody"_s, QString(), u"OpenAI"_s})
        EXPECT_EQ(findStreamingProvider(stored).id, u"deepgram") << stored.toStdString();
    // A file from before the choice of provider streamed to Deepgram when streaming was on.
    EXPECT_EQ(defaultStreamingProvider(true).id, u"deepgram");
    EXPECT_EQ(defaultStreamingProvider(false).id, u"elevenlabs");
}

} // namespace
} // namespace zindle::testing
