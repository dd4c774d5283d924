#pragma once
// WhisperTokenizer: a Whisper model's vocabulary, read from the "tokenizer.json" that its publisher ships: the
// byte-level pieces of text and the special tokens that steer decoding, found by name. Read-only once built: any
// thread.

#include <QString>

#include <span>
#include <string>
#include <vector>

namespace zindle {

class WhisperTokenizer
{
public:
    // Fails with "The speech model could not be loaded." when the file is missing, is not a byte-level vocabulary
    // or lacks a token that English transcription needs.
    explicit WhisperTokenizer(const QString& tokenizerJsonPath);

    int endOfText() const { return endOfText_; }
    int startOfTranscript() const { return startOfTranscript_; }
    int english() const { return english_; }
    int transcribe() const { return transcribe_; }
    int noTimestamps() const { return noTimestamps_; }
    int noSpeech() const { return noSpeech_; }
    int vocabularySize() const { return int(pieces_.size()); }

    // Special tokens steer decoding and never stand for text.
    bool isSpecial(int token) const;

    // The text of the tokens, special tokens left out.
    QString text(std::span<const int> tokens) const;

private:
    std::vector<std::string> pieces_; // each token's bytes
    std::vector<bool> special_;
    int endOfText_ = -1;
    int startOfTranscript_ = -1;
    int english_ = -1;
    int transcribe_ = -1;
    int noTimestamps_ = -1;
    int noSpeech_ = -1;
};

} // namespace zindle
