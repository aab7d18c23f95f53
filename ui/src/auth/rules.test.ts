import { afterEach, describe, expect, it, vi } from 'vitest';
import { readSettings } from '../services/settings';
import { cloudConfigProblem } from './cloudConfig';
import { watchIdle } from './idle';
import {
  defaultProfile,
  defaultUsername,
  emailConfirms,
  loadProfile,
  mergeCloudProfile,
  normaliseForSave,
  passwordStrength,
  PROFILE_KEYS,
} from './personalProfile';
import type { Environment } from './personalProfile';
import { codeChallengeS256, newCodeVerifier } from './pkce';
import { signInErrorText, SignInError } from './signInError';

const firebase = {
  apiKey: 'AIzaSyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW',
  authDomain: 'morva-app.firebaseapp.com',
  projectId: 'morva-app',
  storageBucket: 'morva-app.appspot.com',
  messagingSenderId: '123456789012',
  appId: '1:123456789012:web:abcdef0123456789',
};

describe('cloud configuration check', () => {
  it.each([
    ['a complete configuration', {}, null],
    ['two empty settings, named in order', { projectId: '', appId: ' ' }, 'Firebase config missing: projectId, appId'],
    ['the template API key', { apiKey: 'YOUR_FIREBASE_API_KEY' }, 'Firebase config contains placeholder values'],
    ['an app id holding YOUR_', { appId: '1:YOUR_APP:web:1' }, 'Firebase config contains placeholder values'],
  ])('%s', (_, change, message) => {
    const problem = cloudConfigProblem({ ...firebase, ...change });
    if (message === null) return expect(problem).toBeNull();
    expect(problem?.message).toBe(message);
    expect(problem?.code).toBe('firebase_config_invalid');
    expect(signInErrorText(problem)).toBe('Nao foi possivel iniciar o acesso com Google. Tente novamente.');
  });

  it('reads the build settings trimmed; empty ones are missing', () => {
    const s = readSettings({ VITE_FIREBASE_API_KEY: '  key  ' });
    expect(s.firebase.apiKey).toBe('key');
    expect(cloudConfigProblem(s.firebase)?.message).toBe(
      'Firebase config missing: authDomain, projectId, storageBucket, messagingSenderId, appId',
    );
  });
});

describe('sign-in failure texts', () => {
  it.each([
    [new SignInError('OAuth window closed', 'popup_closed_by_user'), 'Login cancelado.'],
    [new SignInError('access_denied', 'access_denied'), 'Login cancelado.'],
    ['The user cancelled', 'Login cancelado.'],
    ['falha ao conectar ao Google: timeout', 'Sem conexao. Verifique sua internet.'],
    [{ code: 'auth/network-request-failed', message: 'x' }, 'Sem conexao. Verifique sua internet.'],
    [new SignInError('Unauthorized', 'invalid_client'), 'Nao foi possivel concluir o acesso com Google. Tente novamente.'],
    [{ code: 'auth/operation-not-allowed', message: '' }, 'Acesso com Google indisponivel no momento.'],
    ['Firebase: Error (auth/api-key-not-valid)', 'Nao foi possivel validar o acesso. Tente novamente.'],
    [{ code: 'auth/unauthorized-domain' }, 'Acesso indisponivel neste ambiente.'],
    [new SignInError('Bad Request', 'invalid_grant'), 'Codigo do Google expirado ou ja utilizado. Tente entrar novamente.'],
    [new SignInError('No auth code received'), 'Erro ao entrar com Google. Tente novamente.'],
    [new SignInError('OAuth state mismatch', 'invalid_oauth_redirect'), 'Erro ao entrar com Google. Tente novamente.'],
    [new SignInError('Nao foi possivel abrir a janela do Google', 'google_oauth_window_timeout'), 'Erro ao entrar com Google. Tente novamente.'],
  ])('%o', (error, text) => {
    expect(signInErrorText(error)).toBe(text);
  });
});

