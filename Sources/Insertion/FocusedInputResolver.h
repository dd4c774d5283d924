#pragma once
// The search for the text input that has the focus, over any graph of elements: it follows focus downwards, climbs
// out of labels and groups, and as a last resort searches the app's tree breadth-first for an element that says it
// is focused. Every walk is bounded, and cycles end it, so an app with a broken or huge tree costs a fixed number
// of questions. FocusedElementOwnership tells whether an element belongs to the frontmost app, also when it sits in
// a window of that app but reports another process. Main thread; built for one resolution and dropped after it.

#include "Support/Async/Task.h"

#include <functional>
#include <optional>
#include <vector>

namespace zindle {

template <class Element>
struct FocusedElementOwnership
{
    static constexpr int walkLimit = 16;

    std::function<bool(const Element&, const Element&)> same;
    std::function<Task<bool>(Element)> ownedByApp;
    std::function<Task<std::optional<Element>>(Element)> window;
    std::function<Task<std::optional<Element>>(Element)> parent;

    Task<bool> contains(Element element) const
    {
        std::vector<Element> visited;
        std::optional<Element> current = std::move(element);
        for (int step = 0; step < walkLimit && current; ++step) {
            if (isIn(visited, *current))
                co_return false;
            visited.push_back(*current);
            if (co_await ownedByApp(*current))
                co_return true;
            if (auto itsWindow = co_await window(*current); itsWindow && co_await ownedByApp(*itsWindow))
                co_return true;
            current = co_await parent(*current);
        }
        co_return false;
    }

private:
    bool isIn(const std::vector<Element>& list, const Element& element) const
    {
        return std::any_of(list.begin(), list.end(), [&](const Element& seen) { return same(seen, element); });
    }
};

template <class Element>
struct FocusedInputResolver
{
    static constexpr int stepsDown = 8;
    static constexpr int stepsUp = 8;
    static constexpr size_t searchLimit = 512;

    std::function<bool(const Element&, const Element&)> same;
    std::function<Task<bool>(Element)> belongsToApp;
    std::function<Task<bool>(Element)> isInput;
    std::function<Task<bool>(Element)> isSecure;
    std::function<Task<bool>(Element)> canUseParent;
    std::function<Task<std::optional<Element>>(Element)> focus;
    std::function<Task<std::optional<Element>>(Element)> parent;
    std::function<Task<std::vector<Element>>(Element)> children;
    std::function<Task<bool>(Element)> isFocused;

    // The first input or password field found from the candidates, in their order.
    Task<std::optional<Element>> resolve(std::vector<Element> candidates) const
    {
        for (const Element& candidate : candidates) {
            if (auto found = co_await input(candidate))
                co_return found;
        }
        std::vector<Element> queue = std::move(candidates);
        size_t next = 0;
        std::vector<Element> visited;
        while (next < queue.size() && visited.size() < searchLimit) {
            Element current = queue[next++];
            if (isIn(visited, current) || !co_await belongsToApp(current))
                continue;
            visited.push_back(current);
            if (co_await isFocused(current)) {
                if (auto found = co_await input(current))
                    co_return found;
            }
            std::vector<Element> below = co_await children(current);
            const size_t room = searchLimit - visited.size();
            for (size_t index = 0; index < below.size() && index < room; ++index)
                queue.push_back(std::move(below[index]));
        }
        co_return std::nullopt;
    }

    // From one element: down through focus, then up through elements that only hold text or group others.
    Task<std::optional<Element>> input(Element from) const
    {
        Element current = std::move(from);
        std::vector<Element> visited;
        for (int step = 0; step < stepsDown; ++step) {
            if (!co_await belongsToApp(current) || isIn(visited, current))
                co_return std::nullopt;
            visited.push_back(current);
            if (co_await isAnswer(current))
                co_return current;
            auto focused = co_await focus(current);
            if (!focused || same(*focused, current))
                break;
            current = std::move(*focused);
        }
        visited.clear();
        for (int step = 0; step < stepsUp; ++step) {
            if (!co_await belongsToApp(current) || isIn(visited, current))
                co_return std::nullopt;
            visited.push_back(current);
            if (co_await isAnswer(current))
                co_return current;
            if (!co_await canUseParent(current))
                co_return std::nullopt;
            auto above = co_await parent(current);
            if (!above)
                co_return std::nullopt;
            current = std::move(*above);
        }
        co_return std::nullopt;
    }

private:
    Task<bool> isAnswer(Element element) const { co_return co_await isSecure(element) || co_await isInput(element); }

    bool isIn(const std::vector<Element>& list, const Element& element) const
    {
        return std::any_of(list.begin(), list.end(), [&](const Element& seen) { return same(seen, element); });
    }
};

} // namespace zindle
