// Levelled logger; silent in the shipped build.
type Level = 'debug' | 'info' | 'warn' | 'error';

const enabled = import.meta.env.DEV && import.meta.env.MODE !== 'test';

function write(level: Level, message: string, detail?: unknown): void {
  if (!enabled) return;
  const args = detail === undefined ? [message] : [message, detail];
  console[level](...args);
}

export const logger = {
  debug: (m: string, d?: unknown) => write('debug', m, d),
  info: (m: string, d?: unknown) => write('info', m, d),
  warn: (m: string, d?: unknown) => write('warn', m, d),
  error: (m: string, d?: unknown) => write('error', m, d),
};
