/*
 * Checks the encrypted notes file from key to content. A store takes its key on load, from the
 * keychain or straight from the caller, and only then can it save; the file is a nonce, the
 * ciphertext and a tag. Most tests write with one store and read with a new one, as after a
 * restart, and damaged files are built by hand to show that a failed load leaves the bytes on disk
 * as they were.
 */
#include "Storage/AppPaths.h"
#include "Storage/HistoryStore.h"
#include "Storage/KeychainStore.h"

#include "Core/ZindleError.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/FakeDesktop.h"

#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zindle;
using zindle::testing::FakeSecretStore;

namespace {

// The half second in the date and the duration of 1.5 are exact in a double, so notes can be
// compared for equality after a round trip. Each call draws a new id, so two notes with the same
// text still differ.
Transcript note(const QString& text)
{
    return Transcript{.id = QUuid::createUuid(),
        .date = dateFromStored(750'000'000.5),
        .raw = text,
        .text = text,
        .duration = 1.5,
        .mode = ProcessingMode::api,
        .appName = QStringLiteral("Mousepad"),
        .cleaned = false};
}

// Seals as the file format says, independently of the store: nonce, ciphertext, tag.
QByteArray sealed(const QByteArray& key, const QByteArray& plaintext)
{
    QByteArray out(12, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), 12);
    // GCM ciphertext is as long as its plaintext, and the 16 extra bytes hold the tag. With the
    // nonce a sealed file is 28 bytes longer than its content.
    QByteArray ciphertext(plaintext.size() + 16, Qt::Uninitialized);
    auto* text = reinterpret_cast<unsigned char*>(ciphertext.data());
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        reinterpret_cast<const unsigned char*>(out.constData()));
    EVP_EncryptUpdate(
        context, text, &written, reinterpret_cast<const unsigned char*>(plaintext.constData()), int(plaintext.size()));
    EVP_EncryptFinal_ex(context, text + written, &last);
    // The tag exists only once EVP_EncryptFinal_ex has run, so this call has to follow it.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, text + plaintext.size());
    EVP_CIPHER_CTX_free(context);
    return out + ciphertext;
}

class HistoryStoreTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("Zindle/history.encrypted")); }
    HistoryStore freshStore() { return HistoryStore(path(), keychain); }
    QByteArray storedKey() const { return secrets.items.value(QStringLiteral("test/history-key")); }

    // Loads with a new store and compares the file before and after, so a load that rewrote or
    // removed it would fail. An empty sentence accepts any Failure, whatever its wording.
    void expectLoadFails(const QString& sentence)
    {
        const QByteArray before = readWholeFile(path());
        try {
            freshStore().load(false);
            ADD_FAILURE() << "the file should not open";
        } catch (const Failure& failure) {
            if (!sentence.isEmpty())
                EXPECT_EQ(failure.sentence(), sentence);
        }
        EXPECT_EQ(readWholeFile(path()), before);
    }

    // The clipboard is present but empty, which is not the same as absent; a round trip has to
    // keep the difference.
    NoteLibrary library{.transcripts = {note(QStringLiteral("first")), note(QStringLiteral("second"))},
        .projects = {},
        .activeProjectID = {},
        .scratchpad = QStringLiteral("draft"),
        .clipboard = std::vector<ClipboardEntry>{}};
    TemporaryFolder folder{QStringLiteral("history-")};
    // Declared before the keychain that works on it, so it is built first and destroyed last.
    FakeSecretStore secrets;
    KeychainStore keychain{secrets, QStringLiteral("test")};
};

const QString damaged =
    QStringLiteral("The saved notes could not be decrypted: the file is damaged or was sealed with another key.");

} // namespace

TEST_F(HistoryStoreTest, TheFirstStartMakesAKeyAndNoFile)
{
    HistoryStore store = freshStore();
    // A first load gives an empty library and puts a 32-byte key in the keyring, but writes no
    // file until something is saved.
    EXPECT_EQ(store.load(false), NoteLibrary());
    EXPECT_EQ(storedKey().size(), 32);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(store.hasKey());
}

