#pragma once
// OSFloor: the lowest operating-system major versions a model runs on, and the sentence shown when the system is too
// old. The floors name the systems the SDK's models were first built for; on Linux every floor is met. Plain value,
// any thread.

#include <QString>

#include <optional>

namespace kvt {

struct OSFloor
{
    qint64 iOS = 0;
    qint64 macOS = 0;
    qint64 tvOS = 0;
    qint64 visionOS = 0;
    qint64 watchOS = 0;

    static const OSFloor packageFloor;
    static const OSFloor multifunction;
    static const OSFloor mlx;

    bool isSatisfiedHere() const { return true; }
    // Nothing when the floor is met; else "<product> needs iOS 16 / macOS 13 / ...; this system is older".
    std::optional<QString> unmetReason(const QString& product) const;
    // The sentence itself, whether or not this system meets the floor.
    QString tooOldSentence(const QString& product) const;

    bool operator==(const OSFloor&) const = default;
};

inline const OSFloor OSFloor::packageFloor{16, 13, 16, 1, 9};
inline const OSFloor OSFloor::multifunction{18, 15, 18, 2, 11};
inline const OSFloor OSFloor::mlx{17, 14, 17, 1, 11};

} // namespace kvt
