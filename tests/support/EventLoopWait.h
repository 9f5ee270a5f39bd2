#pragma once
// Runs the event loop until a condition holds or a deadline passes. Every wait
// in the network tests is bounded this way; none sleeps for a time-out of the
// program (those are driven by platform::ManualClock).
#include <functional>

// True when `done` became true within `timeoutMs` of real time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Lets the event loop handle what is pending for about `ms` of real time.
void PumpEvents(int ms = 20);
