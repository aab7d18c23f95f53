// Firebase Authentication behind CloudAuth. The client library is loaded on
// first use, so a build without a cloud project never pays for it.
import type { BuildSettings } from '../settings';
import type { AuthUser, CloudAuth, GoogleCredential } from '../types';

type AuthModule = typeof import('firebase/auth');
type FirebaseUser = import('firebase/auth').User;

async function load(settings: BuildSettings) {
  const [{ getApp, getApps, initializeApp }, mod] = await Promise.all([
    import('firebase/app'),
    import('firebase/auth'),
  ]);
  const app = getApps().length > 0 ? getApp() : initializeApp(settings.firebase);
  let auth: import('firebase/auth').Auth;
  try {
    // The signed-in user outlives a restart in IndexedDB, never in local
    // storage; without IndexedDB the sign-in lasts for this run only.
    auth = mod.initializeAuth(app, {
      persistence: [mod.indexedDBLocalPersistence, mod.inMemoryPersistence],
    });
  } catch {
    auth = mod.getAuth(app);
  }
  return { mod, auth };
}

function toUser(u: FirebaseUser | null): AuthUser | null {
  if (!u) return null;
  return {
    uid: u.uid,
    email: u.email,
    displayName: u.displayName,
    photoURL: u.photoURL,
    emailVerified: u.emailVerified,
    createdAt: u.metadata.creationTime ? new Date(u.metadata.creationTime).toISOString() : null,
    providerId: u.providerData[0]?.providerId ?? null,
  };
}

export function createFirebaseAuth(settings: BuildSettings): CloudAuth {
  let ready: ReturnType<typeof load> | null = null;
  const client = () => (ready ??= load(settings));
  let user: AuthUser | null = null;
  const signedIn = async (): Promise<{ mod: AuthModule; current: FirebaseUser }> => {
    const { mod, auth } = await client();
    if (!auth.currentUser) throw 'Nenhum usuário conectado';
    return { mod, current: auth.currentUser };
  };
  const credential = (mod: AuthModule, c: GoogleCredential) =>
    mod.GoogleAuthProvider.credential(c.idToken, c.accessToken || undefined);

  return {
    kind: 'real',
    currentUser: () => user,
    onAuthStateChanged(listener) {
      let off: (() => void) | null = null;
      let stopped = false;
      client().then(
        ({ mod, auth }) => {
          if (stopped) return;
          off = mod.onAuthStateChanged(auth, (u) => {
            user = toUser(u);
            listener(user);
          });
        },
        () => {
          // Without the client nobody can be signed in.
          if (!stopped) listener(null);
        },
      );
      return () => {
        stopped = true;
        if (off) off();
      };
    },
    async signInWithGoogle(c) {
      const { mod, auth } = await client();
      const result = await mod.signInWithCredential(auth, credential(mod, c));
      user = toUser(result.user);
      return user as AuthUser;
    },
    async signOut() {
      const { mod, auth } = await client();
      await mod.signOut(auth);
    },
    async reauthenticate(c) {
      const { mod, current } = await signedIn();
      await mod.reauthenticateWithCredential(current, credential(mod, c));
    },
    async reauthenticateWithPassword(email, password) {
      const { mod, current } = await signedIn();
      await mod.reauthenticateWithCredential(current, mod.EmailAuthProvider.credential(email, password));
    },
    async changePassword(newPassword) {
      const { mod, current } = await signedIn();
      await mod.updatePassword(current, newPassword);
    },
    async deleteAccount() {
      const { mod, current } = await signedIn();
      await mod.deleteUser(current);
    },
  };
}
