import type { ComponentType } from 'react';
import type { ScreenId, ScreenProps } from '../lib/screens';
import { AccountsScreen } from './AccountsScreen';
import { InvestmentsScreen } from './InvestmentsScreen';
import { LoansScreen } from './LoansScreen';
import { TransactionsScreen } from './TransactionsScreen';

// Each screen registers its component here as it is built; the others show
// their title.
export const SCREEN_COMPONENTS: Partial<Record<ScreenId, ComponentType<ScreenProps>>> = {
  accounts: AccountsScreen,
  transactions: TransactionsScreen,
  loans: LoansScreen,
  investments: InvestmentsScreen,
};
