// The profile panel's work with the outside: loading and saving the personal
// profile, and the two account deletions.
import { logger } from '../lib/logger';
import { applyTheme, resolveTheme } from '../lib/theme';
import type { CloudStore, Services } from '../services/types';
import type { AccountFacts, PersonalProfile, ThemeChoice } from './personalProfile';
import {
  activityTime,
  addActivity,
  cloudProfileFields,
  currentEnvironment,
  loadProfile,
  mergeCloudProfile,
  normaliseForSave,
  PROFILE_KEYS,
  readRevoked,
} from './personalProfile';

const userPath = (uid: string) => `users/${uid}`;

function store(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full storage loses only this copy; the cloud keeps its own.
  }
}

export function storeProfile(p: PersonalProfile): void {
  store(PROFILE_KEYS.profile(p.id), JSON.stringify(p));
}

export function storeRevoked(uid: string, ids: string[]): void {
  store(PROFILE_KEYS.revoked(uid), JSON.stringify(ids));
}

// A theme shown without being kept (the panel's preview).
export function previewTheme(theme: ThemeChoice, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-quendal-theme-preference', theme);
  root.setAttribute('data-quendal-theme', resolveTheme(theme));
}

export interface LoadedProfile {
  profile: PersonalProfile;
  revoked: string[];
}

// Never fails: local problems give the defaults, cloud ones are ignored.
export async function loadPanelProfile(account: AccountFacts, cloud: CloudStore): Promise<LoadedProfile> {
  const env = currentEnvironment();
  let profile = loadProfile(account, env);
  try {
    const doc = await cloud.getDocument(userPath(account.uid));
    if (doc) {
      profile = mergeCloudProfile(profile, doc);
      storeProfile(profile);
      const cloudProfile = doc.profile as Record<string, unknown> | undefined;
      if (!cloudProfile || typeof cloudProfile.bio !== 'string') {
        await cloud.setDocument(
          userPath(account.uid),
          { profile: { ...cloudProfileFields(profile), updatedAt: cloud.serverTimestamp() } },
          { merge: true },
        );
      }
    }
  } catch (e) {
    logger.warn('Profile cloud read failed', e);
  }
  return { profile, revoked: readRevoked(account.uid, env.storage) };
}

export type Notice = { kind: 'success' | 'error'; text: string };

// "Salvar": the local save always stands; the notice tells whether the cloud
// took it too.
export async function saveProfile(
  working: PersonalProfile,
  cloud: CloudStore,
  now: () => Date = () => new Date(),
): Promise<{ profile: PersonalProfile; notice: Notice }> {
  await new Promise((r) => setTimeout(r, 160));
  const at = now();
  const saved = addActivity(normaliseForSave(working), {
    id: `profile-${at.getTime()}`,
    type: 'profile',
    title: 'Perfil atualizado',
    detail: 'Alteracoes salvas no perfil',
    time: activityTime(at),
  });
  store(PROFILE_KEYS.twoFactor, saved.twoFactorEnabled ? 'true' : 'false');
  applyTheme(saved.theme);
  storeProfile(saved);
  try {
    await cloud.setDocument(
      userPath(saved.id),
      {
        displayName: saved.displayName,
        profile: { ...cloudProfileFields(saved), updatedAt: cloud.serverTimestamp() },
      },
      { merge: true },
    );
    return { profile: saved, notice: { kind: 'success', text: 'Perfil salvo.' } };
  } catch (e) {
    logger.warn('Profile cloud save failed', e);
    return {
      profile: saved,
      notice: { kind: 'error', text: 'Perfil salvo localmente, mas nao foi possivel sincronizar com a nuvem.' },
    };
  }
}

export const CLOUD_COLLECTIONS = [
  'accounts',
  'transactions',
  'cards',
  'card_invoices',
  'card_transactions',
  'categories',
  'invoice_payments',
] as const;

const BATCH = 500;

export async function deleteCloudCopy(uid: string, cloud: CloudStore): Promise<void> {
  for (const collection of CLOUD_COLLECTIONS) {
    const base = `${userPath(uid)}/${collection}`;
    const docs = await cloud.getCollection(base);
    for (let i = 0; i < docs.length; i += BATCH) {
      await cloud.deleteDocuments(docs.slice(i, i + BATCH).map((d) => `${base}/${d.id}`));
    }
  }
  await cloud.deleteDocument(userPath(uid));
}

const WEB_DATABASES = ['morva_profile', 'firebaseLocalStorageDb', 'firebase-heartbeat-database'];

// Done when it succeeds, fails or is blocked.
function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve) => {
    try {
      if (typeof indexedDB === 'undefined') return resolve();
      const req = indexedDB.deleteDatabase(name);
      req.onsuccess = req.onerror = req.onblocked = () => resolve();
    } catch {
      resolve();
    }
  });
}

export function errorMessage(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// "Excluir permanentemente": the cloud copy, the local database, this web
// view's storage, then the account itself. Stops at the first failure.
export async function deleteEverything(
  s: Pick<Services, 'auth' | 'identity' | 'store' | 'bridge'>,
  account: { uid: string; email: string | null; google: boolean },
  password: string,
): Promise<void> {
  if (account.google) {
    await s.auth.reauthenticate(await s.identity.authorize());
  } else {
    if (!account.email) throw new Error('Conta sem e-mail associado.');
    await s.auth.reauthenticateWithPassword(account.email, password);
  }
  await deleteCloudCopy(account.uid, s.store);
  await s.bridge.invoke('delete_local_account_data');
  try {
    window.localStorage.clear();
  } catch {
    // nothing kept there can outlive the account anyway
  }
  await Promise.all(WEB_DATABASES.map(deleteDatabase));
  await s.auth.deleteAccount();
}

// "Excluir conta": only the cloud sign-in goes; a refusal signs out instead.
export async function deleteSignIn(s: Pick<Services, 'auth'>, uid: string): Promise<void> {
  try {
    window.localStorage.removeItem(PROFILE_KEYS.profile(uid));
    window.localStorage.removeItem(PROFILE_KEYS.revoked(uid));
  } catch {
    // ignored: the keys die with the storage
  }
  try {
    await s.auth.deleteAccount();
  } catch (e) {
    logger.warn('Account deletion refused; signing out', e);
    await s.auth.signOut().catch(() => undefined);
  }
}
