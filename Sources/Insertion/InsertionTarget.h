#pragma once
// What insertion knows of a text field: the app it belongs to, the field and its window, and what the field held
// and had selected when it was captured. A value; the elements in it may stop being valid at any time, so later
// uses compare and re-read instead of trusting them. Main thread.

#include "Platform/Accessibility.h"
#include "Support/Async/Clock.h"

#include <QString>

#include <optional>

namespace zindle {

struct InsertionTarget
{
    qint64 pid = 0;
    QString appName;
    QString bundleID;
    ElementRef element;
    ElementRef window;
    std::optional<QString> originalValue;
    std::optional<TextRange> selection;
    bool prefersPaste = false;
    std::optional<QString> selectedValue;
};

// Whether two captures are of one field: the same app's same element, whatever each read of its contents.
inline bool sameField(const InsertionTarget& left, const InsertionTarget& right)
{
    return left.pid == right.pid && left.element && right.element && left.element->same(*right.element);
}

// Where the focus was, without the field's contents: enough to tell later whether it is still there.
struct FocusContext
{
    qint64 pid = 0;
    QString bundleID;
    ElementRef window;
    ElementRef field; // only a text input that is not a password field
};

struct InsertionResult
{
    bool delivered = false;
    QString message;
    bool pasteUnconfirmed = false;
    // When the paste keys were sent; only for the two outcomes of a paste.
    std::optional<Clock::TimePoint> pasteSentAt;
};

} // namespace zindle
