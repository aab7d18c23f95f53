import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  ArrowDownUp,
  ArrowLeftRight,
  Download,
  Plus,
  Repeat,
  Search,
  TrendingDown,
  TrendingUp,
} from 'lucide-react';
import { BankLogo } from '../components/BankLogo';
import { ErrorBox } from '../components/ErrorBox';
import { downloadCsv } from '../lib/csvExport';
import { errorText } from '../lib/errorText';
import { FOCUS_TRANSACTION_SEARCH_EVENT, NEW_TRANSACTION_EVENT, useSyncPulled } from '../lib/events';
import { formatAmount, formatDayMonth, formatReais, localToday, parseLocalDate, utcToday } from '../lib/format';
import type { LedgerAccount, StatusChip, SortDirection, TxPage, TxRow } from '../lib/ledger';
import {
  groupByDay,
  initialAccountId,
  isCardPaymentLike,
  isCredit,
  situation,
  totals,
  visibleRows,
} from '../lib/ledger';
import type { PeriodMode } from '../lib/periods';
import { periodRange, shiftNav } from '../lib/periods';
import { invoke, services } from '../services';
import { cloudCopy } from '../services/cloudCopy';
import type { ScreenProps } from './screenRegistry';
import { linkedRows } from './transactions/cloudRows';
import { InvoiceLinkDialog } from './transactions/InvoiceLinkDialog';
import { AccountPicker, LastImportBlock, PeriodSelector, SituationTable } from './transactions/SidePanel';
import type { Category, NewFormMemory } from './transactions/TransactionForms';
import { EMPTY_MEMORY, EditTransactionForm, NewTransactionForm } from './transactions/TransactionForms';

const PAGE_SIZE = 100000;
const STATEMENT_EXTENSIONS = ['ofx', 'qfx', 'xlsx', 'xls', 'pdf'];

interface Filter {
  accountId: string | null;
  period: string;
  dateFrom: string | null;
  dateTo: string | null;
  search: string;
  page: number;
}

type Dialog = { kind: 'new' } | { kind: 'edit'; row: TxRow } | { kind: 'link'; row: TxRow } | null;

const STATUS_CHIPS: [StatusChip, string][] = [
  ['all', 'Todas'],
  ['pending', 'Pendentes'],
  ['scheduled', 'Agendados'],
  ['confirmed', 'Confirmados'],
];
const STATUS_TEXT: Record<string, string> = { confirmed: 'Confirmado', pending: 'Pendente', scheduled: 'Agendado' };

function dayHeader(date: string): string {
  const d = parseLocalDate(date);
  if (!d) return date;
  const weekday = d.toLocaleDateString('pt-BR', { weekday: 'long' });
  const month = d.toLocaleDateString('pt-BR', { month: 'long' });
  return `${weekday.charAt(0).toUpperCase()}${weekday.slice(1)} · ${String(d.getDate()).padStart(2, '0')} de ${month}`;
}

