// Interface-only preferences in the web view's local storage. No finance data
// is ever kept here.
export const STORAGE_KEYS = {
  sidebarCollapsed: 'morva.sidebarCollapsed',
  accent: 'morva.accent',
  starfield: 'morva.starfield',
  theme: 'quendal.theme',
} as const;

export function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or disabled storage only loses the preference.
  }
}

export function readSidebarCollapsed(): boolean {
  return readStorage(STORAGE_KEYS.sidebarCollapsed) === 'true';
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  writeStorage(STORAGE_KEYS.sidebarCollapsed, collapsed ? 'true' : 'false');
}

export function readStarfieldEnabled(): boolean {
  return readStorage(STORAGE_KEYS.starfield) !== 'false';
}
