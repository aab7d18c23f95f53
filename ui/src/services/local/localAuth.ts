import type { AuthUser, CloudAuth, GoogleCredential } from '../types';

// The user of the local sign-in: this machine's own account.
export const LOCAL_USER: AuthUser = {
  uid: 'local',
  email: null,
  displayName: null,
  photoURL: null,
};

export function createLocalAuth(initial: AuthUser | null = LOCAL_USER): CloudAuth {
  let user = initial;
  const listeners = new Set<(u: AuthUser | null) => void>();
  const emit = () => listeners.forEach((l) => l(user));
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
      user = { ...LOCAL_USER };
      emit();
      return user;
    },
    async signOut() {
      user = null;
      emit();
    },
    async reauthenticate() {
      if (!user) throw 'Nenhum usuário conectado';
    },
    async changePassword() {
      if (!user) throw 'Nenhum usuário conectado';
    },
    async deleteAccount() {
      if (!user) throw 'Nenhum usuário conectado';
      user = null;
      emit();
    },
  };
}
