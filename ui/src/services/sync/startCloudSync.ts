import { installCloudCopy } from '../cloudCopy';
import { services } from '../index';
import type { Services } from '../types';
import { SyncEngine } from './engine';

// The one cloud copy of the interface: it follows the sign-in state from
// here on and serves every screen through the cloud copy facade. Only a
// configured cloud is a cloud copy: the in-memory store of the offline app
// keeps nothing beyond the page, so there the switch stays off.
export function startCloudSync(s: Services = services()): SyncEngine {
  const engine = new SyncEngine({
    store: s.store,
    // Documents from the cloud go through as they are: the backend checks them.
    invoke: (cmd, args) => s.bridge.invoke(cmd, args as never),
    cloud: s.store.kind === 'real',
  });
  engine.attach(s.auth);
  installCloudCopy(engine);
  // Under automation (the test build's end-to-end runs) the in-memory copy
  // can be made to fail, to show what a cloud failure looks like, and can be
  // made to stand for a configured cloud, to try the switch and the status.
  if (typeof navigator !== 'undefined' && navigator.webdriver && s.store.kind === 'local') {
    const page = window as { morvaTestCloudStore?: unknown; morvaTestCloudStandIn?: () => void };
    page.morvaTestCloudStore = s.store;
    page.morvaTestCloudStandIn = () => engine.setCloudConfigured(true);
  }
  return engine;
}
