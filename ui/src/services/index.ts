import { changesRecords, dispatchDataWritten } from '../lib/events';
import { createFirestoreStore } from './firebase/firestoreStore';
import { createLocalAuth } from './local/localAuth';
import { createLocalBridge } from './local/localBridge';
import { createLocalIdentity } from './local/localIdentity';
import { createLocalMail } from './local/localMail';
import { createLocalStore } from './local/localStore';
import { hasCloudSettings, hasGoogleSettings, hasMailSettings, readSettings } from './settings';
import type { BuildSettings } from './settings';
import { createEmailJsMail } from './real/emailJsMail';
import { createFirebaseAuth } from './real/firebaseAuth';
import { createGoogleIdentity } from './real/googleIdentity';
import { createNativeBridge, nativeHandler } from './shellBridge';
import type { ArgsParam, CommandName, CommandResult } from './commands';
import type {
  CloudAuth,
  CloudStore,
  IdentityProvider,
  MailService,
  Services,
  ShellBridge,
} from './types';

// Makers of the real clients; each is used only when its settings are all
// filled in.
export interface RealClients {
  auth?: (s: BuildSettings) => CloudAuth;
  store?: (s: BuildSettings) => CloudStore;
  identity?: (s: BuildSettings, bridge: () => ShellBridge) => IdentityProvider;
  mail?: (s: BuildSettings) => MailService;
}

export function selectServices(
  settings: BuildSettings,
  real: RealClients = {},
  bridge: ShellBridge | null = null,
): Services {
  const cloud = hasCloudSettings(settings);
  const handler = nativeHandler();
  const shell = bridge ?? (handler ? createNativeBridge(handler) : createLocalBridge());
  const getShell = () => shell;
  return {
    auth: cloud && real.auth ? real.auth(settings) : createLocalAuth(),
    store: cloud && real.store ? real.store(settings) : createLocalStore(),
    identity:
      hasGoogleSettings(settings) && real.identity
        ? real.identity(settings, getShell)
        : createLocalIdentity(getShell),
    mail: hasMailSettings(settings) && real.mail ? real.mail(settings) : createLocalMail(),
    bridge: shell,
  };
}

let current: Services | null = null;

export function installServices(services: Services): Services {
  current = services;
  return services;
}

// The real clients this build carries.
export const REAL_CLIENTS: RealClients = {
  auth: createFirebaseAuth,
  identity: createGoogleIdentity,
  store: createFirestoreStore,
  mail: createEmailJsMail,
};

export function services(): Services {
  if (!current) current = selectServices(readSettings(), REAL_CLIENTS);
  return current;
}

// Calls a backend command by name; rejects with the backend's error text.
// A command that changed records is announced once it has succeeded.
export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandResult<C>> {
  const call = services().bridge.invoke(cmd, ...args);
  if (!changesRecords(cmd)) return call;
  return call.then((result) => {
    dispatchDataWritten(cmd);
    return result;
  });
}

export type * from './types';
export type * from './commands';
