import type { ComponentType } from 'react';
import type { ScreenId, ScreenProps } from '../lib/screens';
import { AccountsScreen } from './AccountsScreen';
import { BudgetsScreen } from './BudgetsScreen';
import { CardsScreen } from './CardsScreen';
import { CategoriesScreen } from './CategoriesScreen';
import { DashboardScreen } from './DashboardScreen';
import { ReportsScreen } from './ReportsScreen';
import { InvestmentsScreen } from './InvestmentsScreen';
import { LoansScreen } from './LoansScreen';
import { TransactionsScreen } from './TransactionsScreen';
import { BankImportScreen } from './imports/BankImportScreen';

// Every screen's component, by id.
export const SCREEN_COMPONENTS: Record<ScreenId, ComponentType<ScreenProps>> = {
  dashboard: DashboardScreen,
  accounts: AccountsScreen,
  cards: CardsScreen,
  transactions: TransactionsScreen,
  budgets: BudgetsScreen,
  category: CategoriesScreen,
  reports: ReportsScreen,
  loans: LoansScreen,
  investments: InvestmentsScreen,
  ofxImport: BankImportScreen,
};
