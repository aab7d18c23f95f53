import { describe, expect, it } from 'vitest';
import { WINDOW_PRESETS, applyWindowPreset, fitWindow, readRememberedWindow, rememberWindow } from './windowSizing';
import { createFakeBridge } from '../test/fakeBridge';

describe('window size for a work area', () => {
  it.each([
    ['app', 1000, 600, { width: 968, height: 568, minWidth: 720, minHeight: 520 }],
    ['app', 300, 900, { width: 360, height: 800, minWidth: 360, minHeight: 520 }],
    ['app', 1920, 300, { width: 1280, height: 360, minWidth: 720, minHeight: 360 }],
    ['app', 1920, 1080, { width: 1280, height: 800, minWidth: 720, minHeight: 520 }],
    ['auth', 1000, 600, { width: 960, height: 568, minWidth: 680, minHeight: 500 }],
    ['auth', 700.9, 520.5, { width: 668, height: 488, minWidth: 668, minHeight: 488 }],
  ] as const)('%s preset on %dx%d', (preset, w, h, expected) => {
    expect(fitWindow(WINDOW_PRESETS[preset], { width: w, height: h })).toEqual(expected);
  });
});

describe('applying a preset', () => {
  const monitor = (w: number, h: number, scale: number) => ({
    workArea: { size: { width: w, height: h } },
    scaleFactor: scale,
  });

  it('reads the monitor in physical pixels, unmaximizes, then min size, size, center', async () => {
    const bridge = createFakeBridge({
      'plugin:window|current_monitor': () => monitor(2000, 1200, 2),
      'plugin:window|is_maximized': () => true,
    });
    await applyWindowPreset(bridge.window, WINDOW_PRESETS.app);
    const ops = bridge.calls.map((c) => c.cmd.replace('plugin:window|', ''));
    expect(ops).toEqual([
      'current_monitor',
      'is_maximized',
      'unmaximize',
      'set_min_size',
      'set_size',
      'center',
    ]);
    expect(bridge.calls[3].args.value).toEqual({ Logical: { width: 720, height: 520 } });
    expect(bridge.calls[4].args.value).toEqual({ Logical: { width: 968, height: 568 } });
  });

  it('falls back to the primary monitor, and ignores failures', async () => {
    const bridge = createFakeBridge({
      'plugin:window|current_monitor': () => {
        throw 'sem monitor';
      },
      'plugin:window|primary_monitor': () => monitor(1000, 600, 1),
      'plugin:window|set_min_size': () => {
        throw 'falhou';
      },
    });
    await expect(applyWindowPreset(bridge.window, WINDOW_PRESETS.app)).resolves.toBeUndefined();
    expect(bridge.count('plugin:window|primary_monitor')).toBe(1);
    expect(bridge.calls.at(-2)?.args.value).toEqual({ Logical: { width: 968, height: 568 } });
    expect(bridge.calls.at(-1)?.cmd).toBe('plugin:window|center');
  });
});

describe('the window as the user left it', () => {
  const monitor = (w: number, h: number) => ({ workArea: { size: { width: w, height: h } }, scaleFactor: 1 });
  const sized = (bridge: ReturnType<typeof createFakeBridge>) =>
    bridge.calls.filter((c) => c.cmd === 'plugin:window|set_size').map((c) => c.args.value);

  it.each([
    ['a size of its own', { width: 1000, height: 640 }, 1440, 900, { width: 1000, height: 640 }],
    ['larger than this screen: the screen less its margin', { width: 1900, height: 1150 }, 1440, 900, { width: 1408, height: 868 }],
    ['below the minimum: the minimum', { width: 500, height: 300 }, 1440, 900, { width: 720, height: 520 }],
  ])('%s', async (_, left, w, h, want) => {
    rememberWindow(left, false);
    const bridge = createFakeBridge({ 'plugin:window|current_monitor': () => monitor(w, h) });
    await applyWindowPreset(bridge.window, WINDOW_PRESETS.app, readRememberedWindow());
    expect(sized(bridge)).toEqual([{ Logical: want }]);
    expect(bridge.calls.at(-1)?.cmd).toBe('plugin:window|center');
  });

  it('maximized: the size before it is kept, and the window is maximized again after centring', async () => {
    rememberWindow({ width: 1100, height: 700 }, false);
    rememberWindow({ width: 1440, height: 900 }, true);
    expect(readRememberedWindow()).toEqual({ width: 1100, height: 700, maximized: true });
    const bridge = createFakeBridge({ 'plugin:window|current_monitor': () => monitor(1440, 900) });
    await applyWindowPreset(bridge.window, WINDOW_PRESETS.app, readRememberedWindow());
    expect(sized(bridge)).toEqual([{ Logical: { width: 1100, height: 700 } }]);
    expect(bridge.calls.slice(-2).map((c) => c.cmd)).toEqual(['plugin:window|center', 'plugin:window|toggle_maximize']);
  });

  it.each([['not json'], ['{"width":"big","height":700}'], ['{"width":-5,"height":700}'], ['null']])(
    'a stored %s is no size',
    (stored) => {
      window.localStorage.setItem('morva.windowSize', stored);
      expect(readRememberedWindow()).toBeNull();
    },
  );
});
