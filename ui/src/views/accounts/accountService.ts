import { useCallback, useEffect, useRef, useState } from 'react';
import type { Account } from '../../lib/accounts';
import { normaliseAccounts } from '../../lib/accounts';
import { useSyncPulled } from '../../lib/events';
import { invoke } from '../../services';
import type { CommandArgs } from '../../services';
import type { CreateAccountInput, Account as StoredAccount, UpdateAccountInput } from '../../services/contract';
import { cloudCopy } from '../../services/cloudCopy';

export const ACCOUNT_COLLECTIONS = ['accounts', 'cards', 'card_invoices', 'card_transactions', 'transactions'];

export type SubAccountArgs = CommandArgs<'create_sub_account'>;

export interface AccountService {
  accounts: Account[];
  loaded: boolean;
  reload: () => Promise<void>;
  create: (input: CreateAccountInput) => Promise<StoredAccount>;
  createSub: (args: SubAccountArgs) => Promise<StoredAccount>;
  update: (input: UpdateAccountInput) => Promise<StoredAccount>;
  remove: (id: string) => Promise<void>;
}

// The account list with its writers: each change reloads the list and hands
// the account to the cloud copy. A failed load keeps the previous list.
export function useAccountService(): AccountService {
  const [accounts, setAccounts] = useState<Account[]>([]);
  const [loaded, setLoaded] = useState(false);
  const seq = useRef(0);

  const reload = useCallback(async () => {
    const mine = ++seq.current;
    try {
      const raw = await invoke('get_accounts');
      if (mine === seq.current) setAccounts(normaliseAccounts(Array.isArray(raw) ? raw : []));
    } catch {
      // keep what is shown
    } finally {
      if (mine === seq.current) setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);
  useSyncPulled(ACCOUNT_COLLECTIONS, () => void reload());

  const after = useCallback(
    async (account: StoredAccount) => {
      cloudCopy().upload('accounts', account.id, account);
      await reload();
      return account;
    },
    [reload],
  );

  return {
    accounts,
    loaded,
    reload,
    create: async (input) => after(await invoke('create_account', { input })),
    createSub: async (args) => after(await invoke('create_sub_account', { ...args })),
    update: async (input) => after(await invoke('update_account', { input })),
    remove: async (id) => {
      await invoke('delete_account', { id });
      cloudCopy().remove('accounts', id);
      await reload();
    },
  };
}