export function TransactionsScreen({ params, navigate, onTransactionsChanged }: ScreenProps) {
  const [accounts, setAccounts] = useState<LedgerAccount[]>([]);
  const [accountsReady, setAccountsReady] = useState(false);
  const [categories, setCategories] = useState<Category[]>([]);
  const [mode, setMode] = useState<PeriodMode>('month');
  const [nav, setNav] = useState<Date>(() => parseLocalDate(localToday()) ?? new Date());
  const range = periodRange(mode, nav);
  const [filter, setFilter] = useState<Filter>(() => ({
    accountId: null,
    period: range.period,
    dateFrom: range.dateFrom,
    dateTo: range.dateTo,
    search: '',
    page: 1,
  }));
  const [rows, setRows] = useState<TxRow[]>([]);
  const [page, setPage] = useState<TxPage | null>(null);
  // Loading from the start: the list waits for the accounts first.
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [direction, setDirection] = useState<SortDirection>('desc');
  const [status, setStatus] = useState<StatusChip>('all');
  const [fixedOnly, setFixedOnly] = useState(false);
  const [selection, setSelection] = useState<string[]>([]);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const memory = useRef<NewFormMemory>(EMPTY_MEMORY);
  const searchRef = useRef<HTMLInputElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const seq = useRef(0);
  const firstAccounts = useRef(true);
  const initialAccount = params.accountId;

  const loadAccounts = useCallback(async () => {
    let list: LedgerAccount[] = [];
    try {
      const raw = await invoke<LedgerAccount[]>('get_accounts_with_timeline');
      list = Array.isArray(raw) ? raw : [];
    } catch {
      list = [];
    }
    setAccounts(list);
    if (firstAccounts.current) {
      firstAccounts.current = false;
      const id = initialAccountId(list, initialAccount);
      setFilter((f) => ({ ...f, accountId: id, page: 1 }));
    }
    setAccountsReady(true);
  }, [initialAccount]);

  useEffect(() => {
    invoke<Category[]>('get_categories_list', { product: 'transactions' }).then(
      (c) => setCategories(Array.isArray(c) ? c : []),
      () => setCategories([]),
    );
    void loadAccounts();
  }, [loadAccounts]);

  // Page 1 replaces the rows, later pages append; only the newest answer counts.
  const load = useCallback(async (f: Filter) => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const answer = await invoke<TxPage>('get_transactions_filtered', {
        accountId: f.accountId,
        categoryId: null,
        period: f.period,
        dateFrom: f.dateFrom,
        dateTo: f.dateTo,
        search: f.search === '' ? null : f.search,
        page: f.page,
        pageSize: PAGE_SIZE,
      });
      if (mine !== seq.current) return;
      setLoadError(null);
      setPage(answer);
      setRows((old) => (f.page === 1 ? answer.items : [...old, ...answer.items]));
    } catch (e) {
      if (mine === seq.current) setLoadError(errorText(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (accountsReady) void load(filter);
  }, [accountsReady, filter, load]);

  const changeFilter = (p: Partial<Filter>) => {
    setRows([]);
    setLoading(true);
    setFilter((f) => ({ ...f, ...p, page: 1 }));
  };

  const refresh = useCallback(() => {
    void loadAccounts();
    setFilter((f) => ({ ...f, page: 1 }));
  }, [loadAccounts]);

  useSyncPulled(['transactions', 'accounts', 'categories'], refresh);

  useEffect(() => {
    const onNew = () => setDialog({ kind: 'new' });
    const onFocus = () => {
      searchRef.current?.focus();
      searchRef.current?.select();
    };
    window.addEventListener(NEW_TRANSACTION_EVENT, onNew);
    window.addEventListener(FOCUS_TRANSACTION_SEARCH_EVENT, onFocus);
    return () => {
      window.removeEventListener(NEW_TRANSACTION_EVENT, onNew);
      window.removeEventListener(FOCUS_TRANSACTION_SEARCH_EVENT, onFocus);
    };
  }, []);

  // The next page when the sentinel comes into view.
  const more = page !== null && filter.page < page.total_pages && !loading;
  useEffect(() => {
    const el = sentinel.current;
    if (!el || !more || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.intersectionRatio >= 0.1)) setFilter((f) => ({ ...f, page: f.page + 1 }));
      },
      { threshold: 0.1 },
    );
    io.observe(el);
    return () => io.disconnect();
  }, [more]);

  const setPeriod = (m: PeriodMode, d: Date) => {
    setMode(m);
    setNav(d);
    const r = periodRange(m, d);
    changeFilter({ period: r.period, dateFrom: r.dateFrom, dateTo: r.dateTo });
  };

  const allAccounts = !filter.accountId;
  const view = useMemo(
    () => visibleRows(rows, { allAccounts, fixedOnly, status, direction }),
    [rows, allAccounts, fixedOnly, status, direction],
  );
  const groups = groupByDay(view.rows, allAccounts, direction);
  const sums = totals(view.rows, allAccounts);
  const today = utcToday();
  const sit = situation(rows, page?.opening_balance ?? 0, allAccounts, today);
  const selected = accounts.find((a) => a.id === filter.accountId) ?? null;
  const currentBalance = selected ? selected.balance : accounts.reduce((s, a) => s + (a.balance || 0), 0);
  const allSelected = view.rows.length > 0 && view.rows.every((r) => selection.includes(r.id));
  const formAccounts = accounts.filter((a) => a.account_type !== 'credit_card' && a.account_type !== 'credit');

  const setSel = (next: string[]) => {
    setSelection(next);
    setConfirmDelete(false);
  };
  const toggleRow = (id: string) => setSel(selection.includes(id) ? selection.filter((x) => x !== id) : [...selection, id]);

  const afterChange = () => {
    setDialog(null);
    refresh();
    onTransactionsChanged();
  };

  const bulkDelete = async () => {
    setDeleting(true);
    try {
      for (const id of selection) {
        const linked = await linkedRows(id);
        await invoke('delete_transaction', { id });
        cloudCopy().remove('transactions', id);
        for (const r of linked) if (r.id !== id) cloudCopy().remove('transactions', r.id);
      }
      setSel([]);
      refresh();
      onTransactionsChanged();
    } catch {
      // the selection stays; the rows deleted so far are gone
      refresh();
    } finally {
      setDeleting(false);
      setConfirmDelete(false);
    }
  };

  const importStatement = async () => {
    const path = await services()
      .bridge.openFile([{ name: 'Extratos', extensions: STATEMENT_EXTENSIONS }])
      .catch(() => null);
    if (path) navigate('ofxImport', { filePath: path, accountId: filter.accountId ?? undefined });
  };

  return (
    <section className="screen transactions-screen" data-screen="transactions">
      <h1 className="screen-title">Transações</h1>
      <div className="tx-layout">
        <div className="tx-main">
          <div className="chip-bar">
            <button
              type="button"
              className={fixedOnly ? 'chip active' : 'chip'}
              data-chip="fixed"
              onClick={() => setFixedOnly((f) => !f)}
            >
              <Repeat size={12} /> Fixas <span className="count">{view.fixedCount}</span>
            </button>
            {STATUS_CHIPS.map(([s, label]) => (
              <button
                key={s}
                type="button"
                data-chip={s}
                className={status === s ? 'chip active' : 'chip'}
                onClick={() => setStatus(s)}
              >
                {label} <span className="count">{view.counts[s]}</span>
              </button>
            ))}
            <button
              type="button"
              className="chip"
              title={allSelected ? 'Desmarcar todas' : 'Selecionar todas'}
              onClick={() => setSel(allSelected ? [] : view.rows.map((r) => r.id))}
            >
              {allSelected ? 'Todas' : 'Selecionar'}
            </button>
            <button
              type="button"
              className="chip"
              title={direction === 'desc' ? 'Mais novo para mais antigo' : 'Mais antigo para mais novo'}
              onClick={() => setDirection((d) => (d === 'desc' ? 'asc' : 'desc'))}
            >
              <ArrowDownUp size={12} /> Data
            </button>
            <label className="search-box">
              <Search size={14} />
              <input
                ref={searchRef}
                name="search"
                placeholder="Buscar transação…"
                value={filter.search}
                onChange={(e) => changeFilter({ search: e.target.value })}
              />
              <kbd>Ctrl K</kbd>
            </label>
            <button type="button" className="ghost-button" onClick={() => downloadCsv(view.rows, filter.dateFrom)}>
              <Download size={14} /> Exportar
            </button>
            <button type="button" className="primary-button" onClick={() => setDialog({ kind: 'new' })}>
              <Plus size={14} /> Nova Transação
            </button>
            <span className="current-balance" data-testid="current-balance">
              <span className="dim">Saldo atual</span> R$ {formatAmount(currentBalance)}
            </span>
          </div>
          {loadError && (
            <div className="load-error">
              <ErrorBox text={loadError} />
              <button type="button" className="ghost-button" onClick={refresh}>
                Tentar novamente
              </button>
            </div>
          )}
          <div className="tx-list" data-testid="tx-list">
            {rows.length === 0 && loading
              ? [0, 1, 2, 3, 4, 5].map((i) => <div key={i} className="tx-row placeholder" />)
              : null}
            {!loading && view.rows.length === 0 && <p className="dim empty">Nenhuma transação encontrada.</p>}
            {groups.map((g) => (
              <div key={g.date} className="day-group">
                <div className="day-head">
                  <strong>{dayHeader(g.date)}</strong>
                  <span>
                    Entradas <span className="positive">+{formatAmount(g.inflow)}</span>
                  </span>
                  <span>
                    Saídas <span className="negative">−{formatAmount(g.outflow)}</span>
                  </span>
                </div>
                {g.rows.map((r) => (
                  <Row
                    key={r.id}
                    row={r}
                    today={today}
                    checked={selection.includes(r.id)}
                    onCheck={() => toggleRow(r.id)}
                    onOpen={() => setDialog(isCardPaymentLike(r) ? { kind: 'link', row: r } : { kind: 'edit', row: r })}
                  />
                ))}
              </div>
            ))}
            <div ref={sentinel} className="sentinel" />
            {loading && rows.length > 0 && <div className="spinner" />}
          </div>
          <footer className="tx-footer">
            {selection.length === 0 ? (
              <span data-testid="tx-count">
                {view.rows.length} de {page?.total ?? 0} movimentações
              </span>
            ) : (
              <span className="selection-bar">
                {selection.length} {selection.length === 1 ? 'selecionada' : 'selecionadas'}
                <button type="button" className="link-button" onClick={() => setSel([])}>
                  limpar
                </button>
                {confirmDelete ? (
                  <>
                    <button type="button" className="ghost-button small" onClick={() => setConfirmDelete(false)}>
                      Cancelar
                    </button>
                    <button type="button" className="danger-button" disabled={deleting} onClick={() => void bulkDelete()}>
                      {deleting ? 'Excluindo...' : 'Confirmar exclusao'}
                    </button>
                  </>
                ) : (
                  <button type="button" className="danger-button" onClick={() => setConfirmDelete(true)}>
                    Excluir
                  </button>
                )}
              </span>
            )}
            <span className="footer-sums" data-testid="tx-sums">
              <span>
                Receitas <span className="positive">+{formatReais(sums.inflow)}</span>
              </span>
              <span>
                Despesas <span className="negative">−{formatReais(sums.outflow)}</span>
              </span>
              <span>
                Resultado <strong>{formatReais(sums.result)}</strong>
              </span>
            </span>
          </footer>
        </div>
        <aside className="tx-side">
          <AccountPicker
            accounts={accounts}
            selectedId={filter.accountId}
            onSelect={(id) => changeFilter({ accountId: id })}
          />
          <PeriodSelector
            mode={mode}
            label={range.label}
            onMode={(m) => setPeriod(m, nav)}
            onShift={(d) => setPeriod(mode, shiftNav(mode, nav, d))}
          />
          <SituationTable confirmed={sit.confirmed} forecast={sit.forecast} />
          <LastImportBlock onImport={() => void importStatement()} />
        </aside>
      </div>
      {dialog?.kind === 'new' && (
        <NewTransactionForm
          accounts={formAccounts}
          categories={categories}
          selectedAccountId={filter.accountId}
          memory={memory.current}
          onRemember={(m) => {
            memory.current = m;
          }}
          onClose={() => setDialog(null)}
          onSaved={afterChange}
        />
      )}
      {dialog?.kind === 'edit' && (
        <EditTransactionForm
          key={dialog.row.id}
          row={dialog.row}
          accounts={formAccounts}
          categories={categories}
          loadedRows={rows}
          onClose={() => setDialog(null)}
          onSaved={afterChange}
        />
      )}
      {dialog?.kind === 'link' && (
        <InvoiceLinkDialog row={dialog.row} onClose={() => setDialog(null)} onLinked={afterChange} />
      )}
    </section>
  );
}

