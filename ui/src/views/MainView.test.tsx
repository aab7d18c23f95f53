import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installServices, selectServices } from '../services';
import { readSettings } from '../services/settings';
import { LOCAL_USER } from '../services/local/localAuth';
import { SCREENS } from '../lib/screens';
import { FOCUS_TRANSACTION_SEARCH_EVENT } from '../lib/events';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { MainView } from './MainView';
import { SCREEN_COMPONENTS } from './screenRegistry';
import type { ScreenProps } from '../lib/screens';

const USUARIO = {
  id: 1,
  nome: 'Ana Souza',
  nascimento: '1990-07-09',
  celular: '(11) 98765-4321',
  email: 'ana@exemplo.com',
  foto: null,
  data_cadastro: '2025-01-01T00:00:00Z',
  primeiro_acesso: true,
  email_enviado: true,
};

function start(handlers: Record<string, Handler> = {}) {
  const bridge = createFakeBridge({
    get_usuario: () => USUARIO,
    fix_invoice_due_dates: () => 0,
    get_transactions_count: () => 7,
    ...handlers,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  const view = render(<MainView user={LOCAL_USER} />);
  return { bridge, view };
}

// The dashboard is shown and its effects (the shortcut listener) have run.
async function dashboard() {
  await screen.findByRole('heading', { name: 'Dashboard' });
  await act(async () => {});
}

const section = () => screen.getByTestId('titlebar-section').textContent;
const sidebarEntry = (id: string) =>
  document.querySelector(`.sidebar [data-screen="${id}"]`) as HTMLButtonElement;

describe('main view start-up', () => {
  it('a profile opens the dashboard with the badge; the due dates are fixed once', async () => {
    const { bridge } = start();
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(section()).toBe('Dashboard');
    await waitFor(() => expect(screen.getByTestId('transactions-badge').textContent).toBe('7'));
    expect(bridge.count('fix_invoice_due_dates')).toBe(1);
    expect(bridge.count('get_usuario')).toBe(1);
    // The local user has no e-mail: the card falls back to the profile's.
    expect(screen.getByTitle('Ver conta online').textContent).toContain('ana@exemplo.com');
    expect(screen.getByTitle('Ver conta online').textContent).toContain('A');
  });

  it('no profile shows the activation screen', async () => {
    start({ get_usuario: () => null });
    expect(await screen.findByRole('heading', { name: 'Ative sua conta' })).toBeTruthy();
    expect(section()).toBe('Ativação de Conta');
  });

  it('a failed get_usuario shows the database error, and retry reads again', async () => {
    let fail = true;
    const { bridge } = start({
      get_usuario: () => {
        if (fail) throw 'database is locked';
        return USUARIO;
      },
      fix_invoice_due_dates: () => {
        throw 'also failed';
      },
    });
    expect(await screen.findByText('FALHA NO BANCO DE DADOS')).toBeTruthy();
    expect(
      screen.getByText(
        'Este aplicativo requer armazenamento local para funcionar. Não foi possível acessar o banco de dados.',
      ),
    ).toBeTruthy();
    expect(screen.getByText('database is locked')).toBeTruthy();
    expect(section()).toBe('Erro');
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'TENTAR NOVAMENTE' }));
    expect(await screen.findByRole('heading', { name: 'Dashboard' })).toBeTruthy();
    expect(bridge.count('get_usuario')).toBe(2);
    expect(bridge.count('fix_invoice_due_dates')).toBe(1);
  });

  it('a zero count still shows the badge; a failed count removes it', async () => {
    let count: number | null = 0;
    start({
      get_transactions_count: () => {
        if (count === null) throw 'falhou';
        return count;
      },
    });
    await waitFor(() => expect(screen.getByTestId('transactions-badge').textContent).toBe('0'));
    count = null;
    fireEvent.click(sidebarEntry('accounts'));
    await waitFor(() => expect(screen.queryByTestId('transactions-badge')).toBeNull());
  });
});

