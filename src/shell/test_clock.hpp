#pragma once
// Test builds: the interface's inactivity timer cannot wait a real hour under
// WebDriver, so the page gets a manual clock the test moves forward.
#include <webkit2/webkit2.h>

namespace morva::shell {

// Adds the script that gives the page `window.__morvaTestClock` (setTimer,
// clearTimer, advance(ms), now()). Only an --automation shell calls this; a
// page without it keeps the real timers.
void add_automation_clock_script(WebKitUserContentManager* ucm, const char* const* allow);

}  // namespace morva::shell
