#pragma once
// InferenceError: the one error of the SDK's inference sessions. Each case carries a detail, and `message()` puts the
// case's fixed prefix before it. Any thread.

#include <QString>

#include <exception>

namespace kvt {

class InferenceError : public std::exception
{
public:
    enum class Kind { invalidTensor, sessionUnavailable, runFailed };

    InferenceError(Kind kind, QString detail);

    static InferenceError invalidTensor(QString detail) { return {Kind::invalidTensor, std::move(detail)}; }
    static InferenceError sessionUnavailable(QString detail) { return {Kind::sessionUnavailable, std::move(detail)}; }
    static InferenceError runFailed(QString detail) { return {Kind::runFailed, std::move(detail)}; }

    Kind kind() const noexcept { return kind_; }
    const QString& detail() const noexcept { return detail_; }
    QString message() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    QString detail_;
    QByteArray what_;
};

} // namespace kvt