function Row({
  row,
  today,
  checked,
  onCheck,
  onOpen,
}: {
  row: TxRow;
  today: string;
  checked: boolean;
  onCheck: () => void;
  onOpen: () => void;
}) {
  const credit = isCredit(row);
  const Icon = row.type === 'transfer' ? ArrowLeftRight : row.type === 'income' ? TrendingUp : TrendingDown;
  const future = row.date > today;
  return (
    <div className="tx-row" data-row-id={row.id} data-description={row.description} onClick={onOpen}>
      <input
        type="checkbox"
        checked={checked}
        onClick={(e) => e.stopPropagation()}
        onChange={onCheck}
        aria-label="Selecionar"
      />
      <span className="tx-date">{formatDayMonth(row.date)}</span>
      <span className={`status-dot status-${row.status}`} />
      <Icon size={14} />
      <span className="tx-desc">
        <strong>{row.description || 'Sem descrição'}</strong>
        <span className="dim">
          <span className="cat-dot" style={{ background: row.category_color ?? '#94a3b8' }} />
          {row.category_name} · {STATUS_TEXT[row.status] ?? row.status}
          {row.recurrence_group_id && <Repeat size={11} aria-label="Série" />}
        </span>
      </span>
      <span className="tx-account">
        <BankLogo slug={row.account_bank_slug} initial={row.account_name} size={20} />
        {row.account_name ?? '—'}
      </span>
      <span className={credit ? 'tx-amount positive' : 'tx-amount negative'}>
        {credit ? '+' : '−'}
        {formatReais(row.amount)}
      </span>
      <span
        className={future ? 'tx-running future' : 'tx-running'}
        title={future ? 'Saldo previsto' : undefined}
      >
        {formatReais(row.running_balance ?? 0)}
      </span>
    </div>
  );
}
