#pragma once
// Bounded waiting for what another thread or a later event brings about.

#include <chrono>
#include <functional>

// Pumps the calling thread's events, objects left to deleteLater included, until
// `condition` holds or `bound` has passed; whether it held. Never a fixed sleep: the
// bound only matters when the condition never comes.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds bound = std::chrono::seconds(10));
