import type { Ref } from 'react';
import { ArrowDownUp, Download, Plus, Repeat, Search } from 'lucide-react';
import { formatAmount } from '../../lib/format';
import type { SortDirection, StatusChip, VisibleRows } from '../../lib/ledger';

const STATUS_CHIPS: [StatusChip, string][] = [
  ['all', 'Todas'],
  ['pending', 'Pendentes'],
  ['scheduled', 'Agendados'],
  ['confirmed', 'Confirmados'],
];

// The bar above the list: quick filters with their counts, selection, sort,
// search, export, the new-transaction button and the current balance.
export function ChipBar({
  view,
  fixedOnly,
  onFixedOnly,
  status,
  onStatus,
  allSelected,
  onSelectAll,
  direction,
  onDirection,
  search,
  searchRef,
  onSearch,
  onExport,
  onNew,
  balance,
}: {
  view: VisibleRows;
  fixedOnly: boolean;
  onFixedOnly: () => void;
  status: StatusChip;
  onStatus: (s: StatusChip) => void;
  allSelected: boolean;
  onSelectAll: () => void;
  direction: SortDirection;
  onDirection: () => void;
  search: string;
  searchRef: Ref<HTMLInputElement>;
  onSearch: (text: string) => void;
  onExport: () => void;
  onNew: () => void;
  balance: number;
}) {
  return (
    <div className="chip-bar">
      <button type="button" className={fixedOnly ? 'chip active' : 'chip'} data-chip="fixed" onClick={onFixedOnly}>
        <Repeat size={12} /> Fixas <span className="count">{view.fixedCount}</span>
      </button>
      {STATUS_CHIPS.map(([s, label]) => (
        <button
          key={s}
          type="button"
          data-chip={s}
          className={status === s ? 'chip active' : 'chip'}
          onClick={() => onStatus(s)}
        >
          {label} <span className="count">{view.counts[s]}</span>
        </button>
      ))}
      <button
        type="button"
        className="chip"
        title={allSelected ? 'Desmarcar todas' : 'Selecionar todas'}
        onClick={onSelectAll}
      >
        {allSelected ? 'Todas' : 'Selecionar'}
      </button>
      <button
        type="button"
        className="chip"
        title={direction === 'desc' ? 'Mais novo para mais antigo' : 'Mais antigo para mais novo'}
        onClick={onDirection}
      >
        <ArrowDownUp size={12} /> Data
      </button>
      <label className="search-box">
        <Search size={14} />
        <input
          ref={searchRef}
          name="search"
          placeholder="Buscar transação…"
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
        <kbd>Ctrl K</kbd>
      </label>
      <button type="button" className="ghost-button" onClick={onExport}>
        <Download size={14} /> Exportar
      </button>
      <button type="button" className="primary-button" onClick={onNew}>
        <Plus size={14} /> Nova Transação
      </button>
      <span className="current-balance" data-testid="current-balance">
        <span className="dim">Saldo atual</span> R$ {formatAmount(balance)}
      </span>
    </div>
  );
}
