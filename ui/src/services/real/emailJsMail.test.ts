import { afterEach, describe, expect, it, vi } from 'vitest';
import { REAL_CLIENTS, selectServices } from '..';
import { sendCloudActivationEmail, sendLocalActivationEmail } from '../../lib/activationMail';
import { logger } from '../../lib/logger';
import { toProfile } from '../../lib/profile';
import { MAIL_ENV, stubEmailJsFetch } from '../../test/emailJsFetch';
import { createLocalStore } from '../local/localStore';
import { readSettings } from '../settings';

const SEND_URL = 'https://api.emailjs.com/api/v1.0/email/send';
const NOW = new Date(2026, 2, 10, 9, 30, 0);

const profile = toProfile({
  id: 1,
  nome: 'Ana Souza',
  nascimento: '1990-07-09',
  celular: '(11) 98765-4321',
  email: 'ana@exemplo.com',
  foto: null,
  data_cadastro: '2026-03-10T12:30:00Z',
  primeiro_acesso: true,
  email_enviado: false,
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('EmailJS mail client', () => {
  it('is chosen only when all three e-mail settings are filled in', () => {
    expect(selectServices(readSettings(MAIL_ENV), REAL_CLIENTS).mail.kind).toBe('real');
    for (const key of Object.keys(MAIL_ENV)) {
      const mail = selectServices(readSettings({ ...MAIL_ENV, [key]: ' ' }), REAL_CLIENTS).mail;
      expect(mail.kind, key).toBe('local');
    }
  });

  it('refused and failed sends are logged with their text; nothing is recorded and nothing is thrown', async () => {
    const cases: { answer: () => { status: number; text: string }; text: string }[] = [
      {
        answer: () => ({ status: 400, text: 'The Public Key is invalid. To find this ID, visit the account page' }),
        text: 'EmailJS 400: The Public Key is invalid. To find this ID, visit the account page',
      },
      {
        answer: () => ({ status: 412, text: 'The template ID is invalid' }),
        text: 'EmailJS 412: The template ID is invalid',
      },
      {
        answer: () => {
          throw new TypeError('Load failed');
        },
        text: 'Load failed',
      },
    ];
    for (const c of cases) {
      const warn = vi.spyOn(logger, 'warn').mockImplementation(() => {});
      const requests = stubEmailJsFetch(c.answer);
      const mail = selectServices(readSettings(MAIL_ENV), REAL_CLIENTS).mail;
      const invoke = vi.fn(async () => null);
      await expect(sendLocalActivationEmail(profile, { mail, invoke, now: NOW })).resolves.toBeUndefined();
      expect(requests).toHaveLength(1);
      expect(invoke).not.toHaveBeenCalled();
      expect(warn).toHaveBeenCalledTimes(1);
      const [message, error] = warn.mock.calls[0];
      expect(message).toBe('Activation email send failed');
      expect((error as Error).message, c.text).toBe(c.text);
      warn.mockRestore();
    }
  });

  it('the cloud activation e-mail sends the account parameters once, under the public key', async () => {
    const requests = stubEmailJsFetch();
    const store = createLocalStore();
    const mail = selectServices(readSettings(MAIL_ENV), REAL_CLIENTS).mail;
    const user = { uid: 'u1', email: 'bia@exemplo.com', displayName: 'Bia Lima', photoURL: null };
    await store.setDocument('users/u1', { firstAccess: true });
    await sendCloudActivationEmail(user, { store, mail, now: NOW });
    await sendCloudActivationEmail(user, { store, mail, now: NOW });
    expect(requests).toHaveLength(1);
    expect(requests[0].url).toBe(SEND_URL);
    expect(requests[0].body).toMatchObject({
      user_id: MAIL_ENV.VITE_EMAILJS_PUBLIC_KEY,
      service_id: MAIL_ENV.VITE_EMAILJS_SERVICE_ID,
      template_id: MAIL_ENV.VITE_EMAILJS_TEMPLATE_ID,
      template_params: {
        user_email: 'bia@exemplo.com',
        user_nome: 'Bia Lima',
        data_cadastro: NOW.toLocaleString('pt-BR'),
      },
    });
    expect(await store.getDocument('users/u1')).toMatchObject({ activationEmailSent: true });
  });
});
