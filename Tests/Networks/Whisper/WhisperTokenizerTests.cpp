/*
 * Checks the tokenizer against the published vocabulary: special tokens are found by name, and
 * pieces are spelled back into text. The fixture reads the same tokenizer.json as plain JSON, so
 * the tests look up ordinary pieces by their spelling without relying on the tokenizer under test.
 * Files that cannot be used are tested apart from the fixture, and so without the published model.
 */
#include "Networks/Whisper/WhisperTokenizer.h"

#include "Doubles/PublishedModels.h"
#include "Support/Async/Failure.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zindle;

namespace {

class WhisperTokenizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZINDLE_REQUIRE_PUBLISHED_MODEL(folder, QStringLiteral("whisper"));
        path = folder + QStringLiteral("/tokenizer.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        vocabulary =
            QJsonDocument::fromJson(file.readAll()).object()[QLatin1String("model")][QLatin1String("vocab")].toObject();
    }

    // Gives -1 for a piece the vocabulary lacks, which is no valid id; the spelling test checks
    // for it before it decodes.
    int id(const char* piece) const { return vocabulary.value(QString::fromUtf8(piece)).toInt(-1); }

    QString folder;
    QString path;
    QJsonObject vocabulary;
};

} // namespace

TEST_F(WhisperTokenizerTest, FindsThePublishedSpecialTokensByName)
{
    const WhisperTokenizer tokenizer(path);
    EXPECT_EQ(tokenizer.endOfText(), 50257);
    EXPECT_EQ(tokenizer.startOfTranscript(), 50258);
    EXPECT_EQ(tokenizer.english(), 50259);
    EXPECT_EQ(tokenizer.transcribe(), 50359);
    EXPECT_EQ(tokenizer.noSpeech(), 50362);
    EXPECT_EQ(tokenizer.noTimestamps(), 50363);
    EXPECT_TRUE(tokenizer.isSpecial(50364)) << "the first timestamp";
    EXPECT_FALSE(tokenizer.isSpecial(id("\xC4\xA0the")));
}

// The literal for "caf" is split because a \x escape takes in every hex digit that follows, and c,
// a and f are hex digits. The bytes of "é" come from a piece of their own, so bytes have to be put
// together before they are read as UTF-8.
TEST_F(WhisperTokenizerTest, SpellsBytesBackIntoTextAndLeavesSpecialTokensOut)
{
    const WhisperTokenizer tokenizer(path);
    // "Ġ" stands for the space byte, and "Ã©" for the two bytes of "é".
    const std::vector<int> tokens{tokenizer.startOfTranscript(), id("\xC4\xA0Hello"),
        id("\xC4\xA0"
           "caf"),
        id("\xC3\x83\xC2\xA9"), id("."), tokenizer.endOfText()};
    for (const int token : tokens)
        ASSERT_GE(token, 0);
    EXPECT_EQ(tokenizer.text(tokens), QStringLiteral(" Hello café."));
}

TEST(WhisperTokenizerFile, AMissingOrForeignFileFailsWithASentence)
{
    QTemporaryDir folder;
    QFile foreign(folder.filePath(QStringLiteral("tokenizer.json")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // Valid JSON with the expected outer keys, but another type and a list for a vocabulary, so it
    // is the content that has to be refused, not the syntax.
    foreign.write(R"({"model": {"type": "Unigram", "vocab": []}})");
    foreign.close();
    for (const QString& path : {folder.filePath(QStringLiteral("absent.json")), foreign.fileName()}) {
        try {
            WhisperTokenizer tokenizer(path);
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.sentence(), QStringLiteral("The speech model could not be loaded."));
        }
    }
}
