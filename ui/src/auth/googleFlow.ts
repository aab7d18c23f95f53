// The Google sign-in conversation: the loopback listener, the sign-in window
// on the authorization page, the redirect event, the code exchange. One
// attempt at a time; every attempt releases its listener, window and port.
import { logger } from '../lib/logger';
import type { GoogleCredential, ShellBridge } from '../services/types';
import { codeChallengeS256, newCodeVerifier, newState } from './pkce';
import { RESPONSE_HTML } from './responsePage';
import { SignInError } from './signInError';

export const OAUTH_EVENT = 'morva://google-oauth';
export const OAUTH_WINDOW = 'google-oauth';
export const GOOGLE_AUTHORIZATION_ENDPOINT = 'https://accounts.google.com/o/oauth2/v2/auth';
export const GOOGLE_PORTS = [1421];

export interface GoogleFlowOptions {
  authorizationEndpoint: string;
  clientId: string;
  clientSecret: string;
  ports: number[];
  // Without a token endpoint (the offline sign-in) the code is the proof.
  exchange: boolean;
  redirectWaitMs?: number;
  windowWaitMs?: number;
  windowPollMs?: number;
}

export function redirectUri(port: number): string {
  return `http://localhost:${port}/`;
}

export function authorizationUrl(
  endpoint: string,
  p: { clientId: string; redirectUri: string; state: string; challenge: string },
): string {
  const query = new URLSearchParams();
  query.set('client_id', p.clientId);
  query.set('redirect_uri', p.redirectUri);
  query.set('response_type', 'code');
  query.set('scope', 'openid email profile');
  query.set('access_type', 'offline');
  query.set('prompt', 'select_account');
  query.set('state', p.state);
  query.set('code_challenge', p.challenge);
  query.set('code_challenge_method', 'S256');
  return `${endpoint}${endpoint.includes('?') ? '&' : '?'}${query.toString()}`;
}

// The redirect's verdict: the code, or why there is none.
export function readRedirect(payload: unknown, expectedState: string): string {
  let url: URL;
  try {
    url = new URL(String(payload));
  } catch (e) {
    const text = e instanceof Error && e.message ? e.message : 'Invalid OAuth callback URL';
    throw new SignInError(text, 'invalid_oauth_redirect');
  }
  // A redirect for another attempt (or forged by another page) is refused
  // before anything in it is believed.
  if (url.searchParams.get('state') !== expectedState) {
    throw new SignInError('OAuth state mismatch', 'invalid_oauth_redirect');
  }
  const error = url.searchParams.get('error');
  if (error) throw new SignInError(error, error);
  const code = url.searchParams.get('code');
  if (!code) throw new SignInError('No auth code received');
  return code;
}

// Settles once: by the redirect event, the time-out or a cancel request.
class RedirectWait {
  readonly promise: Promise<string>;
  private settled = false;
  private unlisten: (() => void) | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private resolve!: (code: string) => void;
  private reject!: (e: unknown) => void;

  constructor(private readonly bridge: ShellBridge, private readonly state: string, ms: number) {
    this.promise = new Promise<string>((res, rej) => {
      this.resolve = res;
      this.reject = rej;
    });
    this.promise.catch(() => undefined);
    this.timer = setTimeout(
      () => this.fail(new SignInError('OAuth timed out', 'popup_closed_by_user')),
      ms,
    );
  }

  async listen(): Promise<void> {
    const off = await this.bridge.listen(OAUTH_EVENT, (payload) => {
      if (this.settled) return;
      try {
        const code = readRedirect(payload, this.state);
        this.stop();
        this.settled = true;
        this.resolve(code);
      } catch (e) {
        this.fail(e);
      }
    });
    if (this.settled) off();
    else this.unlisten = off;
  }

  cancel(error?: SignInError): void {
    this.fail(error ?? new SignInError('OAuth cancelled', 'popup_closed_by_user'));
  }

  get done(): boolean {
    return this.settled;
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.unlisten) this.unlisten();
    this.unlisten = null;
  }

  private fail(e: unknown): void {
    if (this.settled) return;
    this.stop();
    this.settled = true;
    this.reject(e);
  }
}

async function windowOpen(bridge: ShellBridge): Promise<boolean> {
  const labels = await bridge.service('plugin:window|get_all_windows');
  return Array.isArray(labels) && labels.includes(OAUTH_WINDOW);
}

