import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { REAL_CLIENTS, installServices, selectServices } from '../services';
import { readSettings } from '../services/settings';
import { LOCAL_USER } from '../services/local/localAuth';
import { createLocalMail } from '../services/local/localMail';
import { createLocalStore } from '../services/local/localStore';
import type { MailService } from '../services/types';
import { logger } from '../lib/logger';
import { sendCloudActivationEmail, sendLocalActivationEmail } from '../lib/activationMail';
import { toProfile } from '../lib/profile';
import type { Usuario } from '../services/contract';
import { MAIL_ENV, stubEmailJsFetch } from '../test/emailJsFetch';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { MainView } from './MainView';

function record(input: Record<string, unknown>): Usuario {
  return {
    id: 1,
    nome: '',
    nascimento: '',
    celular: '',
    email: '',
    foto: null,
    ...input,
    data_cadastro: '2025-03-01T12:00:00Z',
    primeiro_acesso: true,
    email_enviado: false,
  };
}

function okMail(): MailService & { sent: Record<string, string>[] } {
  const sent: Record<string, string>[] = [];
  return { kind: 'real', sent, init: vi.fn(), send: async (p) => void sent.push(p) };
}

function start(handlers: Record<string, Handler> = {}, mail: MailService = createLocalMail()) {
  let profile: Usuario | null = null;
  const bridge = createFakeBridge({
    get_usuario: () => profile,
    fix_invoice_due_dates: () => 0,
    get_transactions_count: () => 0,
    create_usuario: (args) => {
      if (profile) throw 'UNIQUE constraint failed: usuario.id';
      profile = record(args.input as Record<string, unknown>);
      return profile;
    },
    marcar_email_enviado: () => null,
    ...handlers,
  });
  installServices({ ...selectServices(readSettings({}), {}, bridge), mail });
  render(<MainView user={LOCAL_USER} />);
  return bridge;
}

const field = (name: string) => document.querySelector(`input[name="${name}"]`) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(field(name), { target: { value } });
const submit = () => fireEvent.click(screen.getByRole('button', { name: 'Ativar conta' }));

