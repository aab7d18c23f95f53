// The text a failed command or step shows: the backend answers with text.
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  try {
    // undefined, a function or a symbol have no JSON text.
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}
