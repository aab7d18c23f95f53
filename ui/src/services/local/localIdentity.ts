import type { IdentityProvider } from '../types';

// Without an OAuth client the local sign-in needs no provider round trip.
export function createLocalIdentity(): IdentityProvider {
  return {
    kind: 'local',
    authorize: async () => ({ idToken: 'local', accessToken: 'local' }),
  };
}
