import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installServices, selectServices } from '../services';
import { readSettings } from '../services/settings';
import { createLocalAuth } from '../services/local/localAuth';
import { createLocalStore } from '../services/local/localStore';
import type { AuthUser, CloudStore } from '../services/types';
import { createFakeBridge } from '../test/fakeBridge';
import { ProfilePanel } from './ProfilePanel';

const ANA: AuthUser = { uid: 'u-ana', email: 'ana@exemplo.com.br', displayName: 'Ana Lima', photoURL: null, providerId: 'google.com' };

function open(opts: { store?: CloudStore; failLocalWipe?: boolean } = {}) {
  const bridge = createFakeBridge({
    delete_local_account_data: () => {
      if (opts.failLocalWipe) throw 'database is locked';
      return null;
    },
  });
  const store = opts.store ?? createLocalStore();
  const auth = createLocalAuth(ANA);
  const authorize = vi.fn(async () => ({ idToken: 'i', accessToken: 'a' }));
  installServices({
    ...selectServices(readSettings({}), {}, bridge),
    auth,
    store,
    identity: { kind: 'local', authorize },
  });
  const onClose = vi.fn();
  render(<ProfilePanel user={ANA} onClose={onClose} />);
  return { bridge, store, auth, authorize, onClose };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const stored = () => JSON.parse(window.localStorage.getItem('quendal.userProfile.u-ana') ?? 'null');

afterEach(() => vi.useRealTimers());

describe('profile panel', () => {
  it('saves the edited profile locally and in the cloud document', async () => {
    const { store } = open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: /Ana Lima/ }));
    fireEvent.change(screen.getByLabelText('Nome de exibicao'), { target: { value: 'Ana Paula' } });
    fireEvent.change(screen.getByDisplayValue('@analima'), { target: { value: 'anapaula' } });
    fireEvent.change(screen.getByDisplayValue('Explorando financas com clareza.'), { target: { value: 'b'.repeat(200) } });
    expect(screen.getByRole('navigation', { name: 'Secoes do perfil' }).querySelector('.tab-dot')).toBeTruthy();
    fireEvent.click(button('Salvar'));
    expect(await screen.findByText('Perfil salvo.')).toBeTruthy();
    expect(stored()).toMatchObject({ displayName: 'Ana Paula', username: '@anapaula' });
    expect(stored().bio).toHaveLength(160);
    expect(stored().activityLog[0]).toMatchObject({ type: 'profile', title: 'Perfil atualizado' });
    expect(await store.getDocument('users/u-ana')).toMatchObject({
      displayName: 'Ana Paula',
      profile: { username: '@anapaula', status: 'online', theme: 'dark', twoFactorEnabled: false },
    });
  });

  it('a field clicked into keeps the focus; the name takes it only from its own button', async () => {
    open();
    await screen.findByTestId('profile-panel');
    for (const value of ['@analima', 'Explorando financas com clareza.']) {
      const field = screen.getByDisplayValue(value) as HTMLElement;
      act(() => field.focus());
      expect(document.activeElement).toBe(field);
    }
    cleanup();
    open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: /Ana Lima/ }));
    expect(document.activeElement).toBe(screen.getByLabelText('Nome de exibicao'));
  });

  it('previews a theme, undoes it on close, keeps it once saved', async () => {
    const { onClose } = open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: 'Preferencias' }));
    fireEvent.click(button('Light'));
    expect(document.documentElement.getAttribute('data-quendal-theme')).toBe('light');
    fireEvent.click(screen.getByRole('button', { name: 'Fechar' }));
    expect(document.documentElement.getAttribute('data-quendal-theme')).toBe('dark');
    expect(onClose).toHaveBeenCalled();
  });

  it('a cloud save failure keeps the local save and says so', async () => {
    const store = createLocalStore();
    await store.setDocument('users/u-ana', { profile: { bio: 'Nuvem' } });
    store.setDocument = async () => {
      throw 'offline';
    };
    open({ store });
    await screen.findByDisplayValue('Nuvem');
    fireEvent.click(screen.getByRole('button', { name: 'Preferencias' }));
    fireEvent.click(button('Light'));
    fireEvent.click(button('Salvar'));
    expect(await screen.findByText('Perfil salvo localmente, mas nao foi possivel sincronizar com a nuvem.')).toBeTruthy();
    expect(window.localStorage.getItem('quendal.theme')).toBe('light');
  });

  it('security: the password strength gates "Atualizar"; two-factor is shown as not available', async () => {
    open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: 'Seguranca' }));
    const field = screen.getByPlaceholderText('Nova senha');
    fireEvent.change(field, { target: { value: 'abcdefgh1' } });
    expect(button('Atualizar').disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'abcdEfgh1' } });
    expect(button('Atualizar').disabled).toBe(false);
    expect((screen.getByRole('switch', { name: 'Autenticacao em dois fatores' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/Indisponivel nesta versao/)).toBeTruthy();

    fireEvent.click(button('Revogar'));
    const confirm = button('Confirmar');
    expect(confirm.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Digite o e-mail'), { target: { value: ' ANA@Exemplo.com.br ' } });
    fireEvent.click(button('Confirmar'));
    expect(await screen.findByText('Sessao revogada localmente.')).toBeTruthy();
    expect(screen.queryByText('Sessao de teste')).toBeNull();
    expect(window.localStorage.getItem('quendal.userProfile.u-ana.revokedSessions')).toBe('["local-browser"]');
  });

  it('"Excluir minha conta" re-authenticates with Google, then wipes the cloud copy, the local data and the storage', async () => {
    const store = createLocalStore();
    for (let i = 0; i < 3; i++) await store.setDocument(`users/u-ana/transactions/t${i}`, { amount_cents: i });
    await store.setDocument('users/u-ana/accounts/a1', { name: 'Nubank' });
    const { bridge, auth, authorize } = open({ store });
    await screen.findByTestId('profile-panel');
    window.localStorage.setItem('morva.device', 'd1');
    fireEvent.click(button('Excluir minha conta'));
    expect(screen.queryByPlaceholderText('Sua senha')).toBeNull();
    expect(screen.getByText('Você será redirecionado para confirmar com o Google antes da exclusão.')).toBeTruthy();
    fireEvent.click(button('Excluir permanentemente'));
    await waitFor(() => expect(auth.currentUser()).toBeNull());
    expect(authorize).toHaveBeenCalledTimes(1);
    expect(bridge.count('delete_local_account_data')).toBe(1);
    expect(await store.getCollection('users/u-ana/transactions')).toEqual([]);
    expect(await store.getDocument('users/u-ana')).toBeNull();
    expect(window.localStorage.getItem('morva.device')).toBeNull();
  });

  it('"Excluir conta" removes the sign-in and the local profile after the e-mail confirmation, nothing else', async () => {
    const store = createLocalStore();
    await store.setDocument('users/u-ana/accounts/a1', { name: 'Nubank' });
    const { auth, bridge, onClose } = open({ store });
    await screen.findByTestId('profile-panel');
    window.localStorage.setItem('quendal.userProfile.u-ana', '{}');
    fireEvent.click(button('Excluir conta'));
    expect(screen.getByText('Digite seu e-mail para confirmar a exclusao permanente da conta.')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Digite o e-mail'), { target: { value: 'ana@exemplo.com.br' } });
    fireEvent.click(button('Confirmar'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(auth.currentUser()).toBeNull();
    expect(window.localStorage.getItem('quendal.userProfile.u-ana')).toBeNull();
    expect(await store.getCollection('users/u-ana/accounts')).toHaveLength(1);
    expect(bridge.count('delete_local_account_data')).toBe(0);
  });

  it('a failed step stops the deletion and shows its text; the account stays', async () => {
    const { auth } = open({ failLocalWipe: true });
    await screen.findByTestId('profile-panel');
    fireEvent.click(button('Excluir minha conta'));
    fireEvent.click(button('Excluir permanentemente'));
    expect(await screen.findByText('database is locked')).toBeTruthy();
    expect(button('Excluir permanentemente').disabled).toBe(false);
    expect(auth.currentUser()?.uid).toBe('u-ana');
  });
});

describe('synchronisation page', () => {
  it('the switch calls the cloud copy and shows its notice; without the engine it stays disabled', async () => {
    const { installCloudCopy, createRecordingCloudCopy } = await import('../services/cloudCopy');
    installCloudCopy(createRecordingCloudCopy());
    open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: 'Sincronizacao' }));
    expect((screen.getByRole('switch', { name: 'Sincronizar dados entre dispositivos' }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();

    // An engine stand-in whose switch follows the change.
    let state = { cloud: true, syncEnabled: false, syncStatus: 'idle' as const, lastSyncedAt: null, saving: false };
    const listeners = new Set<(s: typeof state) => void>();
    const setSyncEnabled = vi.fn(async (on: boolean) => {
      state = { ...state, syncEnabled: on };
      listeners.forEach((l) => l(state));
      return on ? 'Sincronizado: 1 contas, 2 transacoes.' : 'Sincronizacao desativada.';
    });
    installCloudCopy({
      ...createRecordingCloudCopy(),
      syncEnabled: () => state.syncEnabled,
      setSyncEnabled,
      syncState: () => state,
      subscribeSync: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    });
    open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: 'Sincronizacao' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Sincronizar dados entre dispositivos' }));
    expect(await screen.findByText('Sincronizado: 1 contas, 2 transacoes.')).toBeTruthy();
    expect(setSyncEnabled).toHaveBeenCalledWith(true);
    expect(screen.getByText('Última sincronização: Nunca sincronizado')).toBeTruthy();
    installCloudCopy(createRecordingCloudCopy());
  });

  it('without a cloud copy it says the data stays here and the switch says what is missing', async () => {
    const { installCloudCopy, createRecordingCloudCopy } = await import('../services/cloudCopy');
    const setSyncEnabled = vi.fn(async () => 'Sincronizado: 1 contas, 2 transacoes.');
    const state = { cloud: false, syncEnabled: false, syncStatus: 'idle' as const, lastSyncedAt: '2026-03-10T15:00:00.000Z', saving: false };
    installCloudCopy({ ...createRecordingCloudCopy(), setSyncEnabled, syncState: () => state, subscribeSync: () => () => undefined });
    open();
    await screen.findByTestId('profile-panel');
    fireEvent.click(screen.getByRole('button', { name: 'Sincronizacao' }));
    const toggle = screen.getByRole('switch', { name: 'Sincronizar dados entre dispositivos' }) as HTMLButtonElement;
    expect(toggle.disabled).toBe(true);
    expect(document.getElementById(toggle.getAttribute('aria-describedby') ?? '')?.textContent).toMatch(
      /não tem as configurações da nuvem/,
    );
    fireEvent.click(toggle);
    expect(setSyncEnabled).not.toHaveBeenCalled();
    const page = screen.getByTestId('profile-panel').textContent ?? '';
    expect(page).toContain('Seus dados ficam somente neste computador.');
    expect(page).not.toMatch(/Sincronizado|Última sincronização|Backup na nuvem|Dados sincronizados/);
    installCloudCopy(createRecordingCloudCopy());
  });
});
