import { cloudConfigProblem } from '../../auth/cloudConfig';
import { GOOGLE_AUTHORIZATION_ENDPOINT, GOOGLE_PORTS, runGoogleSignIn } from '../../auth/googleFlow';
import type { BuildSettings } from '../settings';
import type { IdentityProvider, ShellBridge } from '../types';

// Google's own authorization page and token endpoint, with the OAuth client
// of the build settings.
export function createGoogleIdentity(settings: BuildSettings, bridge: () => ShellBridge): IdentityProvider {
  return {
    kind: 'real',
    async authorize() {
      const problem = cloudConfigProblem(settings.firebase);
      if (problem) throw problem;
      return runGoogleSignIn(bridge(), {
        authorizationEndpoint: GOOGLE_AUTHORIZATION_ENDPOINT,
        clientId: settings.google.clientId,
        clientSecret: settings.google.clientSecret,
        ports: GOOGLE_PORTS,
        exchange: true,
      });
    },
  };
}
