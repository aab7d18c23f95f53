import { readStorage, STORAGE_KEYS, writeStorage } from './storage';

export type AccentName = 'lime' | 'cyan' | 'violet';

export const ACCENTS: Record<AccentName, { accent: string; soft: string; glow: string }> = {
  lime: { accent: '#c8ff4a', soft: '#d8ff7a', glow: 'rgba(200,255,74,0.45)' },
  cyan: { accent: '#4ee3da', soft: '#7df3ec', glow: 'rgba(78,227,218,0.5)' },
  violet: { accent: '#b08cff', soft: '#cdb1ff', glow: 'rgba(176,140,255,0.5)' },
};

export function resolveAccent(stored: string | null): AccentName {
  return stored !== null && Object.hasOwn(ACCENTS, stored) ? (stored as AccentName) : 'lime';
}

export function applyAccent(name: AccentName, root: HTMLElement = document.documentElement): void {
  const a = ACCENTS[name];
  root.style.setProperty('--accent', a.accent);
  root.style.setProperty('--accent-soft', a.soft);
  root.style.setProperty('--accent-glow', a.glow);
}

export function applyStoredAccent(): AccentName {
  const name = resolveAccent(readStorage(STORAGE_KEYS.accent));
  applyAccent(name);
  return name;
}

export type ThemePreference = 'dark' | 'light' | 'system';

export function resolveTheme(pref: ThemePreference): 'dark' | 'light' {
  if (pref === 'system') {
    const light =
      typeof window.matchMedia === 'function' &&
      window.matchMedia('(prefers-color-scheme: light)').matches;
    return light ? 'light' : 'dark';
  }
  return pref;
}

export function readThemePreference(): ThemePreference {
  const v = readStorage(STORAGE_KEYS.theme);
  return v === 'light' || v === 'system' || v === 'dark' ? v : 'dark';
}

export function applyTheme(pref: ThemePreference, root: HTMLElement = document.documentElement): void {
  writeStorage(STORAGE_KEYS.theme, pref);
  root.setAttribute('data-quendal-theme-preference', pref);
  root.setAttribute('data-quendal-theme', resolveTheme(pref));
}
