import { describe, expect, it, vi } from 'vitest';
import { applyStoredAccent, applyTheme, readThemePreference, resolveAccent } from './theme';

describe('accent and theme', () => {
  it.each([
    ['lime', 'lime'],
    ['cyan', 'cyan'],
    ['violet', 'violet'],
    ['Violet', 'lime'],
    ['toString', 'lime'],
    [null, 'lime'],
  ])('stored accent %s applies %s', (stored, name) => {
    expect(resolveAccent(stored)).toBe(name);
  });

  it('an unknown stored accent sets the lime variables', () => {
    window.localStorage.setItem('morva.accent', 'red');
    applyStoredAccent();
    const root = document.documentElement.style;
    expect([root.getPropertyValue('--accent'), root.getPropertyValue('--accent-soft')]).toEqual([
      '#c8ff4a',
      '#d8ff7a',
    ]);
  });

  it.each([
    ['dark', false, 'dark'],
    ['light', false, 'light'],
    ['system', true, 'light'],
    ['system', false, 'dark'],
  ] as const)('preference %s (system light: %s) resolves to %s', (pref, light, theme) => {
    vi.stubGlobal('matchMedia', (q: string) => ({ matches: light && q === '(prefers-color-scheme: light)' }));
    applyTheme(pref);
    const root = document.documentElement;
    expect(root.getAttribute('data-quendal-theme-preference')).toBe(pref);
    expect(root.getAttribute('data-quendal-theme')).toBe(theme);
    expect(window.localStorage.getItem('quendal.theme')).toBe(pref);
    vi.unstubAllGlobals();
  });

  it('no stored preference reads as dark', () => {
    expect(readThemePreference()).toBe('dark');
    window.localStorage.setItem('quendal.theme', 'sepia');
    expect(readThemePreference()).toBe('dark');
  });
});
