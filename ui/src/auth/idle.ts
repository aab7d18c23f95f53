// The inactivity timer: any input restarts it; when it runs out the owner is
// told once. Timers are injectable so tests run on a fake clock.
export const IDLE_MS = 3_600_000;

export const IDLE_EVENTS = ['mousemove', 'mousedown', 'keydown', 'touchstart', 'scroll'] as const;

export interface IdleTimerOptions {
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  ms?: number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

// Starts watching; returns the function that stops it.
export function watchIdle(onIdle: () => void, options: IdleTimerOptions = {}): () => void {
  const target = options.target ?? window;
  const ms = options.ms ?? IDLE_MS;
  const setTimer = options.setTimer ?? ((fn, t) => setTimeout(fn, t));
  const clearTimer = options.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  let handle: unknown = null;
  let stopped = false;
  const restart = () => {
    if (stopped) return;
    if (handle !== null) clearTimer(handle);
    handle = setTimer(() => {
      handle = null;
      if (!stopped) onIdle();
    }, ms);
  };
  const opts: AddEventListenerOptions = { passive: true, capture: true };
  for (const e of IDLE_EVENTS) target.addEventListener(e, restart, opts);
  restart();
  return () => {
    stopped = true;
    if (handle !== null) clearTimer(handle);
    for (const e of IDLE_EVENTS) target.removeEventListener(e, restart, opts);
  };
}

// The test build's shell gives the page a manual clock so an end-to-end test
// can let an hour pass; everywhere else this is empty and real timers run.
type TimerPair = Pick<IdleTimerOptions, 'setTimer' | 'clearTimer'>;

export function pageIdleClock(page: object = window): TimerPair {
  const clock = (page as { __morvaTestClock?: Required<TimerPair> }).__morvaTestClock;
  return clock ? { setTimer: clock.setTimer, clearTimer: clock.clearTimer } : {};
}
