import { createBridge } from '../services/shellBridge';
import type { ShellBridge } from '../services/types';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge extends ShellBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  count(cmd: string): number;
}

// A shell stand-in: answers from a handler table (a throwing handler is a
// failed command) and records every call. Window operations succeed quietly.
export function createFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const calls: FakeBridge['calls'] = [];
  const table: Record<string, Handler> = { ...handlers };
  const bridge = createBridge(async (cmd, args) => {
    calls.push({ cmd, args });
    const h = table[cmd];
    if (h) return h(args);
    if (cmd.startsWith('plugin:window|')) {
      return cmd.endsWith('is_maximized') ? false : cmd.endsWith('_monitor') ? null : null;
    }
    throw `Command ${cmd} not found`;
  }, 'local');
  return Object.assign(bridge, {
    calls,
    handlers: table,
    count: (cmd: string) => calls.filter((c) => c.cmd === cmd).length,
  });
}
