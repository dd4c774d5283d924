#pragma once
// The two kinds of exception that tasks carry. A Failure holds one finished sentence for the user; its subclasses
// say where it came from. TaskCancelled is not a failure: it unwinds a task whose caller stopped waiting for it, and
// only code that started the cancellation may swallow it. Any thread.

#include <QString>

#include <exception>

namespace zindle {

class Failure : public std::exception
{
public:
    explicit Failure(QString sentence) : sentence_(std::move(sentence)), utf8_(sentence_.toUtf8()) {}

    const QString& sentence() const noexcept { return sentence_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString sentence_;
    QByteArray utf8_;
};

class TaskCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "task cancelled"; }
};

// The sentence of a caught Failure, or the text of any other standard exception; anything else is thrown on.
inline QString sentenceOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.sentence();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    }
}

} // namespace zindle
