#pragma once
// Work the first window would otherwise wait for, begun early on a thread of its own.

#include <functional>
#include <thread>

class TWarmUp {
public:
    // Runs work on a new thread, ten steps nicer than the caller. Without a thread
    // nothing happens here: whoever needs the result first does the work itself, as
    // it would have anyway.
    explicit TWarmUp(std::function<void()> work);
    // Waits for the work to end.
    ~TWarmUp();
    TWarmUp(const TWarmUp &) = delete;
    TWarmUp &operator=(const TWarmUp &) = delete;

private:
    std::thread FThread;
};

// Reads the font configuration, which the first text to be measured needs. Any thread,
// any time: the library keeps one result however many threads ask at once.
void ReadFontConfiguration();