describe('navigation', () => {
  it('the sidebar reaches every screen but the import, in order, re-reading the badge', async () => {
    const { bridge } = start();
    await dashboard();
    const listed = [...document.querySelectorAll('.sidebar [data-screen]')].map((e) =>
      e.getAttribute('data-screen'),
    );
    expect(listed).toEqual(SCREENS.filter((s) => s.id !== 'ofxImport').map((s) => s.id));
    const groups = [...document.querySelectorAll('.sidebar-group')].map((g) => g.textContent);
    expect(groups).toEqual(['Principal', 'Organizacao']);

    const before = bridge.count('get_transactions_count');
    for (const s of SCREENS.filter((x) => x.sidebar)) {
      fireEvent.click(sidebarEntry(s.id));
      expect(section()).toBe(s.title);
      // Each screen names itself.
      expect(document.querySelector(`.content [data-screen="${s.id}"]`)).not.toBeNull();
      expect(sidebarEntry(s.id).getAttribute('aria-current')).toBe('page');
      expect(sidebarEntry(s.id).textContent).toContain(s.sidebar!);
    }
    expect(bridge.count('get_transactions_count') - before).toBe(9);
  });

  it('Ctrl+B collapses and expands, writing the state', async () => {
    start();
    await dashboard();
    fireEvent.keyDown(window, { key: 'b', ctrlKey: true });
    expect(document.querySelector('.sidebar')!.classList.contains('collapsed')).toBe(true);
    expect(window.localStorage.getItem('morva.sidebarCollapsed')).toBe('true');
    expect(screen.getByTitle('Expandir')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Expandir'));
    expect(window.localStorage.getItem('morva.sidebarCollapsed')).toBe('false');
    expect(screen.getByTitle('Recolher')).toBeTruthy();
  });

  it.each([
    ['true', true],
    ['TRUE', false],
    ['1', false],
    [null, false],
  ])('a stored %s starts collapsed: %s', async (stored, collapsed) => {
    if (stored !== null) window.localStorage.setItem('morva.sidebarCollapsed', stored);
    start();
    await dashboard();
    expect(document.querySelector('.sidebar')!.classList.contains('collapsed')).toBe(collapsed);
  });

  it('Ctrl+K opens the transactions screen, then asks it to focus its search', async () => {
    start();
    await dashboard();
    const focus = vi.fn();
    window.addEventListener(FOCUS_TRANSACTION_SEARCH_EVENT, focus);
    fireEvent.keyDown(window, { key: 'K', ctrlKey: true });
    expect(section()).toBe('Transações');
    expect(focus).not.toHaveBeenCalled(); // the next turn of the event loop
    await waitFor(() => expect(focus).toHaveBeenCalledTimes(1));
    window.removeEventListener(FOCUS_TRANSACTION_SEARCH_EVENT, focus);
  });

  it('Ctrl+N opens the transactions screen and its new-transaction form', async () => {
    start();
    await dashboard();
    const opened = vi.fn();
    window.addEventListener('quendal:new-transaction', opened);
    fireEvent.keyDown(window, { key: 'n', metaKey: true });
    expect(section()).toBe('Transações');
    await waitFor(() => expect(opened).toHaveBeenCalledTimes(1));
    window.removeEventListener('quendal:new-transaction', opened);
  });

  it.each([
    [{ key: 'k', ctrlKey: true, altKey: true }],
    [{ key: 'k' }],
    [{ key: 'j', ctrlKey: true }],
  ])('%j does nothing', async (press) => {
    start();
    await dashboard();
    const ev = new KeyboardEvent('keydown', { ...press, cancelable: true });
    act(() => {
      window.dispatchEvent(ev);
    });
    expect(ev.defaultPrevented).toBe(false);
    expect(section()).toBe('Dashboard');
  });

  it('a matching shortcut has its default action suppressed', async () => {
    start();
    await dashboard();
    const ev = new KeyboardEvent('keydown', { key: 'b', ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(ev);
    });
    expect(ev.defaultPrevented).toBe(true);
  });

  it('the accent comes from storage, lime when unknown', async () => {
    window.localStorage.setItem('morva.accent', 'violet');
    start();
    await dashboard();
    expect(document.documentElement.style.getPropertyValue('--accent')).toBe('#b08cff');
    expect(document.documentElement.style.getPropertyValue('--accent-glow')).toBe('rgba(176,140,255,0.5)');
  });

  it('the title bar buttons reach the window; close falls back when destroy fails', async () => {
    const { bridge } = start({
      'plugin:window|destroy': () => {
        throw 'falhou';
      },
    });
    await dashboard();
    fireEvent.click(screen.getByTitle('Minimizar'));
    fireEvent.click(screen.getByTitle('Maximizar/Restaurar'));
    fireEvent.click(screen.getByTitle('Fechar'));
    fireEvent.mouseDown(screen.getByText('Workspace'), { button: 0 });
    fireEvent.mouseDown(screen.getByTitle('Minimizar'), { button: 0 });
    await waitFor(() => expect(bridge.count('plugin:window|close')).toBe(1));
    for (const op of ['minimize', 'toggle_maximize', 'destroy', 'start_dragging']) {
      expect(bridge.count(`plugin:window|${op}`)).toBe(1);
    }
  });

  it('screens get their parameters, navigation and the badge refresh', async () => {
    const seen: { screen: string; params: unknown }[] = [];
    let props: ScreenProps | null = null;
    // Records each screen mount's parameters (re-renders of one mount add nothing).
    const probe = (screen: string) => (p: ScreenProps) => {
      const first = props?.params !== p.params;
      props = p;
      if (first) seen.push({ screen, params: p.params });
      return <h1>{screen}</h1>;
    };
    const { transactions, cards } = SCREEN_COMPONENTS;
    SCREEN_COMPONENTS.transactions = probe('transactions');
    SCREEN_COMPONENTS.cards = probe('cards');
    try {
      const { bridge } = start();
      await dashboard();
      fireEvent.click(sidebarEntry('cards'));
      act(() => props!.navigate('transactions', { cardId: 'c1', accountId: 'a1' }));
      act(() => props!.navigate('cards', { cardId: 'c9' }));
      act(() => props!.navigate('cards'));
      act(() => props!.navigate('ofxImport', { filePath: '/x.ofx' }));
      expect(section()).toBe('Importar OFX');
      expect(seen.map((x) => [x.screen, x.params])).toEqual([
        ['cards', {}],
        ['transactions', { accountId: 'a1' }],
        ['cards', { cardId: 'c9' }],
        ['cards', {}],
      ]);
      const before = bridge.count('get_transactions_count');
      act(() => props!.onTransactionsChanged());
      expect(bridge.count('get_transactions_count')).toBe(before + 1);
    } finally {
      SCREEN_COMPONENTS.transactions = transactions;
      SCREEN_COMPONENTS.cards = cards;
    }
  });
});