function fillValid() {
  type('nome', '  Ana Souza  ');
  type('nascimento', '09/07/1990');
  type('celular', '11987654321');
  type('email', ' ana@exemplo.com ');
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('activation screen', () => {
  it('shows every field error at once, and clears one when its field changes', async () => {
    const bridge = start();
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    type('celular', '1198765432');
    type('email', 'ana@exemplo');
    submit();
    for (const text of [
      'Nome é obrigatório',
      'Data de nascimento é obrigatória',
      'Celular incompleto — (00) 00000-0000',
      'E-mail inválido',
    ]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    expect(bridge.count('create_usuario')).toBe(0);
    type('nome', 'A');
    expect(screen.queryByText('Nome é obrigatório')).toBeNull();
    expect(screen.getByText('E-mail inválido')).toBeTruthy();
  });

  it('masks the mobile number as typed and shows the age', async () => {
    start();
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    type('celular', '119876543210');
    expect(field('celular').value).toBe('(11) 98765-4321');
    expect(field('celular').maxLength).toBe(15);
    type('nascimento', '01/01/2000');
    expect(screen.getByText(/^\d+ anos$/)).toBeTruthy();
  });

  it('a valid form creates the profile and opens the main view, though no mail service exists', async () => {
    const mail = createLocalMail();
    const warn = vi.spyOn(logger, 'warn').mockImplementation(() => {});
    const bridge = start({}, mail);
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    fillValid();
    submit();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    const call = bridge.calls.find((c) => c.cmd === 'create_usuario')!;
    expect(call.args).toEqual({
      input: {
        nome: 'Ana Souza',
        nascimento: '1990-07-09',
        celular: '(11) 98765-4321',
        email: 'ana@exemplo.com',
        foto: null,
      },
    });
    expect(mail.sent).toHaveLength(1);
    expect(mail.sent[0]).toMatchObject({
      user_nome: 'Ana Souza',
      user_nascimento: '09/07/1990',
      user_celular: '(11) 98765-4321',
    });
    expect(warn).toHaveBeenCalledWith('Activation email send failed', expect.anything());
    expect(bridge.count('marcar_email_enviado')).toBe(0);
    expect(screen.getByTitle('Ver conta online').textContent).toContain('ana@exemplo.com');
  });

  it('a sent mail is recorded with marcar_email_enviado, whose failure is ignored', async () => {
    const mail = okMail();
    const bridge = start(
      {
        marcar_email_enviado: () => {
          throw 'falhou';
        },
      },
      mail,
    );
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    fillValid();
    submit();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(mail.sent).toHaveLength(1);
    expect(bridge.count('marcar_email_enviado')).toBe(1);
  });

  it('with the e-mail settings filled in, the activation e-mail goes out through EmailJS and is then recorded', async () => {
    const events: string[] = [];
    const requests = stubEmailJsFetch(undefined, () => void events.push('mail sent'));
    const bridge = start(
      {
        marcar_email_enviado: () => {
          events.push('marcar_email_enviado');
          return null;
        },
      },
      selectServices(readSettings(MAIL_ENV), REAL_CLIENTS).mail,
    );
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    fillValid();
    submit();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(requests).toHaveLength(1);
    const [request] = requests;
    expect(request.url).toBe('https://api.emailjs.com/api/v1.0/email/send');
    expect(request.method).toBe('POST');
    expect(request.headers).toEqual({ 'Content-type': 'application/json' });
    expect(request.body).toMatchObject({
      user_id: 'pk_Ab12Cd34Ef56Gh',
      service_id: 'service_m0rva01',
      template_id: 'template_ativa01',
    });
    const params = request.body.template_params as Record<string, string>;
    expect(Object.keys(params).sort()).toEqual(
      ['data_cadastro', 'user_celular', 'user_email', 'user_idade', 'user_nascimento', 'user_nome'],
    );
    expect(params).toMatchObject({
      user_nome: 'Ana Souza',
      user_email: 'ana@exemplo.com',
      user_celular: '(11) 98765-4321',
      user_nascimento: '09/07/1990',
    });
    expect(params.user_idade).toMatch(/^\d+$/);
    expect(params.data_cadastro).toMatch(/^\d{2}\/\d{2}\/\d{4}, \d{2}:\d{2}:\d{2}$/);
    expect(events).toEqual(['mail sent', 'marcar_email_enviado']);
    expect(bridge.count('marcar_email_enviado')).toBe(1);
  });

  it('a send the e-mail service refuses is logged with its answer; activation still completes', async () => {
    const warn = vi.spyOn(logger, 'warn').mockImplementation(() => {});
    const requests = stubEmailJsFetch(() => ({ status: 400, text: 'The Public Key is invalid' }));
    const bridge = start({}, selectServices(readSettings(MAIL_ENV), REAL_CLIENTS).mail);
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    fillValid();
    submit();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(requests).toHaveLength(1);
    expect(bridge.count('marcar_email_enviado')).toBe(0);
    expect(warn).toHaveBeenCalledWith(
      'Activation email send failed',
      expect.objectContaining({ message: 'EmailJS 400: The Public Key is invalid' }),
    );
    // The failure stays in the log: nothing about it on the screen.
    expect(screen.queryByText(/Public Key/)).toBeNull();
  });

  it('a backend failure shows its text and lets the user try again', async () => {
    let failing = true;
    start({
      create_usuario: (args) => {
        if (failing) throw 'UNIQUE constraint failed: usuario.id';
        return record(args.input as Record<string, unknown>);
      },
    });
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    fillValid();
    submit();
    expect(await screen.findByText('UNIQUE constraint failed: usuario.id')).toBeTruthy();
    const button = screen.getByRole('button', { name: 'Ativar conta' }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    expect(field('nome').value).toBe('  Ana Souza  ');
    failing = false;
    submit();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
  });

  it('shows the working state while the profile is created', async () => {
    let release!: (v: unknown) => void;
    start({
      create_usuario: (args) =>
        new Promise((r) => {
          release = () => r(record(args.input as Record<string, unknown>));
        }),
    });
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    fillValid();
    submit();
    const working = await screen.findByRole('button', { name: /Ativando conta\.\.\./ });
    expect((working as HTMLButtonElement).disabled).toBe(true);
    release(null);
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
  });

  it('a chosen photo travels as a data address', async () => {
    const bridge = start();
    await screen.findByRole('heading', { name: 'Ative sua conta' });
    const file = new File([new Uint8Array([137, 80, 78, 71])], 'eu.png', { type: 'image/png' });
    fireEvent.change(screen.getByTestId('photo-input'), { target: { files: [file] } });
    expect(await screen.findByAltText('Foto de perfil')).toBeTruthy();
    fillValid();
    submit();
    await screen.findByRole('heading', { name: 'Dashboard' });
    const input = bridge.calls.find((c) => c.cmd === 'create_usuario')!.args.input as { foto: string };
    expect(input.foto).toBe('data:image/png;base64,iVBORw==');
  });
});

describe('activation e-mails', () => {
  const profile = toProfile(record({ nome: 'Ana', nascimento: '1990-07-09', celular: 'x', email: 'a@b.c', foto: null }));

  it('a profile whose mail went out is not mailed again', async () => {
    const mail = okMail();
    const invoke = vi.fn(async () => null);
    await sendLocalActivationEmail({ ...profile, emailEnviado: true }, { mail, invoke });
    expect(mail.sent).toHaveLength(0);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('the cloud activation e-mail goes once per account, even when sending failed', async () => {
    const warn = vi.spyOn(logger, 'warn').mockImplementation(() => {});
    const store = createLocalStore();
    const mail = createLocalMail();
    const user = { uid: 'u1', email: 'ana@exemplo.com', displayName: null, photoURL: null };
    await store.setDocument('users/u1', { termsAccepted: true });
    await sendCloudActivationEmail(user, { store, mail });
    await sendCloudActivationEmail(user, { store, mail });
    expect(mail.sent).toHaveLength(1);
    expect(mail.sent[0]).toMatchObject({ user_email: 'ana@exemplo.com', user_nome: 'ana@exemplo.com' });
    expect(await store.getDocument('users/u1')).toMatchObject({ activationEmailSent: true });
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      'Activation email send failed',
      'Activation email already sent — skipping',
    ]);
  });
});
