/*
 * Checks that a model file that is absent or not a usable model makes the load throw a Failure
 * with one fixed sentence for the user.
 */
#include "Networks/Chat/ChatModel.h"

#include "Doubles/RunLoop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::runTask;

namespace {

void expectLoadFailure(const QString& path)
{
    try {
        runTask(ChatModel::load(path));
        ADD_FAILURE() << "loaded " << path.toStdString();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), QStringLiteral("The cleanup model could not be loaded."));
    }
}

} // namespace

TEST(ChatModelLoad, AMissingOrForeignFileFailsWithASentence)
{
    QTemporaryDir folder;
    expectLoadFailure(folder.filePath(QStringLiteral("absent.gguf")));

    QFile foreign(folder.filePath(QStringLiteral("foreign.gguf")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // The explicit length of 8 keeps the zero bytes, at which the literal would otherwise end. The
    // file thus opens with the GGUF mark, and only what follows it is unusable.
    foreign.write(QByteArray("GGUF\x03\0\0\0", 8) + QByteArray(4096, '\x7f'));
    foreign.close();
    expectLoadFailure(foreign.fileName());
}
