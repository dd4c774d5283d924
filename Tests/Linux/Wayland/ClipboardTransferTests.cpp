#include "Linux/Wayland/ClipboardTransfer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zindle {
namespace {

// A format that an app writes whole, and one that it leaves open after a part of it, as an app that hangs midway.
TEST(HeldFormats, givesBackOnlyTheFormatsReadToTheirEnd)
{
    int written[2];
    int hung[2];
    ASSERT_EQ(::pipe(written), 0);
    ASSERT_EQ(::pipe(hung), 0);
    ASSERT_EQ(::write(written[1], "words", 5), 5);
    ::close(written[1]);
    ASSERT_EQ(::write(hung[1], "\x89PNG", 4), 4);

    HeldFormats held(QStringList{QStringLiteral("text/plain"), QStringLiteral("image/png")});
    held.fill(ClipboardTransfer::readPipes({written[0], hung[0]}, 50));
    ::close(hung[1]);
    EXPECT_EQ(held.bytesOf(QStringLiteral("text/plain")), QByteArrayLiteral("words"));

    const std::shared_ptr<const HeldFormats> whole = held.whole();
    EXPECT_EQ(whole->types, QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(whole->bytesOf(QStringLiteral("text/plain")), QByteArrayLiteral("words"));
    EXPECT_EQ(whole->bytesOf(QStringLiteral("image/png")), QByteArray());

    const HeldFormats text(QByteArrayLiteral("dictated"));
    EXPECT_EQ(text.whole()->types, ClipboardTransfer::textTypes);
}

} // namespace
} // namespace zindle
