#pragma once
// The notes file "history.encrypted": the compact JSON of one NoteLibrary sealed with AES-256-GCM (a fresh 12-byte
// nonce, the ciphertext, the 16-byte tag) under a key that lives only in the keyring item "history-key" and in
// memory. A store takes the key once, on its first load, and keeps it for the life of the process. Every save
// replaces the whole file atomically, with mode 600 before it takes the old file's place; a file that cannot be
// opened is never touched. No lock of its own: the start-up load runs on the keyring worker before anything else
// can reach the store, and every later call comes from the main thread; what `sealing` gives may run anywhere.

#include "Core/NoteLibrary.h"

#include <functional>

namespace zindle {

class KeychainStore;

class HistoryStore
{
public:
    using ReadKey = std::function<std::optional<QByteArray>(bool allowPrompt)>;
    using WriteKey = std::function<void(const QByteArray& key, bool allowPrompt)>;

    HistoryStore(QString path, ReadKey readKey, WriteKey writeKey);
    // The key is the item "history-key" of `keychain`, read and written on the calling thread.
    HistoryStore(QString path, KeychainStore& keychain);

    // The stored library. The key comes from `unlockedKey`, else from the keyring; with neither a key nor a file,
    // a new key is made and stored and the library is empty. Throws the keyring's failure, "The history encryption
    // key is unavailable. Existing notes are untouched." when a file exists without a key, or a failure to read,
    // open or decode the file, which then stays as it is.
    NoteLibrary load(bool allowPrompt, const std::optional<QByteArray>& unlockedKey = std::nullopt);
    // Throws "Unlock saved notes in General settings." while the store holds no key, or a failure to write.
    void save(const NoteLibrary& library);
    // The same file's contents for a write made elsewhere: the key is taken now, and the library is encoded and
    // sealed when the result is called, on any thread. Creates the file's folder when it is missing; throws as save
    // does while the store holds no key.
    std::function<QByteArray()> sealing(NoteLibrary library) const;

    bool hasKey() const { return key_.has_value(); }
    const QString& path() const { return path_; }

    static constexpr qsizetype keyBytes = 32;

private:
    static QByteArray seal(const QByteArray& key, const QByteArray& plaintext);
    QByteArray open(const QByteArray& sealed) const;

    QString path_;
    ReadKey readKey_;
    WriteKey writeKey_;
    std::optional<QByteArray> key_;
};

} // namespace zindle
