// What happens around a sign-in: the account's document in the cloud copy,
// the terms step and, for a user whose synchronisation is on, the sign-in pull.
import { sendCloudActivationEmail } from '../lib/activationMail';
import { logger } from '../lib/logger';
import { cloudCopy } from '../services/cloudCopy';
import type { AuthUser, CloudStore, MailService, Services } from '../services/types';

export type AuthStep = 'loading' | 'terms' | 'ready';

const userPath = (uid: string) => `users/${uid}`;

async function signInPull(uid: string): Promise<void> {
  const copy = cloudCopy();
  if (copy.pullOnSignIn) await copy.pullOnSignIn(uid);
}

// Run each time a user is reported signed in; never fails (the user gets in).
export async function bootstrapUser(user: AuthUser, store: CloudStore): Promise<AuthStep> {
  try {
    const path = userPath(user.uid);
    const doc = await store.getDocument(path);
    if (!doc) {
      await store.setDocument(path, {
        uid: user.uid,
        email: user.email ?? '',
        displayName: user.displayName ?? null,
        createdAt: store.serverTimestamp(),
        syncEnabled: false,
        firstAccess: true,
        activationEmailSent: false,
        activationEmailSentAt: null,
        termsAcceptedAt: null,
      });
      return 'terms';
    }
    const missing: Record<string, unknown> = {};
    if (!('displayName' in doc)) missing.displayName = user.displayName ?? null;
    if (!('syncEnabled' in doc)) missing.syncEnabled = false;
    if (Object.keys(missing).length > 0) {
      await store.setDocument(path, { uid: user.uid, email: user.email ?? '', ...missing }, { merge: true });
    }
    if (!doc.termsAcceptedAt) return 'terms';
    // Only a user who synchronises gets the cloud copy brought in; with the
    // switch off the main view opens on the local data at once.
    if (doc.syncEnabled === true) await signInPull(user.uid);
  } catch (e) {
    logger.warn('handleUserLogin failed', e);
  }
  return 'ready';
}

// "Li e Aceito": never fails either.
export async function acceptTerms(
  user: AuthUser,
  deps: { store: CloudStore; mail: MailService },
): Promise<AuthStep> {
  try {
    const path = userPath(user.uid);
    const doc = await deps.store.getDocument(path);
    const first = doc?.firstAccess === true;
    await deps.store.updateDocument(path, {
      termsAcceptedAt: deps.store.serverTimestamp(),
      firstAccess: false,
    });
    if (first) await sendCloudActivationEmail(user, { store: deps.store, mail: deps.mail });
    if (doc?.syncEnabled === true) await signInPull(user.uid);
  } catch (e) {
    logger.warn('acceptTerms failed', e);
  }
  return 'ready';
}

// The provider's sign-in turned into a cloud-account sign-in.
export async function signInWithGoogle(s: Pick<Services, 'auth' | 'identity'>): Promise<AuthUser> {
  const credential = await s.identity.authorize();
  const user = await s.auth.signInWithGoogle(credential);
  logger.info('Google OAuth credential accepted');
  return user;
}

// After the bootstrap has settled the document: the account's identity merged
// in; a failure changes nothing else.
export function mergeSignInProfile(user: AuthUser, store: CloudStore): void {
  store
    .setDocument(
      userPath(user.uid),
      { uid: user.uid, email: user.email ?? '', displayName: user.displayName ?? null },
      { merge: true },
    )
    .catch((e) => logger.warn('Google sign-in profile sync failed', e));
}