describe('PKCE', () => {
  it('gives the S256 challenge of the standard example', async () => {
    expect(await codeChallengeS256('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
  });

  it('makes a fresh 43-character verifier of the allowed alphabet each time', () => {
    const a = newCodeVerifier();
    expect(a).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(newCodeVerifier()).not.toBe(a);
  });
});

function env(storage: Record<string, string> = {}, extra: Partial<Environment> = {}): Environment {
  return {
    platform: 'Linux x86_64',
    userAgent: 'Mozilla/5.0 AppleWebKit/605.1.15',
    timezone: 'America/Sao_Paulo',
    now: new Date('2026-05-10T12:00:00Z'),
    storage: { getItem: (k) => storage[k] ?? null },
    ...extra,
  };
}

describe('personal profile', () => {
  it.each([
    [{ displayName: 'João Silva', email: 'js@x.com' }, '@joosilva'],
    [{ displayName: 'Ãéí', email: null }, '@user'],
    [{ displayName: null, email: null }, '@quendal'],
    [{ displayName: null, email: 'Maria.Souza+fin@x.com' }, '@mariasouzafin'],
    [{ displayName: 'Um Nome Muito Comprido Demais', email: null }, '@umnomemuitocomprid'],
  ])('username of %o is %s', (user, username) => {
    expect(defaultUsername(user)).toBe(username);
  });

  it('builds the defaults from the account and the machine', () => {
    const p = defaultProfile({ uid: 'u1', email: 'ana@x.com', displayName: null, photoURL: null }, env({ 'quendal.theme': 'light' }));
    expect(p.displayName).toBe('ana');
    expect(p.theme).toBe('light');
    expect(p.activeSessions.map((s) => [s.id, s.device, s.client])).toEqual([
      ['current', 'Desktop local', 'Quendal Soft App'],
      ['local-browser', 'Sessao de teste', 'WebView'],
    ]);
    expect(p.stats).toMatchObject({ sessions: 1, minutesUsed: 35, streakDays: 1 });
    expect(p.stats.heatmap.slice(0, 3)).toEqual([4, 5, 0]);
    expect(defaultProfile({ uid: 'u', email: null, displayName: null, photoURL: null }, env()).displayName).toBe(
      'Usuario Quendal',
    );
  });

  it('reads a stored profile over the defaults, the account keeping its own facts', () => {
    const stored = JSON.stringify({ bio: 'Oi', email: 'old@x.com', activityLog: [], status: 'away' });
    const p = loadProfile(
      { uid: 'u1', email: 'new@x.com', displayName: 'Ana', photoURL: null },
      env({ [PROFILE_KEYS.profile('u1')]: stored }),
    );
    expect([p.bio, p.email, p.status, p.activityLog.length]).toEqual(['Oi', 'new@x.com', 'away', 3]);
    const broken = loadProfile({ uid: 'u1', email: null, displayName: 'Ana', photoURL: null }, env({ [PROFILE_KEYS.profile('u1')]: '{' }));
    expect(broken.bio).toBe('Explorando financas com clareza.');
  });

  it('takes the cloud document, except an "online" over a local "away"', () => {
    const p = { ...defaultProfile({ uid: 'u', email: null, displayName: 'Ana', photoURL: null }, env()), status: 'away' as const };
    const merged = mergeCloudProfile(p, { displayName: 'Ana Lima', profile: { status: 'online', bio: 'Nuvem', notifications: { billing: true } } });
    expect([merged.displayName, merged.status, merged.bio, merged.notifications.billing, merged.notifications.product]).toEqual([
      'Ana Lima',
      'away',
      'Nuvem',
      true,
      true,
    ]);
  });

  it('saves the username with "@" and the bio cut to 160 characters', () => {
    const p = defaultProfile({ uid: 'u', email: null, displayName: 'Ana', photoURL: null }, env());
    const saved = normaliseForSave({ ...p, username: 'ana_l', bio: 'x'.repeat(200) });
    expect([saved.username, saved.bio.length]).toEqual(['@ana_l', 160]);
  });

  it('password strength and the e-mail confirmation', () => {
    expect(passwordStrength('abcdefgh1')).toBe(2);
    expect(passwordStrength('abcdEfgh1')).toBe(3);
    expect(passwordStrength('abcdEfgh1!')).toBe(4);
    expect(emailConfirms('  ANA@X.com ', 'ana@x.com')).toBe(true);
    expect(emailConfirms('ana@x.co', 'ana@x.com')).toBe(false);
  });
});

describe('idle timer', () => {
  afterEach(() => vi.useRealTimers());

  it('fires after an hour without input; input restarts it; stopping silences it', () => {
    vi.useFakeTimers();
    const target = new EventTarget() as unknown as Window;
    const onIdle = vi.fn();
    const stop = watchIdle(onIdle, { target });
    vi.advanceTimersByTime(3_599_000);
    target.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(3_599_000);
    expect(onIdle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1_000);
    expect(onIdle).toHaveBeenCalledTimes(1);
    target.dispatchEvent(new Event('scroll'));
    stop();
    vi.advanceTimersByTime(7_200_000);
    expect(onIdle).toHaveBeenCalledTimes(1);
  });
});
