#pragma once
// QuomiError: the recogniser's error. Its message is "invalid model: " or "invalid audio: " and a short lower-case
// detail, or the platform sentence. Any thread.

#include <QByteArray>
#include <QString>

#include <exception>

namespace kvt {

class QuomiError : public std::exception
{
public:
    enum class Kind { invalidModel, invalidAudio, unsupportedPlatform };

    static QuomiError invalidModel(QString detail) { return {Kind::invalidModel, std::move(detail)}; }
    static QuomiError invalidAudio(QString detail) { return {Kind::invalidAudio, std::move(detail)}; }
    static QuomiError unsupportedPlatform() { return {Kind::unsupportedPlatform, {}}; }

    Kind kind() const noexcept { return kind_; }
    const QString& detail() const noexcept { return detail_; }
    QString message() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    QuomiError(Kind kind, QString detail);

    Kind kind_;
    QString detail_;
    QByteArray what_;
};

} // namespace kvt
