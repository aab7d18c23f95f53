// The data behind the transactions screen: accounts and categories, the list
// filter with its period, and the pages of rows for that filter.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../lib/errorText';
import { useSyncPulled } from '../../lib/events';
import { localToday, parseLocalDate } from '../../lib/format';
import type { LedgerAccount, TxRow } from '../../lib/ledger';
import { initialAccountId } from '../../lib/ledger';
import type { PeriodMode } from '../../lib/periods';
import { periodRange, shiftNav } from '../../lib/periods';
import { invoke } from '../../services';
import type { Category, FilteredTransactionsPage } from '../../services/contract';

const PAGE_SIZE = 100000;

export interface Filter {
  accountId: string | null;
  period: string;
  dateFrom: string | null;
  dateTo: string | null;
  search: string;
  page: number;
}

export function useTransactionsData(initialAccount: string | undefined) {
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
  const [page, setPage] = useState<FilteredTransactionsPage | null>(null);
  // Loading from the start: the list waits for the accounts first.
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const seq = useRef(0);
  const firstAccounts = useRef(true);

  const loadAccounts = useCallback(async () => {
    let list: LedgerAccount[] = [];
    try {
      const raw = await invoke('get_accounts_with_timeline');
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
    invoke('get_categories_list', { product: 'transactions' }).then(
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
      const answer = await invoke('get_transactions_filtered', {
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

  // Any change of the filter starts again from page 1 with an empty list.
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

  // The next page when the sentinel below the list comes into view.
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

  return {
    accounts,
    categories,
    filter,
    rows,
    page,
    loading,
    loadError,
    sentinel,
    changeFilter,
    refresh,
    period: {
      mode,
      label: range.label,
      choose: (m: PeriodMode) => setPeriod(m, nav),
      shift: (d: 1 | -1) => setPeriod(mode, shiftNav(mode, nav, d)),
    },
  };
}
