import { useState } from 'react';
import {
  Banknote,
  ChevronDown,
  ChevronRight,
  CreditCard,
  Landmark,
  MoreVertical,
  Pencil,
  PiggyBank,
  Plus,
  RefreshCw,
  Trash2,
  TrendingUp,
  Wallet,
} from 'lucide-react';
import { BankLogo } from '../components/BankLogo';
import { ErrorBox } from '../components/ErrorBox';
import type { Account } from '../lib/accounts';
import { SUBTYPE_LABELS, TYPE_LABELS, accountTotals, isCardType } from '../lib/accounts';
import { errorText } from '../lib/errorText';
import { formatCents, plural } from '../lib/format';
import { AccountDetailsDialog } from './accounts/AccountDetailsDialog';
import { AccountValue } from './accounts/AccountValue';
import { useAccountService } from './accounts/accountService';
import { NewAccountDialog } from './accounts/NewAccountDialog';
import { SubAccountDialog } from './accounts/SubAccountDialog';
import type { ScreenProps } from '../lib/screens';

const TYPE_ICONS: Record<string, typeof Wallet> = {
  checking: Landmark,
  savings: PiggyBank,
  digital: Wallet,
  cash: Banknote,
  investment: TrendingUp,
  credit: CreditCard,
  credit_card: CreditCard,
};

type Dialog = { kind: 'new' } | { kind: 'sub'; parent: Account } | { kind: 'edit'; account: Account } | null;

