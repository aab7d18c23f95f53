import type { ComponentType } from 'react';
import type { NavParams, Navigate, ScreenId } from '../lib/screens';
import { AccountsScreen } from './AccountsScreen';
import { TransactionsScreen } from './TransactionsScreen';

export interface ScreenProps {
  params: NavParams;
  navigate: Navigate;
  // Re-reads the sidebar's transactions badge after a change.
  onTransactionsChanged: () => void;
}

// Each screen registers its component here as it is built; the others show
// their title.
export const SCREEN_COMPONENTS: Partial<Record<ScreenId, ComponentType<ScreenProps>>> = {
  accounts: AccountsScreen,
  transactions: TransactionsScreen,
};
