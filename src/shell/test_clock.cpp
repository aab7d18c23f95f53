#include "shell/test_clock.hpp"

#include "shell/page_script.hpp"

namespace morva::shell {

void add_automation_clock_script(WebKitUserContentManager* ucm, const char* const* allow) {
  // Timers wait on the manual time only; advance() runs those that fall due,
  // earliest first, so a timer set by one that runs is honoured in turn.
  static constexpr const char* kScript = R"JS((() => {
  if (window.top !== window || location.protocol !== 'morva:') return;
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  const clock = {
    setTimer(fn, ms) {
      const id = nextId++;
      timers.set(id, { at: now + Math.max(0, Number(ms) || 0), fn });
      return id;
    },
    clearTimer(id) {
      timers.delete(id);
    },
    advance(ms) {
      const until = now + Math.max(0, Number(ms) || 0);
      for (;;) {
        let due = null;
        for (const [id, t] of timers) if (t.at <= until && (!due || t.at < due.t.at)) due = { id, t };
        if (!due) break;
        timers.delete(due.id);
        now = due.t.at;
        due.t.fn();
      }
      now = until;
      return timers.size;
    },
    now: () => now,
  };
  Object.defineProperty(window, '__morvaTestClock', { value: Object.freeze(clock) });
})();)JS";
  add_page_script(ucm, kScript, allow);
}

}  // namespace morva::shell
