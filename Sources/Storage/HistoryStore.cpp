/*
 * Seals the note library into one file and opens it again, with a key that `load` fetches or makes
 * on its first call. `load` has to succeed in getting a key before anything can be saved, because
 * `sealing`, which `save` is built on, throws without one. `seal` and `open` are mirror images and
 * must agree on the layout: nonce, ciphertext, tag. Each cipher call is checked, and a failure of
 * any of them ends in one exception.
 */
#include "Storage/HistoryStore.h"

#include "Storage/AppPaths.h"
#include "Storage/KeychainStore.h"

#include "Core/ZindleError.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QFileInfo>
#include <QJsonArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace zindle {
namespace {

constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

QByteArray randomBytes(int count)
{
    // Left uninitialized because RAND_bytes either fills the whole array or the function throws.
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw ZindleError(QStringLiteral("History could not be encrypted."));
    return bytes;
}

const unsigned char* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The non-const `data()` detaches a shared array first, so writing through this pointer never
// changes another copy. The pointer is good only until the array is resized.
unsigned char* bytesOf(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

NoteLibrary decodeLibrary(const QByteArray& plaintext)
{
    try {
        return NoteLibrary::fromJson(parseJsonObject(plaintext));
    } catch (const JsonFailure&) {
        // Files from before projects existed hold a bare list of notes.
        NoteLibrary library;
        // A failure here is not caught again: text that is neither form makes `load` throw.
        for (const QJsonObject& object : jsonObjects(parseJsonArray(plaintext)))
            library.transcripts.push_back(Transcript::fromJson(object));
        return library;
    }
}

} // namespace

HistoryStore::HistoryStore(QString path, ReadKey readKey, WriteKey writeKey)
    : path_(std::move(path)), readKey_(std::move(readKey)), writeKey_(std::move(writeKey))
{}

// Both functions hold the keychain by reference, so it has to outlive every call of `load` that
// may still need the key.
HistoryStore::HistoryStore(QString path, KeychainStore& keychain)
    : HistoryStore(
          std::move(path),
          [&keychain](bool allowPrompt) { return keychain.read(KeychainAccount::historyKey, allowPrompt); },
          [&keychain](const QByteArray& key, bool allowPrompt) {
              keychain.write(KeychainAccount::historyKey, key, allowPrompt);
          })
{}

NoteLibrary HistoryStore::load(bool allowPrompt, const std::optional<QByteArray>& unlockedKey)
{
    const bool fileExists = QFileInfo::exists(path_);
    if (!key_) {
        std::optional<QByteArray> stored = unlockedKey ? unlockedKey : readKey_(allowPrompt);
        // Without this check a fresh key would be made below, and the next save would replace
        // notes that only the lost key can open.
        if (!stored && fileExists)
            throw ZindleError(
                QStringLiteral("The history encryption key is unavailable. Existing notes are untouched."));
        if (!stored) {
            const QByteArray fresh = randomBytes(keyBytes);
            // Stored in the keyring before the store takes it. If the write throws, `key_` stays
            // empty and saving is refused, so no notes are ever sealed with a key that would
            // vanish with the process.
            writeKey_(fresh, allowPrompt);
            key_ = fresh;
            return {};
        }
        key_ = std::move(stored);
    }
    if (!fileExists)
        return {};
    return decodeLibrary(open(readWholeFile(path_)));
}

void HistoryStore::save(const NoteLibrary& library)
{
    // Sealed in full before the file is written, so a missing key or a cipher failure leaves the
    // old file as it was.
    const std::function<QByteArray()> contents = sealing(library);
    // The mode is set on the new file before it replaces the old one, so a failure leaves the old file in place.
    writeFileAtomically(path_, contents(), FileMode::ownerOnly);
}

std::function<QByteArray()> HistoryStore::sealing(NoteLibrary library) const
{
    AppPaths::createMissingFolders(QFileInfo(path_).path());
    if (!key_)
        throw ZindleError(QStringLiteral("Unlock saved notes in General settings."));
    // The function owns copies of the key and the library and does not refer to the store, which
    // is what lets it run on another thread while the store goes on changing.
    return [key = *key_, library = std::move(library)] { return seal(key, writeJson(library.toJson())); };
}

QByteArray HistoryStore::seal(const QByteArray& key, const QByteArray& plaintext)
{
    if (key.size() != keyBytes)
        throw ZindleError(QStringLiteral("History could not be encrypted."));
    QByteArray sealed = randomBytes(nonceBytes);
    // Resizing keeps the nonce at the front and may move the buffer, so the ciphertext pointer is
    // taken afterwards. For 100 bytes of plaintext the result has 128: the nonce at 0, the
    // ciphertext at 12 and the tag at 112.
    sealed.resize(nonceBytes + plaintext.size() + tagBytes);
    unsigned char* ciphertext = bytesOf(sealed) + nonceBytes;
    int written = 0;
    int finalWritten = 0;
    const CipherContext context = newContext();
    // The order matters: GCM's tag exists only after the final step. GCM adds no padding, so the
    // ciphertext is as long as the plaintext, and its default nonce length is the 12 bytes used
    // here.
    const bool sealedWell = context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(sealed)) == 1 &&
        EVP_EncryptUpdate(context.get(), ciphertext, &written, bytesOf(plaintext), int(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), ciphertext + written, &finalWritten) == 1 &&
        written + finalWritten == plaintext.size() &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, ciphertext + plaintext.size()) == 1;
    if (!sealedWell)
        throw ZindleError(QStringLiteral("History could not be encrypted."));
    return sealed;
}

// Needs `key_` to be set, which `load` sees to before it calls this.
QByteArray HistoryStore::open(const QByteArray& sealed) const
{
    const QByteArray& key = *key_;
    if (key.size() != keyBytes)
        throw ZindleError(QStringLiteral("The saved notes key has the wrong length."));
    // Keeps the length below from going negative. A file of exactly 28 bytes passes and stands for
    // an empty plaintext.
    if (sealed.size() < nonceBytes + tagBytes)
        throw ZindleError(QStringLiteral("The saved notes file is incomplete."));
    const qsizetype length = sealed.size() - nonceBytes - tagBytes;
    QByteArray plaintext(length, Qt::Uninitialized);
    QByteArray tag = sealed.right(tagBytes);
    int written = 0;
    int finalWritten = 0;
    const CipherContext context = newContext();
    // The update step writes plaintext that is not yet verified; only the final step compares the
    // tag, which must be set before it. Nothing is returned unless that comparison succeeds.
    const bool opened = context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(sealed)) == 1 &&
        EVP_DecryptUpdate(context.get(), bytesOf(plaintext), &written, bytesOf(sealed) + nonceBytes, int(length)) ==
            1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, bytesOf(tag)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytesOf(plaintext) + written, &finalWritten) == 1;
    if (!opened) {
        throw ZindleError(QStringLiteral(
            "The saved notes could not be decrypted: the file is damaged or was sealed with another key."));
    }
    return plaintext;
}

} // namespace zindle
