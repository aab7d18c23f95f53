import { vi } from 'vitest';

// The e-mail service's HTTP side in place of the network: every request the
// real client makes is recorded, decoded, and answered as `answer` says (a
// status and text, or a thrown network failure).
export interface MailRequest {
  url: string;
  method: string | undefined;
  headers: Record<string, string>;
  body: Record<string, unknown>;
}

export const MAIL_ENV = {
  VITE_EMAILJS_PUBLIC_KEY: 'pk_Ab12Cd34Ef56Gh',
  VITE_EMAILJS_SERVICE_ID: 'service_m0rva01',
  VITE_EMAILJS_TEMPLATE_ID: 'template_ativa01',
};

export function stubEmailJsFetch(
  answer: () => { status: number; text: string } = () => ({ status: 200, text: 'OK' }),
  onRequest: (r: MailRequest) => void = () => undefined,
): MailRequest[] {
  const requests: MailRequest[] = [];
  vi.stubGlobal('fetch', async (url: string | URL, init: RequestInit = {}) => {
    const r: MailRequest = {
      url: String(url),
      method: init.method,
      headers: (init.headers ?? {}) as Record<string, string>,
      body: JSON.parse(String(init.body)) as Record<string, unknown>,
    };
    requests.push(r);
    onRequest(r);
    const { status, text } = answer();
    return { ok: status >= 200 && status < 300, status, text: async () => text };
  });
  return requests;
}
