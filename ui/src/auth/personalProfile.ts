// The personal profile of the signed-in account: kept in local storage per
// account, built over defaults drawn from the account itself.
import type { AuthUser } from '../services/types';

export type PresenceStatus = 'online' | 'away' | 'invisible';
export type ProfileLanguage = 'pt-BR' | 'en-US' | 'es-ES';
export type ThemeChoice = 'dark' | 'light' | 'system';

export interface NotificationFlags {
  product: boolean;
  security: boolean;
  billing: boolean;
  activity: boolean;
  [other: string]: boolean;
}

export interface ActivityEntry {
  id: string;
  type: string;
  title: string;
  detail: string;
  time: string;
}

export interface SessionEntry {
  id: string;
  device: string;
  client: string;
  place: string;
  lastActive: string;
  current: boolean;
}

export interface ProfileStats {
  sessions: number;
  minutesUsed: number;
  streakDays: number;
  heatmap: number[];
}

export interface PersonalProfile {
  id: string;
  displayName: string;
  username: string;
  email: string;
  emailVerified: boolean;
  avatarUrl: string | null;
  bio: string;
  status: PresenceStatus;
  language: ProfileLanguage;
  timezone: string;
  theme: ThemeChoice;
  notifications: NotificationFlags;
  twoFactorEnabled: boolean;
  activeSessions: SessionEntry[];
  activityLog: ActivityEntry[];
  stats: ProfileStats;
  createdAt: string;
}

// An account may carry no e-mail (the local one never does).
export const NO_EMAIL_TEXT = 'Sem e-mail vinculado';
export const USERNAME_MAX = 18;
export const BIO_MAX = 160;
export const DISPLAY_NAME_MAX = 42;
export const ACTIVITY_MAX = 8;

export const PROFILE_KEYS = {
  theme: 'quendal.theme',
  twoFactor: 'quendal.2fa.enabled',
  sessions: 'quendal.profile.sessions',
  minutes: 'quendal.profile.minutes',
  streak: 'quendal.profile.streak',
  profile: (uid: string) => `quendal.userProfile.${uid}`,
  revoked: (uid: string) => `quendal.userProfile.${uid}.revokedSessions`,
} as const;

export interface AccountFacts extends Pick<AuthUser, 'uid' | 'email' | 'displayName' | 'photoURL'> {
  emailVerified?: boolean;
  createdAt?: string | null;
}

const emailName = (email: string | null | undefined) => (email ? email.split('@')[0] : '');

export function defaultDisplayName(user: Pick<AuthUser, 'displayName' | 'email'>): string {
  return user.displayName || emailName(user.email) || 'Usuario Quendal';
}

// "@" and the name in lower case with anything but a-z, 0-9 and "_" dropped.
export function usernameFrom(name: string): string {
  const kept = name.toLowerCase().replace(/[^a-z0-9_]/g, '').slice(0, USERNAME_MAX);
  return `@${kept || 'user'}`;
}

export function defaultUsername(user: Pick<AuthUser, 'displayName' | 'email'>): string {
  return usernameFrom(user.displayName || emailName(user.email) || 'quendal');
}

export function heatmapFor(dayOfMonth: number): number[] {
  return Array.from({ length: 28 }, (_, n) => (n + dayOfMonth) % 6);
}

export interface Environment {
  platform: string;
  userAgent: string;
  timezone: string | undefined;
  now: Date;
  storage: Pick<Storage, 'getItem'>;
}

export function currentEnvironment(now: Date = new Date()): Environment {
  let timezone: string | undefined;
  try {
    timezone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  } catch {
    timezone = undefined;
  }
  return {
    platform: typeof navigator !== 'undefined' ? navigator.platform : '',
    userAgent: typeof navigator !== 'undefined' ? navigator.userAgent : '',
    timezone,
    now,
    storage: window.localStorage,
  };
}

function storedNumber(storage: Environment['storage'], key: string, fallback: number): number {
  const raw = safeGet(storage, key);
  if (raw === null || raw.trim() === '') return fallback;
  const n = Number(raw);
  return Number.isFinite(n) ? n : fallback;
}

