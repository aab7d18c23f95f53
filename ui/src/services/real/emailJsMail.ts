// EmailJS behind MailService: both activation e-mails go out through the
// service's browser client, under the public key, with the service and
// template of the build's settings (the template's text and recipients live at
// the service). The client library is loaded on first use.
import type { BuildSettings } from '../settings';
import type { MailService } from '../types';

type EmailJs = typeof import('@emailjs/browser');

// What the client rejects with, as an Error saying it: the service's answer
// ({status, text}), a refused setting (a plain text) or a network failure.
export function mailError(e: unknown): Error {
  if (e instanceof Error) return e;
  if (e && typeof e === 'object' && 'status' in e && 'text' in e) {
    const { status, text } = e as { status: unknown; text: unknown };
    return new Error(status ? `EmailJS ${String(status)}: ${String(text)}` : `EmailJS: ${String(text)}`);
  }
  return new Error(String(e));
}

export function createEmailJsMail(settings: BuildSettings): MailService {
  const { publicKey, serviceId, templateId } = settings.emailjs;
  let client: Promise<EmailJs> | null = null;
  const ready = (): Promise<EmailJs> => {
    client ??= import('@emailjs/browser').then(
      (mod) => {
        mod.init({ publicKey });
        return mod;
      },
      (e: unknown) => {
        // A library that failed to load is tried again on the next send.
        client = null;
        throw e;
      },
    );
    return client;
  };
  return {
    kind: 'real',
    init() {
      ready().catch(() => undefined);
    },
    async send(templateParams) {
      try {
        const mod = await ready();
        await mod.send(serviceId, templateId, templateParams);
      } catch (e) {
        throw mailError(e);
      }
    },
  };
}
