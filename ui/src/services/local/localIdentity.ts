import { runGoogleSignIn } from '../../auth/googleFlow';
import type { IdentityProvider, ShellBridge } from '../types';

// The offline sign-in page, served by the program itself, stands in for
// Google's: the same window, loopback redirect, `state` and PKCE round trip.
export const LOCAL_AUTHORIZATION_PAGE = 'morva://localhost/local-sign-in.html';

// Offline there is no token endpoint and the code is the proof. Automated
// runs of a test build may set this key to send the code through the
// backend's exchange, whose endpoint such builds point at a local stand-in.
export const LOCAL_EXCHANGE_KEY = 'morva.localSignIn.exchange';

function exchangeAsked(): boolean {
  try {
    return window.localStorage.getItem(LOCAL_EXCHANGE_KEY) === 'true';
  } catch {
    return false;
  }
}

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
        exchange: exchangeAsked(),
      }),
  };
}
