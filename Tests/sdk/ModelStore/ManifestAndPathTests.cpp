/*
 * Pins down the value types under the model store, with no disk or network: the manifest's text
 * form, path joining and checking, progress fractions, and the choice of a revision from tags. The
 * manifest tests write and parse the same format, then feed the parser text it must take or refuse
 * as a whole. The version tests go from reading one tag to picking the best of several.
 */
#include "ModelStore/Manifest.h"
#include "ModelStore/ModelDistribution.h"
#include "ModelStore/StorePaths.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

// As long as a SHA-256 digest in hex: 32 bytes, two digits each.
const QString digest = QString(64, QLatin1Char('a'));

TEST(Manifest, WritesTheFormatAndReadsItBack)
{
    // Newlines separate lines and do not end them, so an empty manifest is the bare header.
    EXPECT_EQ(Manifest{}.serialized(), QByteArray("KVT1"));
    const Manifest manifest{{QStringLiteral("encoder.openvino/"), QStringLiteral("vocab.json")},
        {{QStringLiteral("encoder.openvino/model.xml"), 10, digest}, {QStringLiteral("vocab.json"), 0, QString()}}};
    // Requested names come first as R lines, then F lines with path, size and digest, split by
    // tabs. An empty digest still leaves its tab, because an F line without that third field is
    // refused.
    EXPECT_EQ(manifest.serialized(),
        "KVT1\nR\tencoder.openvino/\nR\tvocab.json\nF\tencoder.openvino/model.xml\t10\t" + digest.toUtf8() +
            "\nF\tvocab.json\t0\t");
    EXPECT_EQ(Manifest::parse(manifest.serialized()), manifest);
    EXPECT_EQ(Manifest::parse("KVT1"), Manifest{});
}

TEST(Manifest, ReadsLenientlyWhereTheFormatAllows)
{
    const Manifest expected{{QStringLiteral("a"), QString()}, {{QStringLiteral("f"), 5, QString()}}};
    // Blank lines are skipped, a plus sign is allowed, and R lines may follow F lines. An R line
    // with nothing after its tab gives an empty name.
    EXPECT_EQ(Manifest::parse("KVT1\nF\tf\t+5\t\n\nR\ta\nR\t\n"), expected);
    const auto negative = Manifest::parse("KVT1\nF\tf\t-3\tx");
    ASSERT_TRUE(negative);
    // The parser keeps a negative size as it stands, and takes "x" as a digest without checking
    // its form.
    EXPECT_EQ(negative->entries[0].size, -3);
}

TEST(Manifest, RefusesAnythingElseWhole)
{
    // One bad line refuses the whole text. 9223372036854775808 is one more than a signed 64-bit
    // number can hold.
    for (const char* text : {"", "KVT2", "kvt1", " KVT1", "KVT1 ", "KVT1\r\nR\ta", "KVT1\nR", "KVT1\nR\ta\tb",
             "KVT1\nX\ta", "KVT1\nF\tf\t\tx", "KVT1\nF\tf\t+\tx", "KVT1\nF\tf\t 1\tx", "KVT1\nF\tf\t0x10\tx",
             "KVT1\nF\tf\t9223372036854775808\tx", "KVT1\nF\tf\t1"}) {
        EXPECT_FALSE(Manifest::parse(QByteArray(text))) << text;
    }
    // Names are written without escaping, so this tab splits the R line into one field too many
    // and parsing gives nothing.
    const Manifest withTab{{QStringLiteral("a\tb")}, {}};
    EXPECT_FALSE(Manifest::parse(withTab.serialized()));
}

TEST(StorePaths, JoinsWithOneSlashAndNeverRestartsAtAnAbsolutePart)
{
    using StorePaths::join;
    EXPECT_EQ(join({QStringLiteral("m/"), QStringLiteral("x")}), QStringLiteral("m/x"));
    // Empty parts are skipped and add no slash.
    EXPECT_EQ(join({QString(), QStringLiteral("m"), QString(), QStringLiteral("x")}), QStringLiteral("m/x"));
    // An absolute part does not replace what came before: "m", the joining slash and "/etc" give
    // "m//etc", still under m.
    EXPECT_EQ(join({QStringLiteral("m"), QStringLiteral("/etc")}), QStringLiteral("m//etc"));
    EXPECT_EQ(StorePaths::parent(QStringLiteral("a/b/c")), QStringLiteral("a/b"));
    EXPECT_EQ(StorePaths::parent(QStringLiteral("c")), QStringLiteral("."));
}

