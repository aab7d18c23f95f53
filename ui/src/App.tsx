import { useCallback, useEffect, useRef, useState } from 'react';
import { Splash } from './components/Splash';
import { TitleBar } from './components/TitleBar';
import { WINDOW_PRESETS, applyWindowPreset, readRememberedWindow, rememberWindow } from './lib/windowSizing';
import { applyTheme, readThemePreference } from './lib/theme';
import { logger } from './lib/logger';
import { services } from './services';
import type { AuthUser } from './services/types';
import { MainView } from './views/MainView';
import { DocumentDialog } from './auth/DocumentDialog';
import { IDLE_MS, pageIdleClock, watchIdle } from './auth/idle';
import { RenewalDialog } from './auth/RenewalDialog';
import type { AuthStep } from './auth/session';
import { acceptTerms, bootstrapUser, mergeSignInProfile, signInWithGoogle } from './auth/session';
import { SignInScreen } from './auth/SignInScreen';
import { signInErrorText } from './auth/signInError';

// A resize is remembered once the window has been still this long.
const WINDOW_REMEMBER_DELAY_MS = 400;

const SPLASH_MS = 3000;

// undefined: the sign-in state is still being established.
type AuthState = AuthUser | null | undefined;

export function App({ splashMs = SPLASH_MS, idleMs = IDLE_MS }: { splashMs?: number; idleMs?: number }) {
  const [user, setUser] = useState<AuthState>(undefined);
  const [step, setStep] = useState<AuthStep>('loading');
  const [splashDone, setSplashDone] = useState(splashMs <= 0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [renewal, setRenewal] = useState(false);
  // Identity merges wait for the bootstrap of their account, so a first
  // sign-in still finds no document and writes the whole one.
  const pendingMerge = useRef<AuthUser | null>(null);
  const report = useRef(0);
  const bootstrapped = useRef<string | null>(null);
  const mergeWhenReady = useCallback((signed: AuthUser) => {
    if (bootstrapped.current === signed.uid) mergeSignInProfile(signed, services().store);
    else pendingMerge.current = signed;
  }, []);

  useEffect(
    () =>
      services().auth.onAuthStateChanged((u) => {
        const mine = ++report.current;
        if (!u) {
          bootstrapped.current = null;
          setUser(null);
          setStep('loading');
          setRenewal(false);
          return;
        }
        void bootstrapUser(u, services().store).then((next) => {
          if (mine !== report.current) return;
          bootstrapped.current = u.uid;
          setUser(u);
          setStep(next);
          const merge = pendingMerge.current;
          if (merge && merge.uid === u.uid) {
            pendingMerge.current = null;
            mergeSignInProfile(merge, services().store);
          }
        });
      }),
    [],
  );

  useEffect(() => {
    if (splashMs <= 0) return;
    const t = setTimeout(() => setSplashDone(true), splashMs);
    return () => clearTimeout(t);
  }, [splashMs]);

  const signedIn = Boolean(user);
  // Watches while signed in; once renewal is asked for only a renewed
  // sign-in (or leaving) ends it, and the watch starts over after it.
  useEffect(() => {
    if (!signedIn || renewal) return;
    return watchIdle(() => setRenewal(true), { ms: idleMs, ...pageIdleClock() });
  }, [signedIn, renewal, idleMs]);

  const phase = user === undefined ? 'pending' : user ? 'in' : 'out';
  useEffect(() => {
    if (phase === 'in') applyTheme(readThemePreference());
    const controls = services().bridge.window;
    if (phase !== 'in') {
      void applyWindowPreset(controls, WINDOW_PRESETS.auth);
      return;
    }
    // The application window comes back at the size the user left it, and
    // every later size the user gives it is remembered.
    let sized = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void applyWindowPreset(controls, WINDOW_PRESETS.app, readRememberedWindow()).then(() => {
      sized = true;
    });
    const onResize = () => {
      if (!sized) return;
      clearTimeout(timer);
      timer = setTimeout(() => {
        const size = { width: window.innerWidth, height: window.innerHeight };
        void controls.isMaximized().then(
          (maximized) => rememberWindow(size, maximized),
          () => rememberWindow(size, false),
        );
      }, WINDOW_REMEMBER_DELAY_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [phase]);

  const signIn = useCallback(async (): Promise<AuthUser | null> => {
    setBusy(true);
    setError('');
    try {
      const signed = await signInWithGoogle(services());
      mergeWhenReady(signed);
      return signed;
    } catch (e) {
      setError(signInErrorText(e));
      return null;
    } finally {
      setBusy(false);
    }
  }, [mergeWhenReady]);

  const signOut = useCallback(() => {
    setError('');
    services()
      .auth.signOut()
      .catch((e) => logger.warn('Sign-out failed', e));
  }, []);

  const renew = useCallback(async () => {
    const before = services().auth.currentUser()?.uid ?? user?.uid;
    const signed = await signIn();
    if (!signed) return;
    if (signed.uid !== before) {
      signOut();
      return;
    }
    setRenewal(false);
  }, [signIn, signOut, user]);

  if (user === undefined || !splashDone) return <Splash />;
  if (user && step === 'terms') {
    return (
      <div className="frame">
        <TitleBar section="Termos de Uso" />
        <DocumentDialog
          mode="accept"
          onClose={signOut}
          onAccept={async () => {
            const next = await acceptTerms(user, services());
            setStep(next);
          }}
        />
      </div>
    );
  }
  if (user && step === 'ready') {
    return (
      <>
        <MainView user={user} />
        {renewal && <RenewalDialog busy={busy} error={error} onRenew={() => void renew()} onSignOut={signOut} />}
      </>
    );
  }
  return (
    <div className="frame">
      <TitleBar section="Autenticação" />
      <SignInScreen busy={busy} error={error} onSignIn={() => void signIn()} />
    </div>
  );
}