export function AccountsScreen({ navigate }: ScreenProps) {
  const service = useAccountService();
  const { accounts, loaded } = service;
  const [dialog, setDialog] = useState<Dialog>(null);
  const [open, setOpen] = useState<Set<string>>(new Set());
  const [error, setError] = useState<string | null>(null);

  const roots = accounts.filter((a) => !a.parent_account_id);
  const bankRoots = roots.filter((a) => !isCardType(a));
  const cardRoots = roots.filter(isCardType);
  const totals = accountTotals(accounts);

  const openAccount = (a: Account) => {
    if (isCardType(a) && a.card_id) navigate('cards', { cardId: a.card_id });
    else navigate('transactions', { accountId: a.id });
  };
  const remove = async (a: Account) => {
    setError(null);
    try {
      await service.remove(a.id);
    } catch (e) {
      setError(errorText(e));
    }
  };
  const toggle = (id: string) =>
    setOpen((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const section = (title: string, list: Account[], testId: string) => (
    <section className="account-section" data-testid={testId}>
      <h2>
        {title} <span className="count">{list.length}</span>
      </h2>
      <div className="account-grid">
        {list.map((a) => (
          <AccountCard
            key={a.id}
            account={a}
            expanded={open.has(a.id)}
            onToggle={() => toggle(a.id)}
            onOpen={openAccount}
            onSub={() => setDialog({ kind: 'sub', parent: a })}
            onEdit={(x) => setDialog({ kind: 'edit', account: x })}
            onDelete={remove}
          />
        ))}
      </div>
    </section>
  );

  return (
    <section className="screen accounts-screen" data-screen="accounts">
      <header className="screen-head">
        <div>
          <span className="eyebrow">Gestão</span>
          <h1 className="screen-title">Contas</h1>
          <p className="dim" data-testid="accounts-count">
            {plural(accounts.length, 'conta cadastrada', 'contas cadastradas')}
          </p>
        </div>
        <div className="screen-actions">
          <button type="button" className="ghost-button" onClick={() => void service.reload()}>
            <RefreshCw size={14} /> Atualizar
          </button>
          <button type="button" className="primary-button" onClick={() => setDialog({ kind: 'new' })}>
            <Plus size={14} /> Nova conta
          </button>
        </div>
      </header>
      <ErrorBox text={error} />
      {!loaded ? (
        <div className="tiles">
          {[0, 1, 2, 3].map((i) => (
            <div key={i} className="tile placeholder" />
          ))}
        </div>
      ) : accounts.length === 0 ? (
        <div className="empty-state">
          <h2>Nenhuma conta ainda</h2>
          <p>Adicione sua primeira conta para começar</p>
          <button type="button" className="primary-button" onClick={() => setDialog({ kind: 'new' })}>
            Criar primeira conta
          </button>
        </div>
      ) : (
        <>
          <div className="tiles" data-testid="account-tiles">
            <Tile id="total" label="Saldo total" cents={totals.available} />
            <Tile
              id="patrimony"
              label="Patrimônio"
              cents={totals.patrimony}
              title="Capitalização e Cotas não entram no saldo disponível"
            />
            <Tile id="accounts" label="Saldo em contas" cents={totals.available} />
            <Tile id="cards" label="Fatura cartões" cents={totals.cardInvoices} />
          </div>
          {section('Contas bancárias', bankRoots, 'bank-accounts')}
          {section('Contas cartão', cardRoots, 'card-accounts')}
        </>
      )}
      {dialog?.kind === 'new' && <NewAccountDialog service={service} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'sub' && (
        <SubAccountDialog parent={dialog.parent} service={service} onClose={() => setDialog(null)} />
      )}
      {dialog?.kind === 'edit' && (
        <AccountDetailsDialog
          key={dialog.account.id}
          account={dialog.account}
          service={service}
          onClose={() => setDialog(null)}
        />
      )}
    </section>
  );
}

function Tile({ id, label, cents, title }: { id: string; label: string; cents: number; title?: string }) {
  return (
    <div className="tile" data-tile={id} title={title}>
      <span className="tile-label">{label}</span>
      <strong className="tile-value">{formatCents(cents)}</strong>
    </div>
  );
}

interface AccountCardProps {
  account: Account;
  expanded: boolean;
  onToggle: () => void;
  onOpen: (a: Account) => void;
  onSub: () => void;
  onEdit: (a: Account) => void;
  onDelete: (a: Account) => Promise<void>;
}

function AccountCard({ account, expanded, onToggle, onOpen, onSub, onEdit, onDelete }: AccountCardProps) {
  const Icon = TYPE_ICONS[account.type] ?? Wallet;
  const subs = account.sub_accounts;
  const subTotal = subs.reduce((s, a) => s + a.balance_cents, 0);
  return (
    <article className="account-card" data-account={account.name}>
      <div className="account-card-main" onClick={() => onOpen(account)}>
        <BankLogo slug={account.bank_slug} initial={account.name} size={36} />
        <div className="account-card-name">
          <strong title={account.name}>{account.name}</strong>
          <span className="dim">
            <Icon size={12} /> {TYPE_LABELS[account.type] ?? account.type}
          </span>
        </div>
        <div className="account-card-actions" onClick={(e) => e.stopPropagation()}>
          <button type="button" className="ghost-button small" onClick={onSub}>
            <Plus size={12} /> Subconta
          </button>
          <button type="button" className="icon-button" title="Editar conta" onClick={() => onEdit(account)}>
            <Pencil size={14} />
          </button>
          <button type="button" className="icon-button" title="Excluir conta" onClick={() => void onDelete(account)}>
            <Trash2 size={14} />
          </button>
        </div>
      </div>
      <div className="account-card-value">
        <span className="dim">{isCardType(account) ? 'Fatura atual' : 'Saldo disponível'}</span>
        <AccountValue account={account} />
      </div>
      {subs.length > 0 && (
        <div className="sub-accounts">
          <button
            type="button"
            className="sub-toggle"
            title={expanded ? 'Recolher subcontas' : 'Expandir subcontas'}
            onClick={onToggle}
          >
            {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
            {plural(subs.length, 'subconta', 'subcontas')}
            <span className="amount">{formatCents(subTotal)}</span>
          </button>
          {expanded &&
            subs.map((s) => <SubAccountRow key={s.id} account={s} onOpen={onOpen} onEdit={onEdit} onDelete={onDelete} />)}
        </div>
      )}
    </article>
  );
}

function SubAccountRow({
  account,
  onOpen,
  onEdit,
  onDelete,
}: {
  account: Account;
  onOpen: (a: Account) => void;
  onEdit: (a: Account) => void;
  onDelete: (a: Account) => Promise<void>;
}) {
  const [menu, setMenu] = useState(false);
  return (
    <div className="sub-account-row" data-account={account.name} onClick={() => onOpen(account)}>
      <BankLogo slug={account.bank_slug} initial={account.name} size={24} />
      <span className="sub-name" title={account.name}>
        {account.name}
      </span>
      <span className="dim">{SUBTYPE_LABELS[account.account_subtype] ?? account.account_subtype}</span>
      <span className="sub-value">
        <AccountValue account={account} />
        {account.counts_as_patrimony && <span className="tag">Patrimônio</span>}
      </span>
      <span className="menu-anchor" onClick={(e) => e.stopPropagation()}>
        <button type="button" className="icon-button" aria-label="Ações" onClick={() => setMenu((m) => !m)}>
          <MoreVertical size={14} />
        </button>
        {menu && (
          <span className="menu" role="menu">
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenu(false);
                onEdit(account);
              }}
            >
              <Pencil size={12} /> Editar
            </button>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenu(false);
                void onDelete(account);
              }}
            >
              <Trash2 size={12} /> Excluir
            </button>
          </span>
        )}
      </span>
    </div>
  );
}