function safeGet(storage: Environment['storage'], key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function defaultSessions(env: Environment): SessionEntry[] {
  return [
    {
      id: 'current',
      device: env.platform.includes('Win') ? 'Windows Desktop' : 'Desktop local',
      client: 'Quendal Soft App',
      place: 'Dispositivo local',
      lastActive: 'Agora',
      current: true,
    },
    {
      id: 'local-browser',
      device: 'Sessao de teste',
      client: /Chrome/.test(env.userAgent) ? 'Chromium/WebView' : 'WebView',
      place: 'Ambiente local',
      lastActive: 'Hoje',
      current: false,
    },
  ];
}

export const DEFAULT_ACTIVITY: ActivityEntry[] = [
  { id: 'local-login', type: 'login', title: 'Sessao local iniciada', detail: 'Perfil carregado do dispositivo', time: 'Agora' },
  { id: 'local-profile', type: 'profile', title: 'Preferencias locais', detail: 'Dados salvos neste computador', time: 'Hoje' },
  { id: 'local-security', type: 'security', title: 'Camada de seguranca', detail: 'Confirmacoes destrutivas ativas', time: 'Hoje' },
];

export function readThemeChoice(storage: Environment['storage']): ThemeChoice {
  const v = safeGet(storage, PROFILE_KEYS.theme);
  return v === 'light' || v === 'system' || v === 'dark' ? v : 'dark';
}

export function defaultProfile(user: AccountFacts, env: Environment): PersonalProfile {
  return {
    id: user.uid,
    displayName: defaultDisplayName(user),
    username: defaultUsername(user),
    email: user.email || NO_EMAIL_TEXT,
    emailVerified: Boolean(user.emailVerified),
    avatarUrl: user.photoURL ?? null,
    bio: 'Explorando financas com clareza.',
    status: 'online',
    language: 'pt-BR',
    timezone: env.timezone || 'America/Sao_Paulo',
    theme: readThemeChoice(env.storage),
    notifications: { product: true, security: true, billing: false, activity: true },
    twoFactorEnabled: safeGet(env.storage, PROFILE_KEYS.twoFactor) === 'true',
    activeSessions: defaultSessions(env),
    activityLog: DEFAULT_ACTIVITY.map((a) => ({ ...a })),
    stats: {
      sessions: storedNumber(env.storage, PROFILE_KEYS.sessions, 1),
      minutesUsed: storedNumber(env.storage, PROFILE_KEYS.minutes, 35),
      streakDays: storedNumber(env.storage, PROFILE_KEYS.streak, 1),
      heatmap: heatmapFor(env.now.getDate()),
    },
    createdAt: user.createdAt || env.now.toISOString(),
  };
}

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

// A stored profile read over the defaults; the account's own facts always win
// and an unreadable text gives the defaults.
export function loadProfile(user: AccountFacts, env: Environment): PersonalProfile {
  const base = defaultProfile(user, env);
  const raw = safeGet(env.storage, PROFILE_KEYS.profile(user.uid));
  if (raw === null) return base;
  let stored: unknown;
  try {
    stored = JSON.parse(raw);
  } catch {
    return base;
  }
  if (!isObject(stored)) return base;
  const merged = { ...base, ...stored } as PersonalProfile;
  merged.id = user.uid;
  merged.email = base.email;
  merged.emailVerified = base.emailVerified;
  merged.avatarUrl = base.avatarUrl;
  if (!Array.isArray(stored.activeSessions) || stored.activeSessions.length === 0) {
    merged.activeSessions = base.activeSessions;
  }
  if (!Array.isArray(stored.activityLog) || stored.activityLog.length === 0) {
    merged.activityLog = base.activityLog;
  }
  if (!isObject(stored.stats)) merged.stats = base.stats;
  if (isObject(stored.notifications)) {
    merged.notifications = { ...base.notifications, ...(stored.notifications as NotificationFlags) };
  }
  return merged;
}

export function readRevoked(uid: string, storage: Environment['storage']): string[] {
  const raw = safeGet(storage, PROFILE_KEYS.revoked(uid));
  if (!raw) return [];
  try {
    const v = JSON.parse(raw);
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

// At least 8 characters, an upper-case letter, a digit, a symbol: 0..4.
export function passwordStrength(password: string): number {
  let n = 0;
  if (password.length >= 8) n++;
  if (/[A-Z]/.test(password)) n++;
  if (/[0-9]/.test(password)) n++;
  if (/[^A-Za-z0-9]/.test(password)) n++;
  return Math.min(n, 4);
}

export function emailConfirms(typed: string, email: string): boolean {
  return typed.trim().toLowerCase() === email.toLowerCase() && email !== '';
}

// What "Salvar" stores: the username with its "@", the bio cut to size.
export function normaliseForSave(p: PersonalProfile): PersonalProfile {
  return {
    ...p,
    username: p.username.startsWith('@') ? p.username : `@${p.username}`,
    bio: p.bio.slice(0, BIO_MAX),
  };
}

export function addActivity(p: PersonalProfile, entry: ActivityEntry): PersonalProfile {
  return { ...p, activityLog: [entry, ...p.activityLog].slice(0, ACTIVITY_MAX) };
}

// Day and month with hours and minutes, as the activity log shows a moment.
export function activityTime(now: Date): string {
  return now.toLocaleString('pt-BR', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });
}

// The nine fields mirrored into the user document's `profile`.
export function cloudProfileFields(p: PersonalProfile): Record<string, unknown> {
  return {
    username: p.username,
    bio: p.bio,
    status: p.status,
    language: p.language,
    timezone: p.timezone,
    theme: p.theme,
    notifications: { ...p.notifications },
    twoFactorEnabled: p.twoFactorEnabled,
  };
}

// The cloud document's say over a locally built profile.
export function mergeCloudProfile(p: PersonalProfile, doc: Record<string, unknown>): PersonalProfile {
  const out = { ...p, notifications: { ...p.notifications } };
  if (typeof doc.displayName === 'string' && doc.displayName !== '') out.displayName = doc.displayName;
  const cloud = doc.profile;
  if (isObject(cloud)) {
    if (typeof cloud.username === 'string' && cloud.username !== '') out.username = cloud.username;
    if (typeof cloud.bio === 'string') out.bio = cloud.bio;
    if (cloud.status === 'away' || cloud.status === 'invisible') out.status = cloud.status;
    if (typeof cloud.language === 'string') out.language = cloud.language as ProfileLanguage;
    if (typeof cloud.timezone === 'string') out.timezone = cloud.timezone;
    if (isObject(cloud.notifications)) {
      out.notifications = { ...out.notifications, ...(cloud.notifications as NotificationFlags) };
    }
  }
  return out;
}
