import { useEffect, useState } from 'react';
import { Splash } from './components/Splash';
import { TitleBar } from './components/TitleBar';
import { WINDOW_PRESETS, applyWindowPreset } from './lib/windowSizing';
import { applyTheme, readThemePreference } from './lib/theme';
import { services } from './services';
import type { AuthUser } from './services/types';
import { MainView } from './views/MainView';

const SPLASH_MS = 3000;

// undefined: the sign-in state is still being established.
type AuthState = AuthUser | null | undefined;

export function App({ splashMs = SPLASH_MS }: { splashMs?: number }) {
  const [user, setUser] = useState<AuthState>(undefined);
  const [splashDone, setSplashDone] = useState(splashMs <= 0);

  useEffect(() => services().auth.onAuthStateChanged((u) => setUser(u)), []);

  useEffect(() => {
    if (splashMs <= 0) return;
    const t = setTimeout(() => setSplashDone(true), splashMs);
    return () => clearTimeout(t);
  }, [splashMs]);

  const phase = user === undefined ? 'pending' : user ? 'in' : 'out';
  useEffect(() => {
    if (phase === 'in') applyTheme(readThemePreference());
    const preset = phase === 'in' ? WINDOW_PRESETS.app : WINDOW_PRESETS.auth;
    void applyWindowPreset(services().bridge.window, preset);
  }, [phase]);

  if (user === undefined || !splashDone) return <Splash />;
  if (user) return <MainView user={user} />;
  // Nobody signed in: the sign-in screen takes this place.
  return (
    <div className="frame">
      <TitleBar section="Autenticação" />
    </div>
  );
}
