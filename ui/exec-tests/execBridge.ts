// A shell bridge over a real `morva-exec` process: one JSON line in, one out,
// in order, exactly as the app's shell hands commands to the dispatcher.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { createBridge } from '../src/services/shellBridge';
import type { ShellBridge } from '../src/services/types';

export interface ExecBackend {
  bridge: ShellBridge;
  invoke: <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
  dataDir: string;
  close(): Promise<void>;
}

export function startBackend(now: string): ExecBackend {
  const exe = process.env.MORVA_EXEC;
  if (!exe) throw new Error('MORVA_EXEC must name the morva-exec binary');
  const dataDir = mkdtempSync(join(tmpdir(), 'morva-sync-'));
  const child = spawn(exe, ['--data-dir', dataDir, '--now', now], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, TZ: process.env.TZ ?? 'America/Sao_Paulo' },
  });
  const waiting: { resolve(v: unknown): void; reject(e: unknown): void }[] = [];
  const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
  void exited.then((code) => {
    for (const w of waiting.splice(0)) w.reject(`morva-exec ended (${code})`);
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const w = waiting.shift();
    if (!w) return;
    const reply = JSON.parse(line) as { ok?: unknown; error?: unknown };
    if ('error' in reply) w.reject(reply.error);
    else w.resolve(reply.ok);
  });
  const call = (cmd: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => {
      waiting.push({ resolve, reject });
      child.stdin.write(JSON.stringify({ cmd, args }) + '\n');
    });
  const bridge = createBridge(call, 'local', async () => () => undefined);
  return {
    bridge,
    invoke: (cmd, args = {}) => bridge.invoke(cmd, args),
    dataDir,
    async close() {
      child.stdin.end();
      await exited;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
