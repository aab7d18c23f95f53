// Proof key for the code exchange (S256) and the request's `state`: both
// random per attempt, so a redirect meant for another attempt is refused and
// an intercepted code is useless without the verifier.

function base64url(bytes: Uint8Array): string {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function randomToken(byteCount = 32): string {
  const bytes = new Uint8Array(byteCount);
  crypto.getRandomValues(bytes);
  return base64url(bytes);
}

// 32 random bytes give the 43-character verifier the standard recommends.
export const newCodeVerifier = () => randomToken(32);
export const newState = () => randomToken(16);

export async function codeChallengeS256(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}
