import { useEffect, useMemo, useRef, useState } from 'react';
import { downloadCsv } from '../lib/csvExport';
import { ErrorBox } from '../components/ErrorBox';
import { FOCUS_TRANSACTION_SEARCH_EVENT, NEW_TRANSACTION_EVENT, useDownloadNotice } from '../lib/events';
import { utcToday } from '../lib/format';
import type { SortDirection, StatusChip, TxRow } from '../lib/ledger';
import { groupByDay, isCardPaymentLike, situation, totals, visibleRows } from '../lib/ledger';
import type { ScreenProps } from '../lib/screens';
import { services } from '../services';
import { ChipBar } from './transactions/ChipBar';
import { InvoiceLinkDialog } from './transactions/InvoiceLinkDialog';
import { ListFooter } from './transactions/ListFooter';
import { AccountPicker, LastImportBlock, PeriodSelector, SituationTable } from './transactions/SidePanel';
import type { NewFormMemory } from './transactions/TransactionForms';
import { EMPTY_MEMORY, EditTransactionForm, NewTransactionForm } from './transactions/TransactionForms';
import { TransactionList } from './transactions/TransactionList';
import { deleteTransactions } from './transactions/transactionService';
import { useTransactionsData } from './transactions/useTransactionsData';

const STATEMENT_EXTENSIONS = ['ofx', 'qfx', 'xlsx', 'xls', 'pdf'];

type Dialog = { kind: 'new' } | { kind: 'edit'; row: TxRow } | { kind: 'link'; row: TxRow } | null;

export function TransactionsScreen({ params, navigate, onTransactionsChanged }: ScreenProps) {
  const data = useTransactionsData(params.accountId);
  const { accounts, filter, rows, page, loading, changeFilter, refresh } = data;
  const [direction, setDirection] = useState<SortDirection>('desc');
  const [status, setStatus] = useState<StatusChip>('all');
  const [fixedOnly, setFixedOnly] = useState(false);
  const [selection, setSelection] = useState<string[]>([]);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const memory = useRef<NewFormMemory>(EMPTY_MEMORY);
  const searchRef = useRef<HTMLInputElement>(null);
  const saved = useDownloadNotice();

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

  const allAccounts = !filter.accountId;
  const view = useMemo(
    () => visibleRows(rows, { allAccounts, fixedOnly, status, direction }),
    [rows, allAccounts, fixedOnly, status, direction],
  );
  const today = utcToday();
  const opening = page?.opening_balance ?? 0;
  // Over a whole period (up to 100,000 rows): worked out when the rows change,
  // not on every drawing.
  const sit = useMemo(() => situation(rows, opening, allAccounts, today), [rows, opening, allAccounts, today]);
  const groups = useMemo(() => groupByDay(view.rows, allAccounts, direction), [view.rows, allAccounts, direction]);
  const sums = useMemo(() => totals(view.rows, allAccounts), [view.rows, allAccounts]);
  const selectedIds = useMemo(() => new Set(selection), [selection]);
  const selected = accounts.find((a) => a.id === filter.accountId) ?? null;
  const currentBalance = selected ? selected.balance : accounts.reduce((s, a) => s + (a.balance || 0), 0);
  const allSelected = view.rows.length > 0 && view.rows.every((r) => selectedIds.has(r.id));
  const formAccounts = accounts.filter((a) => a.account_type !== 'credit_card' && a.account_type !== 'credit');

  // Any change of the selection withdraws a pending delete confirmation.
  const setSel = (next: string[]) => {
    setSelection(next);
    setConfirmDelete(false);
  };
  const toggleRow = (id: string) => setSel(selectedIds.has(id) ? selection.filter((x) => x !== id) : [...selection, id]);

  const afterChange = () => {
    setDialog(null);
    refresh();
    onTransactionsChanged();
  };

  const bulkDelete = async () => {
    setDeleting(true);
    try {
      await deleteTransactions(selection);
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
          <ChipBar
            view={view}
            fixedOnly={fixedOnly}
            onFixedOnly={() => setFixedOnly((f) => !f)}
            status={status}
            onStatus={setStatus}
            allSelected={allSelected}
            onSelectAll={() => setSel(allSelected ? [] : view.rows.map((r) => r.id))}
            direction={direction}
            onDirection={() => setDirection((d) => (d === 'desc' ? 'asc' : 'desc'))}
            search={filter.search}
            searchRef={searchRef}
            onSearch={(search) => changeFilter({ search })}
            onExport={() => downloadCsv(view.rows, filter.dateFrom)}
            onNew={() => setDialog({ kind: 'new' })}
            balance={currentBalance}
          />
          {saved && (
            <p className="notice" role="status" data-testid="export-notice">
              {saved}
            </p>
          )}
          {data.loadError && (
            <div className="load-error">
              <ErrorBox text={data.loadError} />
              <button type="button" className="ghost-button" onClick={refresh}>
                Tentar novamente
              </button>
            </div>
          )}
          <TransactionList
            groups={groups}
            empty={!loading && view.rows.length === 0}
            firstLoad={rows.length === 0 && loading}
            loadingMore={loading && rows.length > 0}
            today={today}
            selection={selectedIds}
            onToggle={toggleRow}
            onOpen={(r) => setDialog(isCardPaymentLike(r) ? { kind: 'link', row: r } : { kind: 'edit', row: r })}
            sentinel={data.sentinel}
          />
          <ListFooter
            shown={view.rows.length}
            total={page?.total ?? 0}
            selected={selection.length}
            onClear={() => setSel([])}
            confirming={confirmDelete}
            onConfirming={setConfirmDelete}
            deleting={deleting}
            onDelete={() => void bulkDelete()}
            sums={sums}
          />
        </div>
        <aside className="tx-side">
          <AccountPicker
            accounts={accounts}
            selectedId={filter.accountId}
            onSelect={(id) => changeFilter({ accountId: id })}
          />
          <PeriodSelector
            mode={data.period.mode}
            label={data.period.label}
            onMode={data.period.choose}
            onShift={data.period.shift}
          />
          <SituationTable confirmed={sit.confirmed} forecast={sit.forecast} />
          <LastImportBlock onImport={() => void importStatement()} />
        </aside>
      </div>
      {dialog?.kind === 'new' && (
        <NewTransactionForm
          accounts={formAccounts}
          categories={data.categories}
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
          categories={data.categories}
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