// Destroys the sign-in window, closing it when that fails; never throws.
async function removeWindow(bridge: ShellBridge): Promise<void> {
  try {
    if (!(await windowOpen(bridge))) return;
  } catch {
    // unknown: try to remove it all the same
  }
  try {
    await bridge.service('plugin:window|destroy', { label: OAUTH_WINDOW });
  } catch {
    await bridge.service('plugin:window|close', { label: OAUTH_WINDOW }).catch(() => undefined);
  }
}

async function openWindow(bridge: ShellBridge, url: string, waitMs: number): Promise<void> {
  await removeWindow(bridge);
  let timer: ReturnType<typeof setTimeout> | null = null;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new SignInError('Nao foi possivel abrir a janela do Google', 'google_oauth_window_timeout')),
      waitMs,
    );
  });
  const created = bridge
    .service('plugin:window|create', {
      options: {
        label: OAUTH_WINDOW,
        url,
        title: 'Entrar com Google',
        width: 520,
        height: 680,
        minWidth: 420,
        minHeight: 560,
        center: true,
        decorations: true,
        focus: true,
        resizable: true,
      },
    })
    .catch((e: unknown) => {
      throw new SignInError(typeof e === 'string' ? e : String(e), 'google_oauth_window_error');
    });
  try {
    await Promise.race([created, timeout]);
  } finally {
    if (timer !== null) clearTimeout(timer);
  }
}

// Runs one Google sign-in up to the tokens; the cloud sign-in is the caller's.
export async function runGoogleSignIn(
  bridge: ShellBridge,
  options: GoogleFlowOptions,
): Promise<GoogleCredential> {
  const state = newState();
  const verifier = newCodeVerifier();
  const wait = new RedirectWait(bridge, state, options.redirectWaitMs ?? 300_000);
  let port: number | null = null;
  let watcher: ReturnType<typeof setInterval> | null = null;
  try {
    await wait.listen();
    // The listener answers only this attempt's redirect; another state is refused.
    port = await bridge.invoke('start_google_oauth_server', {
      responseHtml: RESPONSE_HTML,
      ports: options.ports,
      expectedState: state,
    });
    const redirect = redirectUri(port);
    const challenge = await codeChallengeS256(verifier);
    const url = authorizationUrl(options.authorizationEndpoint, {
      clientId: options.clientId,
      redirectUri: redirect,
      state,
      challenge,
    });
    await openWindow(bridge, url, options.windowWaitMs ?? 15_000);
    logger.info('Google OAuth window opened');
    // The user closing the window ends the wait at once.
    watcher = setInterval(() => {
      windowOpen(bridge).then(
        (open) => {
          if (!open && !wait.done) wait.cancel(new SignInError('OAuth window closed', 'popup_closed_by_user'));
        },
        () => undefined,
      );
    }, options.windowPollMs ?? 400);
    const code = await wait.promise;
    clearInterval(watcher);
    watcher = null;
    logger.info('Google OAuth code received');
    await removeWindow(bridge);

    if (!options.exchange) return { idToken: `local:${code}`, accessToken: `local:${code}` };
    const reply = await bridge.invoke('exchange_google_oauth_code', {
      input: {
        code,
        client_id: options.clientId,
        client_secret: options.clientSecret,
        redirect_uri: redirect,
        code_verifier: verifier,
      },
    });
    logger.info('Google OAuth token exchange completed', {
      idToken: Boolean(reply?.id_token),
      accessToken: Boolean(reply?.access_token),
    });
    if (!reply?.id_token) {
      const message = reply?.error_description || reply?.error || 'Token exchange failed';
      throw new SignInError(message, reply?.error ?? undefined, reply);
    }
    return { idToken: reply.id_token, accessToken: reply.access_token ?? '' };
  } catch (e) {
    logger.error('Google OAuth failed', e instanceof SignInError ? { code: e.code } : undefined);
    throw e;
  } finally {
    if (watcher !== null) clearInterval(watcher);
    wait.cancel();
    wait.stop();
    await removeWindow(bridge);
    if (port !== null) {
      await bridge.invoke('cancel_google_oauth_server', { port }).catch(() => undefined);
    }
  }
}