TEST(StorePaths, SafeRelativePaths)
{
    // One trailing slash marks a folder and is allowed. Dots matter when they are a whole part, so
    // "..a" and "a.." pass.
    for (const char* safe : {"a", "a/b", "dir/", "a b/\\c", "caf\xc3\xa9", "..a", "a.."})
        EXPECT_TRUE(StorePaths::isSafeRelative(QString::fromUtf8(safe))) << safe;
    // The last path hides a NUL after "dir/..": a C call would stop reading there and see the
    // parent step alone.
    for (const QString& unsafe : {QString(), QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral(".."),
             QStringLiteral("a/../b"), QStringLiteral("a//b"), QStringLiteral("./a"), QStringLiteral("a/."),
             QStringLiteral("a\tb"), QStringLiteral("a\nb"), QStringLiteral("a\rb"), QStringLiteral("dir//"),
             QStringLiteral("dir/..") + QChar(u'\0') + QStringLiteral("x")}) {
        EXPECT_FALSE(StorePaths::isSafeRelative(unsafe)) << unsafe.toStdString();
    }
}

TEST(DownloadProgress, Fraction)
{
    // A total of zero would divide by zero: any bytes received then count as done, none as not
    // begun. Above the total the fraction stops at 1, as with 300 of 200.
    EXPECT_EQ((DownloadProgress{5, 0}).fraction(), 1.0);
    EXPECT_EQ((DownloadProgress{0, 0}).fraction(), 0.0);
    EXPECT_EQ((DownloadProgress{300, 200}).fraction(), 1.0);
    EXPECT_EQ((DownloadProgress{50, 200}).fraction(), 0.25);
}

TEST(SemanticVersion, ParsesTagsStrictly)
{
    EXPECT_EQ(SemanticVersion::fromTag(QStringLiteral("v1")), (SemanticVersion{1, 0, 0}));
    // The leading v is optional, missing parts become 0 and leading zeros are dropped, so "01.2"
    // reads as 1.2.0.
    EXPECT_EQ(SemanticVersion::fromTag(QStringLiteral("01.2")), (SemanticVersion{1, 2, 0}));
    for (const char* bad : {"v", "1.2.3.4", "V1.0", "1..2", "1.2-rc", "+1", "", "99999999999999999999"})
        EXPECT_FALSE(SemanticVersion::fromTag(QLatin1String(bad))) << bad;
}

TEST(RevisionRequirement, ChoosesTheHighestCompatibleTag)
{
    const QStringList candidates{QStringLiteral("v1.1.9"), QStringLiteral("v1.2.0"), QStringLiteral("v1.10.0"),
        QStringLiteral("1.10.0"), QStringLiteral("v2.0.0")};
    // Parts compare as numbers, so 1.10.0 beats 1.2.0. 1.1.9 is below the minimum and 2.0.0 has
    // another major version. Of the two equal tags, the one listed first is returned here.
    EXPECT_EQ(RevisionRequirement::from(QStringLiteral("v1.2")).bestMatch(candidates), QStringLiteral("v1.10.0"));
    EXPECT_FALSE(RevisionRequirement::from(QStringLiteral("v1.2"))
            .bestMatch({QStringLiteral("main"), QStringLiteral("v0.9.0")}));
    // A minimum that is not a plain version matches nothing, not even 1.2.3.
    EXPECT_FALSE(RevisionRequirement::from(QStringLiteral("1.2.3-beta")).bestMatch({QStringLiteral("1.2.3")}));
    EXPECT_EQ(
        RevisionRequirement::exact(QStringLiteral("main")).bestMatch({QStringLiteral("main")}), QStringLiteral("main"));
    EXPECT_FALSE(RevisionRequirement::exact(QStringLiteral("main")).bestMatch({QStringLiteral("Main")}));
}

} // namespace
} // namespace kvt
