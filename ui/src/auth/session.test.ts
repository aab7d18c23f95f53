import { afterEach, describe, expect, it } from 'vitest';
import { createRecordingCloudCopy, installCloudCopy } from '../services/cloudCopy';
import { createLocalStore } from '../services/local/localStore';
import type { AuthUser, MailService } from '../services/types';
import { acceptTerms, bootstrapUser } from './session';

const ANA: AuthUser = { uid: 'u1', email: 'ana@exemplo.com.br', displayName: 'Ana', photoURL: null };
const mail: MailService = { kind: 'local', init: () => undefined, send: async () => undefined };

// A cloud copy that counts the sign-in pulls it is asked for.
function pullCounter() {
  const pulls: string[] = [];
  installCloudCopy({ ...createRecordingCloudCopy(), pullOnSignIn: async (uid) => void pulls.push(uid) });
  return pulls;
}

afterEach(() => installCloudCopy(createRecordingCloudCopy()));

describe('the sign-in pull at the gate', () => {
  it('runs for a user whose synchronisation is on, and never with the switch off', async () => {
    for (const syncEnabled of [false, true, undefined]) {
      const pulls = pullCounter();
      const store = createLocalStore();
      await store.setDocument('users/u1', { uid: 'u1', termsAcceptedAt: '2026-01-01', syncEnabled });
      expect(await bootstrapUser(ANA, store)).toBe('ready');
      expect(pulls).toEqual(syncEnabled === true ? ['u1'] : []);
    }
  });

  it('"Li e Aceito" pulls only with the switch on', async () => {
    for (const syncEnabled of [false, true]) {
      const pulls = pullCounter();
      const store = createLocalStore();
      await store.setDocument('users/u1', { uid: 'u1', termsAcceptedAt: null, firstAccess: false, syncEnabled });
      expect(await bootstrapUser(ANA, store)).toBe('terms');
      expect(await acceptTerms(ANA, { store, mail })).toBe('ready');
      expect(pulls).toEqual(syncEnabled ? ['u1'] : []);
    }
  });
});