TEST_F(HistoryStoreTest, SavedNotesReadBackWithTheSameKeyInAPrivateFile)
{
    HistoryStore store = freshStore();
    store.load(false);
    store.save(library);
    const QByteArray first = readWholeFile(path());
    store.save(library);
    EXPECT_NE(readWholeFile(path()), first) << "each save draws a fresh nonce";

    EXPECT_EQ(freshStore().load(false), library);
    // A store without a keychain opens the same file when the caller hands it the key.
    EXPECT_EQ(HistoryStore(path(), {}, {}).load(false, storedKey()), library);
    struct stat info{};
    ::stat(QFile::encodeName(path()).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(QFileInfo(path()).path()).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HistoryStoreTest, AFileWithoutItsKeyIsLeftUntouched)
{
    HistoryStore store = freshStore();
    store.load(false);
    store.save(library);
    // The file remains while its key is gone. Making a new key, as on a first start, would leave
    // the old notes unreadable for good.
    secrets.items.clear();
    expectLoadFails(QStringLiteral("The history encryption key is unavailable. Existing notes are untouched."));
    EXPECT_TRUE(secrets.items.isEmpty()) << "no new key may replace the lost one";
}

TEST_F(HistoryStoreTest, AnyDamageOrAnotherKeyRefusesTheFileAndKeepsIt)
{
    HistoryStore store = freshStore();
    store.load(false);
    store.save(library);
    const QByteArray good = readWholeFile(path());
    // One flipped bit at each border of the format: bytes 0 and 11 are the ends of the nonce, 12
    // and size - 17 the ends of the ciphertext, size - 16 and size - 1 the ends of the tag.
    for (const qsizetype at : {qsizetype(0), qsizetype(11), qsizetype(12), good.size() / 2, good.size() - 17,
             good.size() - 16, good.size() - 1}) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x01);
        writeFileAtomically(path(), bad);
        expectLoadFails(damaged);
    }
    // 27 bytes is one less than nonce and tag need together (12 + 16), so the length alone refuses
    // it. The next file lacks one byte but is long enough, and fails at decryption instead.
    writeFileAtomically(path(), good.left(27));
    expectLoadFails(QStringLiteral("The saved notes file is incomplete."));
    writeFileAtomically(path(), good.left(good.size() - 1));
    expectLoadFails(damaged);

    writeFileAtomically(path(), sealed(QByteArray(32, 'k'), writeJson(library.toJson())));
    expectLoadFails(damaged);
    // From here the key is right and decryption succeeds; it is the content that cannot be read as
    // a library.
    writeFileAtomically(path(), sealed(storedKey(), "not json"));
    expectLoadFails({});
    writeFileAtomically(path(), sealed(storedKey(), R"({"transcripts":[]})"));
    expectLoadFails({});
}

TEST_F(HistoryStoreTest, ABareListOfNotesReadsAsALibraryOfThem)
{
    // This load is only for its side effect: it makes the key that storedKey() returns below. It
    // does not make the folder, hence the next line.
    freshStore().load(false);
    AppPaths::createMissingFolders(QFileInfo(path()).path());
    const QJsonArray notes{library.transcripts[0].toJson(), library.transcripts[1].toJson()};
    writeFileAtomically(path(), sealed(storedKey(), writeJson(notes)));
    const NoteLibrary loaded = freshStore().load(false);
    EXPECT_EQ(loaded.transcripts, library.transcripts);
    EXPECT_TRUE(loaded.projects.empty());
    EXPECT_FALSE(loaded.activeProjectID || loaded.scratchpad || loaded.clipboard);
}

TEST_F(HistoryStoreTest, WithoutAKeyNothingIsSavedAndALockedKeyringKeepsNone)
{
    HistoryStore store = freshStore();
    try {
        // No load has come first, so the store has no key, and save must fail before it touches
        // the disk.
        store.save(library);
        FAIL();
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("Unlock saved notes in General settings."));
    }
    EXPECT_FALSE(QFileInfo::exists(path()));

    secrets.locked = true;
    // A locked keyring must not be taken for an empty one, or a new key could replace the one
    // inside it.
    EXPECT_THROW(store.load(false), SecretFailure);
    EXPECT_FALSE(store.hasKey());
    EXPECT_TRUE(secrets.items.isEmpty());
    EXPECT_EQ(store.load(true), NoteLibrary()); // prompting unlocks
    EXPECT_TRUE(store.hasKey());
}

TEST_F(HistoryStoreTest, AWrongKeyOnceTakenStaysForTheProcess)
{
    HistoryStore writer = freshStore();
    writer.load(false);
    writer.save(library);

    HistoryStore store(path(), {}, {});
    // This key has the right length, so the store keeps it although the file does not open. The
    // calls after it fail even with the right key.
    EXPECT_THROW(store.load(false, QByteArray(32, 'w')), ZindleError);
    EXPECT_THROW(store.load(false, storedKey()), ZindleError);
    EXPECT_THROW(store.load(false, QByteArray(5, 's')), ZindleError);

    // A new store is needed, since the one above already holds a key and would not reach the
    // length check.
    HistoryStore shortKey(path(), {}, {});
    try {
        shortKey.load(false, QByteArray(5, 's'));
        FAIL();
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The saved notes key has the wrong length."));
    }
    EXPECT_THROW(shortKey.save(library), ZindleError);
    // The writer's notes are still readable, so neither the failed loads nor the failed save
    // changed the file.
    EXPECT_EQ(freshStore().load(false), library);
}
