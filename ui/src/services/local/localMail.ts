import type { MailService } from '../types';

export const NO_MAIL_SERVICE = 'Nenhum serviço de e-mail configurado';

export interface LocalMailService extends MailService {
  // Every send asked of it, in order, for inspection.
  readonly sent: ReadonlyArray<Record<string, string>>;
}

// Records each mail and reports that no e-mail service is configured: the
// callers treat a failed send as logged and non-blocking.
export function createLocalMail(): LocalMailService {
  const sent: Record<string, string>[] = [];
  return {
    kind: 'local',
    sent,
    init() {},
    async send(params) {
      sent.push({ ...params });
      throw NO_MAIL_SERVICE;
    },
  };
}
