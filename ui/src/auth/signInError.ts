// A failed Google sign-in: the message, the machine-readable code when there
// is one, and the token reply when the exchange refused the code.
export class SignInError extends Error {
  readonly code?: string;
  readonly details?: unknown;
  constructor(message: string, code?: string, details?: unknown) {
    super(message);
    this.name = 'SignInError';
    this.code = code;
    this.details = details;
  }
}

function codeOf(e: unknown): string {
  if (e && typeof e === 'object' && 'code' in e) {
    const c = (e as { code?: unknown }).code;
    if (typeof c === 'string') return c;
  }
  return '';
}

function messageOf(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e) return String((e as { message?: unknown }).message);
  return String(e ?? '');
}

// First matching row wins: the codes, or words of the message in lower case.
const ROWS: { codes: string[]; words: string[]; text: string }[] = [
  { codes: ['popup_closed_by_user', 'cancelled', 'access_denied'], words: ['cancel'], text: 'Login cancelado.' },
  {
    codes: ['firebase_config_invalid', 'google_oauth_config_invalid'],
    words: ['firebase config', 'google oauth config'],
    text: 'Nao foi possivel iniciar o acesso com Google. Tente novamente.',
  },
  {
    codes: ['auth/network-request-failed'],
    words: ['network', 'failed to fetch', 'falha ao conectar', 'error trying to connect', 'tls', 'certificate'],
    text: 'Sem conexao. Verifique sua internet.',
  },
  {
    codes: ['redirect_uri_mismatch', 'invalid_client'],
    words: ['redirect_uri_mismatch', 'invalid_client'],
    text: 'Nao foi possivel concluir o acesso com Google. Tente novamente.',
  },
  {
    codes: ['auth/operation-not-allowed'],
    words: ['operation-not-allowed'],
    text: 'Acesso com Google indisponivel no momento.',
  },
  {
    codes: ['auth/invalid-api-key'],
    words: ['api-key-not-valid', 'invalid api key'],
    text: 'Nao foi possivel validar o acesso. Tente novamente.',
  },
  { codes: ['auth/unauthorized-domain'], words: ['unauthorized-domain'], text: 'Acesso indisponivel neste ambiente.' },
  {
    codes: ['invalid_grant'],
    words: ['invalid_grant'],
    text: 'Codigo do Google expirado ou ja utilizado. Tente entrar novamente.',
  },
];

// The text the sign-in screen and the renewal dialog show for a failure.
export function signInErrorText(e: unknown): string {
  const code = codeOf(e);
  const message = messageOf(e).toLowerCase();
  for (const row of ROWS) {
    if (row.codes.includes(code) || row.words.some((w) => message.includes(w))) return row.text;
  }
  return 'Erro ao entrar com Google. Tente novamente.';
}
