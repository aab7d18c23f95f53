export type ScreenId =
  | 'dashboard'
  | 'accounts'
  | 'transactions'
  | 'cards'
  | 'loans'
  | 'investments'
  | 'budgets'
  | 'category'
  | 'reports'
  | 'ofxImport';

export interface ScreenInfo {
  id: ScreenId;
  title: string;
  sidebar: string | null;
  group: 'Principal' | 'Organizacao' | 'footer' | null;
}

export const SCREENS: readonly ScreenInfo[] = [
  { id: 'dashboard', title: 'Dashboard', sidebar: 'Dashboard', group: 'Principal' },
  { id: 'accounts', title: 'Contas', sidebar: 'Conta', group: 'Principal' },
  { id: 'transactions', title: 'Transações', sidebar: 'Transacoes', group: 'Principal' },
  { id: 'cards', title: 'Cartões', sidebar: 'Cartoes', group: 'Principal' },
  { id: 'loans', title: 'Emprestimos/Crediario', sidebar: 'Emprestimos', group: 'Principal' },
  { id: 'investments', title: 'Investimentos', sidebar: 'Investimentos', group: 'Principal' },
  { id: 'budgets', title: 'Orçamentos', sidebar: 'Orcamentos', group: 'Principal' },
  { id: 'category', title: 'Categorias', sidebar: 'Categorias', group: 'Organizacao' },
  { id: 'reports', title: 'Relatorios', sidebar: 'Relatorios', group: 'footer' },
  { id: 'ofxImport', title: 'Importar OFX', sidebar: null, group: null },
];

export const INITIAL_SCREEN: ScreenId = 'dashboard';

export function screenInfo(id: ScreenId): ScreenInfo {
  return SCREENS.find((s) => s.id === id) ?? SCREENS[0];
}

export interface NavParams {
  filePath?: string;
  accountId?: string;
  cardId?: string;
}

export interface NavState {
  screen: ScreenId;
  params: NavParams;
}

export type Navigate = (screen: ScreenId, params?: Record<string, unknown>) => void;

// What the main view hands every screen.
export interface ScreenProps {
  params: NavParams;
  navigate: Navigate;
  // Re-reads the sidebar's transactions badge after a change.
  onTransactionsChanged: () => void;
}

const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

// Only three parameters survive a switch, each for its own screen; anything
// else is dropped, and a switch without parameters clears them.
export function navigationState(screen: ScreenId, params?: Record<string, unknown>): NavState {
  const kept: NavParams = {};
  if (params) {
    if (screen === 'ofxImport') {
      const filePath = str(params.filePath);
      if (filePath !== undefined) {
        kept.filePath = filePath;
        const accountId = str(params.accountId);
        if (accountId !== undefined) kept.accountId = accountId;
      }
    } else if (screen === 'transactions') {
      const accountId = str(params.accountId);
      if (accountId !== undefined) kept.accountId = accountId;
    } else if (screen === 'cards') {
      const cardId = str(params.cardId);
      if (cardId !== undefined) kept.cardId = cardId;
    }
  }
  return { screen, params: kept };
}
