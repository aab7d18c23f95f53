import { createBridge } from '../shellBridge';
import type { ShellBridge } from '../types';

export type CommandHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

// A bridge with no shell behind it (the page opened in a plain browser, and
// the unit tests): commands go to an in-page table; unknown ones fail as the
// shell answers them.
export function createLocalBridge(handlers: Record<string, CommandHandler> = {}): ShellBridge {
  return createBridge(async (cmd, args) => {
    const h = Object.hasOwn(handlers, cmd) ? handlers[cmd] : undefined;
    if (!h) throw `Command ${cmd} not found`;
    return h(args);
  }, 'local');
}
