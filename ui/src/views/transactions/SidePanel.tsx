import { useEffect, useRef, useState } from 'react';
import { ChevronDown, ChevronLeft, ChevronRight, Upload } from 'lucide-react';
import { BankLogo } from '../../components/BankLogo';
import { formatAmount, formatReais, plural } from '../../lib/format';
import type { LedgerAccount, SituationColumn } from '../../lib/ledger';
import { accountTree } from '../../lib/ledger';
import type { PeriodMode } from '../../lib/periods';

export interface LastImport {
  date: string;
  inserted: number;
  skipped: number;
}

export function readLastImport(): LastImport | null {
  try {
    const raw = window.localStorage.getItem('morva_last_import');
    if (!raw) return null;
    const v = JSON.parse(raw) as LastImport;
    return v && typeof v === 'object' && typeof v.date === 'string' ? v : null;
  } catch {
    return null;
  }
}

function longDate(text: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!m) return text;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  return d.toLocaleDateString('pt-BR', { day: '2-digit', month: 'long', year: 'numeric' });
}

export function AccountPicker({
  accounts,
  selectedId,
  onSelect,
}: {
  accounts: readonly LedgerAccount[];
  selectedId: string | null;
  onSelect: (id: string | null) => void;
}) {
  const [open, setOpen] = useState(false);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const ref = useRef<HTMLDivElement>(null);
  const selected = accounts.find((a) => a.id === selectedId) ?? null;
  const sum = accounts.reduce((s, a) => s + (a.balance || 0), 0);
  const trees = accountTree(accounts);

  useEffect(() => {
    if (!open) return;
    // The group of the selected child opens by itself.
    if (selected?.parent_account_id) setExpanded((s) => new Set(s).add(selected.parent_account_id as string));
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, selected?.parent_account_id]);

  const choose = (id: string | null) => {
    onSelect(id);
    setOpen(false);
  };
  const toggle = (id: string) =>
    setExpanded((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });

  return (
    <div className="account-picker" ref={ref}>
      <button type="button" className="picker-button" data-testid="account-picker" onClick={() => setOpen((o) => !o)}>
        {selected ? (
          <>
            <BankLogo slug={selected.bank_slug} initial={selected.name} size={28} />
            <span className="picker-text">
              <strong>{selected.name}</strong>
              <span className="dim">R$ {formatAmount(selected.balance)}</span>
            </span>
          </>
        ) : (
          <>
            <span className="picker-all">∞</span>
            <span className="picker-text">
              <strong>Todas as contas</strong>
              <span className="dim">
                {plural(accounts.length, 'conta', 'contas')} · R$ {formatAmount(sum)}
              </span>
            </span>
          </>
        )}
        <ChevronDown size={14} />
      </button>
      {open && (
        <div className="picker-list" role="listbox">
          <button type="button" role="option" aria-selected={!selectedId} onClick={() => choose(null)}>
            <span className="picker-all">∞</span>
            <span className="picker-text">
              <strong>Todas as contas</strong>
              <span className="dim">{plural(accounts.length, 'conta', 'contas')}</span>
            </span>
          </button>
          {trees.map(({ account, children }) => (
            <div key={account.id} className="picker-group">
              <div className="picker-root">
                <button
                  type="button"
                  role="option"
                  data-account-option={account.id}
                  aria-selected={selectedId === account.id}
                  onClick={() => choose(account.id)}
                >
                  <BankLogo slug={account.bank_slug} initial={account.name} size={24} />
                  <span className="picker-text">
                    <strong>{account.name}</strong>
                    {children.length > 0 && (
                      <span className="dim">
                        Conta raiz - R$ {formatAmount(account.balance)} -{' '}
                        {plural(children.length, 'subconta', 'subcontas')}
                      </span>
                    )}
                  </span>
                </button>
                {children.length > 0 && (
                  <button
                    type="button"
                    className="icon-button"
                    title={expanded.has(account.id) ? 'Recolher subcontas' : 'Expandir subcontas'}
                    onClick={() => toggle(account.id)}
                  >
                    {expanded.has(account.id) ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
                  </button>
                )}
              </div>
              {expanded.has(account.id) &&
                children.map((c) => (
                  <button
                    key={c.id}
                    type="button"
                    role="option"
                    className="picker-child"
                    data-account-option={c.id}
                    aria-selected={selectedId === c.id}
                    onClick={() => choose(c.id)}
                  >
                    <BankLogo slug={c.bank_slug} initial={c.name} size={20} />
                    <span className="picker-text">
                      <strong>{c.name}</strong>
                      {c.counts_as_patrimony ? <span className="tag">Patrimônio</span> : null}
                    </span>
                  </button>
                ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function PeriodSelector({
  mode,
  label,
  onMode,
  onShift,
}: {
  mode: PeriodMode;
  label: string;
  onMode: (m: PeriodMode) => void;
  onShift: (d: 1 | -1) => void;
}) {
  const modes: [PeriodMode, string][] = [
    ['week', 'Semana'],
    ['month', 'Mês'],
    ['year', 'Ano'],
  ];
  return (
    <div className="period-selector">
      <div className="segmented">
        {modes.map(([m, l]) => (
          <button key={m} type="button" className={mode === m ? 'chip active' : 'chip'} onClick={() => onMode(m)}>
            {l}
          </button>
        ))}
      </div>
      <div className="period-nav">
        <button type="button" className="icon-button" aria-label="Período anterior" onClick={() => onShift(-1)}>
          <ChevronLeft size={14} />
        </button>
        <span data-testid="period-label">{label}</span>
        <button type="button" className="icon-button" aria-label="Próximo período" onClick={() => onShift(1)}>
          <ChevronRight size={14} />
        </button>
      </div>
    </div>
  );
}

const fmt = (v: number) => formatReais(v);

export function SituationTable({ confirmed, forecast }: { confirmed: SituationColumn; forecast: SituationColumn }) {
  const rows: [string, keyof SituationColumn][] = [
    ['Saldo inicial', 'opening'],
    ['Receitas', 'income'],
    ['Despesas', 'expense'],
    ['Resultado', 'result'],
    ['Saldo final', 'closing'],
  ];
  return (
    <div className="panel-block">
      <h3>Situação do período</h3>
      <table className="situation" data-testid="situation">
        <thead>
          <tr>
            <th />
            <th>Confirm.</th>
            <th>Previsto</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(([label, key]) => (
            <tr key={key} data-row={key}>
              <th>{label}</th>
              <td>{fmt(confirmed[key])}</td>
              <td>{fmt(forecast[key])}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function LastImportBlock({ onImport }: { onImport: () => void }) {
  const last = readLastImport();
  return (
    <div className="panel-block">
      <h3>Último extrato</h3>
      {last ? (
        <>
          <p>{longDate(last.date)}</p>
          <p className="dim">
            {last.inserted} inseridas · {last.skipped} duplicadas
          </p>
        </>
      ) : (
        <p className="dim">Nenhum extrato importado</p>
      )}
      <button type="button" className="ghost-button" onClick={onImport}>
        <Upload size={14} /> Atualizar / Importar
      </button>
    </div>
  );
}
