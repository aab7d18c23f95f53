import { runGoogleSignIn } from '../../auth/googleFlow';
import type { IdentityProvider, ShellBridge } from '../types';

// The offline sign-in page, served by the program itself, stands in for
// Google's: the same window, loopback redirect, `state` and PKCE round trip.
export const LOCAL_AUTHORIZATION_PAGE = 'morva://localhost/local-sign-in.html';

// Offline there is no token endpoint and the code is the proof. Automated
// runs of a test build may set this key to send the code through the
// backend's exchange, whose endpoint such builds point at a local stand-in.
export const LOCAL_EXCHANGE_KEY = 'morva.localSignIn.exchange';

// Automated runs may also set how the offline page answers at once
// ("continue", "deny", "other-state"); the page gets it in its address, as
// the sign-in window keeps no storage of its own and shares none.
export const LOCAL_ANSWER_KEY = 'morva.localSignIn.answer';

function stored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function authorizationPage(): string {
  const answer = stored(LOCAL_ANSWER_KEY);
  return answer === null ? LOCAL_AUTHORIZATION_PAGE : `${LOCAL_AUTHORIZATION_PAGE}?answer=${encodeURIComponent(answer)}`;
}

export function createLocalIdentity(bridge: () => ShellBridge): IdentityProvider {
  return {
    kind: 'local',
    authorize: () =>
      runGoogleSignIn(bridge(), {
        authorizationEndpoint: authorizationPage(),
        clientId: 'morva-local',
        clientSecret: '',
        // No registered redirect to honour: any free loopback port will do.
        ports: [0],
        exchange: stored(LOCAL_EXCHANGE_KEY) === 'true',
      }),
  };
}
