#pragma once
// Published<T>: a value that views and the controller observe. Read it, assign it, or change it in place; every
// assignment tells each observer, an equal value included, because a setting's observer writes the key whatever the
// value. Observers are tied to a QObject and are dropped with it. `initialize` sets the value without telling
// anyone, for construction, where values come from their stored form. Main thread only.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace zindle {

template <class T>
class Published
{
public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    Published& operator=(T value)
    {
        value_ = std::move(value);
        notify();
        return *this;
    }

    // Changes the value through `change(T&)`, then tells the observers once.
    template <class Change>
    void update(Change change)
    {
        change(value_);
        notify();
    }

    void initialize(T value) { value_ = std::move(value); }

    // Calls `observer(const T&)` after every assignment, for as long as `context` lives.
    void observe(const QObject* context, std::function<void(const T&)> observer)
    {
        observers_.push_back({QPointer<const QObject>(context), std::move(observer)});
    }

private:
    struct Observer
    {
        QPointer<const QObject> context;
        std::function<void(const T&)> call;
    };

    void notify()
    {
        std::erase_if(observers_, [](const Observer& observer) { return observer.context.isNull(); });
        // An observer may assign again or add observers; it sees the list as it was when this change began.
        const std::vector<Observer> current = observers_;
        for (const Observer& observer : current) {
            if (!observer.context.isNull())
                observer.call(value_);
        }
    }

    T value_{};
    std::vector<Observer> observers_;
};

} // namespace zindle
