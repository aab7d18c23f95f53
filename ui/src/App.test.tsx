import { describe, expect, it } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { App } from './App';
import { installServices, selectServices } from './services';
import { readSettings } from './services/settings';
import { createLocalAuth } from './services/local/localAuth';
import { createFakeBridge } from './test/fakeBridge';

function start(auth = createLocalAuth(), splashMs = 0) {
  const bridge = createFakeBridge({
    get_usuario: () => null,
    fix_invoice_due_dates: () => 0,
    get_transactions_count: () => 0,
    'plugin:window|current_monitor': () => ({ workArea: { size: { width: 1000, height: 600 } }, scaleFactor: 1 }),
  });
  installServices({ ...selectServices(readSettings({}), {}, bridge), auth });
  render(<App splashMs={splashMs} />);
  return bridge;
}

const sizes = (bridge: ReturnType<typeof createFakeBridge>) =>
  bridge.calls.filter((c) => c.cmd === 'plugin:window|set_size').map((c) => c.args.value);

describe('root', () => {
  it('the local user is signed in: the main view opens in the application size', async () => {
    const bridge = start();
    expect(await screen.findByRole('heading', { name: 'Ative sua conta' })).toBeTruthy();
    await waitFor(() =>
      expect(sizes(bridge).at(-1)).toEqual({ Logical: { width: 968, height: 568 } }),
    );
    expect(sizes(bridge)[0]).toEqual({ Logical: { width: 960, height: 568 } });
    expect(document.documentElement.getAttribute('data-quendal-theme')).toBe('dark');
  });

  it('the splash holds for its time even when the sign-in state is known', async () => {
    start(createLocalAuth(), 60);
    expect(screen.getByTestId('splash')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: 'Ative sua conta' })).toBeTruthy();
    expect(screen.queryByTestId('splash')).toBeNull();
  });

  it('nobody signed in: the sign-in place with the sign-in size', async () => {
    const bridge = start(createLocalAuth(null));
    await waitFor(() => expect(screen.getByTestId('titlebar-section').textContent).toBe('Autenticação'));
    expect(bridge.count('get_usuario')).toBe(0);
    expect(sizes(bridge).at(-1)).toEqual({ Logical: { width: 960, height: 568 } });
  });
});
