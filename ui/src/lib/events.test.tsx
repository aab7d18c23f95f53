import { describe, expect, it, vi } from 'vitest';
import { act, render } from '@testing-library/react';
import { dispatchSyncPulled, useSyncPulled } from './events';

function View({ collections, reload }: { collections: string[]; reload: () => void }) {
  useSyncPulled(collections, reload);
  return null;
}

describe('"morva:sync-pulled"', () => {
  it('reloads the views showing the named collection, or every view when none is named', () => {
    const cards = vi.fn();
    const accounts = vi.fn();
    const view = render(
      <>
        <View collections={['cards', 'card_invoices']} reload={cards} />
        <View collections={['accounts']} reload={accounts} />
      </>,
    );
    act(() => dispatchSyncPulled('card_invoices'));
    expect([cards.mock.calls.length, accounts.mock.calls.length]).toEqual([1, 0]);
    act(() => dispatchSyncPulled());
    expect([cards.mock.calls.length, accounts.mock.calls.length]).toEqual([2, 1]);
    act(() => {
      window.dispatchEvent(new CustomEvent('morva:sync-pulled', { detail: {} }));
    });
    expect([cards.mock.calls.length, accounts.mock.calls.length]).toEqual([3, 2]);
    view.unmount();
    act(() => dispatchSyncPulled());
    expect([cards.mock.calls.length, accounts.mock.calls.length]).toEqual([3, 2]);
  });
});
