import type { AuthUser, CloudAuth, GoogleCredential } from '../types';

// The user of the local sign-in: this machine's own account.
export const LOCAL_USER: AuthUser = {
  uid: 'local',
  email: null,
  displayName: null,
  photoURL: null,
};

// Like the cloud client, the local sign-in outlives a restart.
export const LOCAL_SIGNED_IN_KEY = 'morva.localAuth.signedIn';

function storedUser(): AuthUser | null {
  try {
    return window.localStorage.getItem(LOCAL_SIGNED_IN_KEY) === 'true' ? { ...LOCAL_USER } : null;
  } catch {
    return null;
  }
}

function keep(user: AuthUser | null): void {
  try {
    if (user) window.localStorage.setItem(LOCAL_SIGNED_IN_KEY, 'true');
    else window.localStorage.removeItem(LOCAL_SIGNED_IN_KEY);
  } catch {
    // A disabled storage only forgets the sign-in at the next start.
  }
}

export function createLocalAuth(initial: AuthUser | null = storedUser()): CloudAuth {
  let user = initial;
  const listeners = new Set<(u: AuthUser | null) => void>();
  const emit = () => listeners.forEach((l) => l(user));
  const set = (u: AuthUser | null) => {
    user = u;
    keep(u);
    emit();
  };
  return {
    kind: 'local',
    currentUser: () => user,
    onAuthStateChanged(listener) {
      listeners.add(listener);
      // Like the cloud client, the first state arrives after subscribing.
      queueMicrotask(() => {
        if (listeners.has(listener)) listener(user);
      });
      return () => listeners.delete(listener);
    },
    async signInWithGoogle(_credential: GoogleCredential) {
      set({ ...LOCAL_USER });
      return user as AuthUser;
    },
    async signOut() {
      set(null);
    },
    async reauthenticate() {
      if (!user) throw 'Nenhum usuário conectado';
    },
    async reauthenticateWithPassword() {
      if (!user) throw 'Nenhum usuário conectado';
    },
    async changePassword() {
      if (!user) throw 'Nenhum usuário conectado';
      // The local account has no password to change.
      throw 'Troca de senha indisponível na conta local';
    },
    async deleteAccount() {
      if (!user) throw 'Nenhum usuário conectado';
      set(null);
    },
  };
}
