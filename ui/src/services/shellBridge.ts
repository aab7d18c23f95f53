import { errorText } from '../lib/errorText';
import type { ArgsParam, CommandName, CommandResult } from './commands';
import type { FileFilter, MonitorInfo, ShellBridge, WindowControls } from './types';

// One call to the native side: a command name and its JSON arguments.
export type RawInvoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

interface MorvaMessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { morva?: MorvaMessageHandler } };
  }
}

// The shell answers every message with {ok: value} or {error: text}; a
// rejection carries the error text alone, as every screen shows it unchanged.
export function webkitInvoke(handler: MorvaMessageHandler): RawInvoke {
  return async (cmd, args) => {
    let reply: unknown;
    try {
      reply = await handler.postMessage({ cmd, args });
    } catch (e) {
      throw errorText(e);
    }
    if (typeof reply === 'string') {
      try {
        reply = JSON.parse(reply);
      } catch {
        throw reply;
      }
    }
    if (reply && typeof reply === 'object') {
      const r = reply as { ok?: unknown; error?: unknown };
      if ('error' in r) throw typeof r.error === 'string' ? r.error : JSON.stringify(r.error);
      if ('ok' in r) return r.ok;
    }
    throw 'Resposta inválida do aplicativo';
  };
}

export function nativeHandler(): MorvaMessageHandler | null {
  return typeof window !== 'undefined' ? (window.webkit?.messageHandlers?.morva ?? null) : null;
}


const WINDOW_LABEL = 'main';

interface NativeMonitor {
  scaleFactor?: number;
  workArea?: { size?: { width?: number; height?: number } };
}

function toMonitor(m: unknown): MonitorInfo | null {
  const n = m as NativeMonitor | null;
  const size = n?.workArea?.size;
  if (!size || typeof size.width !== 'number' || typeof size.height !== 'number') return null;
  return {
    workArea: { width: size.width, height: size.height },
    scaleFactor: typeof n?.scaleFactor === 'number' && n.scaleFactor > 0 ? n.scaleFactor : 1,
  };
}

function windowControls(call: RawInvoke): WindowControls {
  const win = (command: string, extra: Record<string, unknown> = {}) =>
    call(`plugin:window|${command}`, { label: WINDOW_LABEL, ...extra });
  const logical = (width: number, height: number) => ({ value: { Logical: { width, height } } });
  return {
    minimize: async () => void (await win('minimize')),
    toggleMaximize: async () => void (await win('toggle_maximize')),
    destroy: async () => void (await win('destroy')),
    close: async () => void (await win('close')),
    isMaximized: async () => Boolean(await win('is_maximized')),
    unmaximize: async () => void (await win('unmaximize')),
    setMinSize: async (w, h) => void (await win('set_min_size', logical(w, h))),
    setSize: async (w, h) => void (await win('set_size', logical(w, h))),
    center: async () => void (await win('center')),
    startDragging: async () => void (await win('start_dragging')),
    currentMonitor: async () => toMonitor(await win('current_monitor')),
    primaryMonitor: async () => toMonitor(await win('primary_monitor')),
  };
}

type Listen = ShellBridge['listen'];

// The shell raises a backend event as a window event of the same name whose
// detail is the payload.
const windowListen: Listen = async (event, handler) => {
  const listener = (e: Event) => handler((e as CustomEvent).detail);
  window.addEventListener(event, listener);
  return () => window.removeEventListener(event, listener);
};

// Bridge over any raw invoke: the native one in the app, a fake in tests.
export function createBridge(
  call: RawInvoke,
  kind: ShellBridge['kind'],
  listen: Listen = windowListen,
): ShellBridge {
  return {
    kind,
    invoke: <C extends CommandName>(cmd: C, ...[args]: ArgsParam<C>) =>
      call(cmd, args ?? {}) as Promise<CommandResult<C>>,
    service: <T>(name: `plugin:${string}`, args: Record<string, unknown> = {}) =>
      call(name, args) as Promise<T>,
    window: windowControls(call),
    openFile: async (filters: FileFilter[]) => {
      const path = await call('plugin:dialog|open', {
        options: { filters, multiple: false, directory: false },
      });
      return typeof path === 'string' ? path : null;
    },
    listen,
  };
}

export function createNativeBridge(handler: MorvaMessageHandler): ShellBridge {
  return createBridge(webkitInvoke(handler), 'real');
}
