import { installCloudCopy } from '../cloudCopy';
import { services } from '../index';
import type { Services } from '../types';
import { SyncEngine } from './engine';

// The one cloud copy of the interface: it follows the sign-in state from
// here on and serves every screen through the cloud copy facade.
export function startCloudSync(s: Services = services()): SyncEngine {
  const engine = new SyncEngine({ store: s.store, invoke: (cmd, args) => s.bridge.invoke(cmd, args) });
  engine.attach(s.auth);
  installCloudCopy(engine);
  // Under automation (the test build's end-to-end runs) the in-memory copy
  // can be made to fail, to show what a cloud failure looks like.
  if (typeof navigator !== 'undefined' && navigator.webdriver && s.store.kind === 'local') {
    (window as { morvaTestCloudStore?: unknown }).morvaTestCloudStore = s.store;
  }
  return engine;
}
