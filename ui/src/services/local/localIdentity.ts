import { runGoogleSignIn } from '../../auth/googleFlow';
import type { IdentityProvider, ShellBridge } from '../types';

// The offline sign-in page, served by the program itself, stands in for
// Google's: the same window, loopback redirect, `state` and PKCE round trip,
// with no token endpoint behind it.
export const LOCAL_AUTHORIZATION_PAGE = 'morva://localhost/local-sign-in.html';

export function createLocalIdentity(bridge: () => ShellBridge): IdentityProvider {
  return {
    kind: 'local',
    authorize: () =>
      runGoogleSignIn(bridge(), {
        authorizationEndpoint: LOCAL_AUTHORIZATION_PAGE,
        clientId: 'morva-local',
        clientSecret: '',
        // No registered redirect to honour: any free loopback port will do.
        ports: [0],
        exchange: false,
      }),
  };
}
