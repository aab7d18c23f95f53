import { readStorage, writeStorage } from './storage';

export interface WindowPreset {
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
}

export const WINDOW_PRESETS = {
  auth: { width: 960, height: 680, minWidth: 680, minHeight: 500 },
  app: { width: 1280, height: 800, minWidth: 720, minHeight: 520 },
} as const satisfies Record<string, WindowPreset>;

export type PresetName = keyof typeof WINDOW_PRESETS;

export interface Size {
  width: number;
  height: number;
}

// Window size for a work area in logical pixels, keeping 32 px of margin and
// never going below 360 px.
export function fitWindow(preset: WindowPreset, area: Size): WindowPreset {
  const availW = Math.max(360, Math.floor(area.width - 32));
  const availH = Math.max(360, Math.floor(area.height - 32));
  const width = Math.min(preset.width, availW);
  const height = Math.min(preset.height, availH);
  return {
    width,
    height,
    minWidth: Math.min(preset.minWidth, width),
    minHeight: Math.min(preset.minHeight, height),
  };
}

interface Controls {
  currentMonitor(): Promise<{ workArea: Size; scaleFactor: number } | null>;
  primaryMonitor(): Promise<{ workArea: Size; scaleFactor: number } | null>;
  isMaximized(): Promise<boolean>;
  unmaximize(): Promise<void>;
  setMinSize(width: number, height: number): Promise<void>;
  setSize(width: number, height: number): Promise<void>;
  center(): Promise<void>;
  toggleMaximize(): Promise<void>;
}

const positive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

// The work area in logical pixels: the current monitor, else the primary one,
// else what the page can see of the screen.
export async function logicalWorkArea(w: Controls): Promise<Size> {
  const read = async (f: () => Promise<{ workArea: Size; scaleFactor: number } | null>) => {
    try {
      return await f();
    } catch {
      return null;
    }
  };
  const monitor = (await read(() => w.currentMonitor())) ?? (await read(() => w.primaryMonitor()));
  if (monitor) {
    const scale = positive(monitor.scaleFactor) ? monitor.scaleFactor : 1;
    return { width: monitor.workArea.width / scale, height: monitor.workArea.height / scale };
  }
  if (typeof screen !== 'undefined' && positive(screen.availWidth) && positive(screen.availHeight)) {
    return { width: screen.availWidth, height: screen.availHeight };
  }
  if (positive(window.innerWidth) && positive(window.innerHeight)) {
    return { width: window.innerWidth, height: window.innerHeight };
  }
  return { width: WINDOW_PRESETS.app.width, height: WINDOW_PRESETS.app.height };
}

// The application window as the user last left it, so it comes back so.
export interface RememberedWindow {
  width: number;
  height: number;
  maximized: boolean;
}

export const WINDOW_STORAGE_KEY = 'morva.windowSize';

export function readRememberedWindow(): RememberedWindow | null {
  try {
    const v = JSON.parse(readStorage(WINDOW_STORAGE_KEY) ?? 'null') as Partial<RememberedWindow> | null;
    if (!v || !positive(v.width) || !positive(v.height)) return null;
    return { width: Math.round(v.width), height: Math.round(v.height), maximized: v.maximized === true };
  } catch {
    return null;
  }
}

// A maximized window keeps the size it had before, to come back to.
export function rememberWindow(size: Size, maximized: boolean): void {
  const before = readRememberedWindow();
  const kept = maximized && before ? before : size;
  if (!positive(kept.width) || !positive(kept.height)) return;
  writeStorage(
    WINDOW_STORAGE_KEY,
    JSON.stringify({ width: Math.round(kept.width), height: Math.round(kept.height), maximized }),
  );
}

// Each step's failure is ignored on its own: sizing is a convenience. A
// remembered size takes the preset's place (never below its minimum, never
// beyond the work area), and a window left maximized is maximized again.
export async function applyWindowPreset(
  w: Controls,
  preset: WindowPreset,
  remembered: RememberedWindow | null = null,
): Promise<void> {
  const attempt = async (f: () => Promise<unknown>) => {
    try {
      return await f();
    } catch {
      return undefined;
    }
  };
  const wanted = remembered
    ? {
        ...preset,
        width: Math.max(remembered.width, preset.minWidth),
        height: Math.max(remembered.height, preset.minHeight),
      }
    : preset;
  const size = fitWindow(wanted, await logicalWorkArea(w));
  if ((await attempt(() => w.isMaximized())) === true) await attempt(() => w.unmaximize());
  await attempt(() => w.setMinSize(size.minWidth, size.minHeight));
  await attempt(() => w.setSize(size.width, size.height));
  await attempt(() => w.center());
  if (remembered?.maximized) await attempt(() => w.toggleMaximize());
}
