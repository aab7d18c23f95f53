import { useState } from 'react';
import { MonthField } from './MonthField';
import { Pencil, Repeat } from 'lucide-react';
import { formatDate, formatReais } from '../../lib/format';
import type { ImportMode, NamedCategory, WorkingRow } from './importRules';
import {
  amountSign,
  bankFooter,
  cardFooter,
  clampInstallmentCount,
  isCreditLike,
  lastInstallmentMonth,
  rowMonth,
  shortMonth,
  importable,
  tableOrder,
} from './importRules';

const TYPE_CHIP: Record<string, string> = { income: 'Receita', transfer: 'Transferência', expense: 'Despesa' };

// The reader's texts for a line whose amount it could not read.
const unreadableAmount = (r: WorkingRow) => !!r.problem && /^Valor|; Valor/.test(r.problem);

// The rows of a statement to import, in both flows: select them, mark them as
// already recorded, set their invoice month and installments (cards), and
// open the row dialog with a click on the row.
export function ClassificationTable({
  mode,
  rows,
  categories,
  globalMonth = '',
  onChange,
  onEdit,
}: {
  mode: ImportMode;
  rows: readonly WorkingRow[];
  categories: readonly NamedCategory[];
  globalMonth?: string;
  onChange: (fitid: string, patch: Partial<WorkingRow>) => void;
  onEdit: (row: WorkingRow) => void;
}) {
  const [monthEditing, setMonthEditing] = useState<string | null>(null);
  const card = mode === 'card';
  const ordered = tableOrder(rows);
  const choosable = rows.filter(importable);
  const allSelected = choosable.length > 0 && choosable.every((r) => r.selected);
  const categoryName = (id: string | null) => (id ? (categories.find((c) => c.id === id)?.name ?? id) : '-');
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

  const toggleAll = () => {
    for (const r of choosable) if (r.selected === allSelected) onChange(r.fitid, { selected: !allSelected });
  };

  return (
    <div className="import-table-wrap">
      {card && <CardSummary rows={rows} globalMonth={globalMonth} categories={categories} />}
      <div className="import-table-scroll">
        <table className="import-table" data-testid="import-table">
          <thead>
            <tr>
              <th>
                <input type="checkbox" aria-label="Selecionar todas" checked={allSelected} onChange={toggleAll} />
              </th>
              <th>Data</th>
              <th>Descrição</th>
              {!card && <th>Tipo</th>}
              <th>Categoria</th>
              <th>Conc.</th>
              <th>Rec.</th>
              {card && <th>Parcelas</th>}
              {card && <th>Fatura</th>}
              <th className="num">Valor</th>
              <th aria-label="Editar" />
            </tr>
          </thead>
          <tbody>
            {ordered.map((r) => {
              const credit = card && isCreditLike(r, categories);
              const month = rowMonth(r, globalMonth);
              const until = card ? lastInstallmentMonth(r, globalMonth) : null;
              const ok = importable(r);
              return (
                <tr
                  key={r.fitid}
                  data-fitid={r.fitid}
                  className={[r.selected ? '' : 'dimmed', r.conciliated ? 'conciliated' : '', ok ? '' : 'problem'].join(' ').trim() || undefined}
                  onClick={ok ? () => onEdit(r) : undefined}
                >
                  <td onClick={stop}>
                    <input
                      type="checkbox"
                      aria-label="Selecionar"
                      checked={r.selected}
                      disabled={!ok}
                      onChange={(e) => onChange(r.fitid, { selected: e.target.checked })}
                    />
                  </td>
                  <td className="date">{formatDate(r.date)}</td>
                  <td className="desc">
                    <span className={r.conciliated || credit ? 'struck' : undefined}>{r.description || 'Sem descrição'}</span>
                    {credit && <span className="tag credit-tag">Crédito</span>}
                    {!ok && <span className="tag problem-tag">Não importável</span>}
                    {r.memo && r.memo !== r.description && <small className="memo">{r.memo}</small>}
                    {!ok && <small className="problem-text">{r.problem}</small>}
                    {credit && r.selected && <small className="credit-note">Crédito — reduzirá o total da fatura</small>}
                  </td>
                  {!card && <td>{ok ? <span className={`chip type-${r.type_}`}>{TYPE_CHIP[r.type_] ?? 'Despesa'}</span> : '—'}</td>}
                  <td className="cat">{categoryName(r.category_id)}</td>
                  <td onClick={stop}>
                    <button
                      type="button"
                      disabled={!ok}
                      className={r.conciliated ? 'conc-toggle on' : 'conc-toggle'}
                      title={r.conciliated ? 'Desmarcar conciliação' : 'Marcar como conciliada'}
                      onClick={() => onChange(r.fitid, r.conciliated ? { conciliated: false, selected: true } : { conciliated: true, selected: false })}
                    >
                      {r.conciliated ? 'Conciliada' : '-'}
                    </button>
                  </td>
                  <td className="rec">{r.recurrence.type !== 'single' && <Repeat size={13} aria-label="Recorrente" />}</td>
                  {card && (
                    <td onClick={stop}>
                      {credit || !ok ? (
                        '—'
                      ) : (
                        <input
                          type="number"
                          className="installments-input"
                          name="installments"
                          aria-label="Parcelas"
                          min={1}
                          max={36}
                          value={r.installment_total ?? 1}
                          onChange={(e) => {
                            const total = clampInstallmentCount(e.target.value);
                            onChange(r.fitid, { installment_total: total, installment_current: Math.min(r.installment_current ?? 1, total) });
                          }}
                        />
                      )}
                    </td>
                  )}
                  {card && (
                    <td className="invoice-month" onClick={stop}>
                      {monthEditing === r.fitid ? (
                        <MonthField
                          value={month}
                          onChange={(m) => onChange(r.fitid, { target_invoice_month: m })}
                          onDone={() => setMonthEditing(null)}
                        />
                      ) : (
                        <button type="button" className="link-button" data-month={month} onClick={() => setMonthEditing(r.fitid)}>
                          {shortMonth(month)}
                        </button>
                      )}
                      {until && <small className="until">→ até {shortMonth(until)}</small>}
                      {month !== globalMonth && (
                        <button
                          type="button"
                          className="link-button reset"
                          title="Resetar para mês global"
                          onClick={() => onChange(r.fitid, { target_invoice_month: globalMonth })}
                        >
                          resetar
                        </button>
                      )}
                    </td>
                  )}
                  <td className="num amount">
                    {unreadableAmount(r) ? (
                      '—'
                    ) : (
                      <>
                        {amountSign(r, mode)}
                        {formatReais(Math.abs(r.amount))}
                      </>
                    )}
                  </td>
                  <td className="edit">{ok && <Pencil size={13} aria-hidden />}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {card ? <CardFooterLine rows={rows} globalMonth={globalMonth} categories={categories} /> : <BankFooterLine rows={rows} />}
    </div>
  );
}

function BankFooterLine({ rows }: { rows: readonly WorkingRow[] }) {
  const f = bankFooter(rows);
  return (
    <footer className="import-footer" data-testid="import-footer">
      <span>{f.selected} selecionadas</span>
      <span data-total="income">Entrada: {formatReais(f.income)}</span>
      <span data-total="outgoing">Saída: {formatReais(f.outgoing)}</span>
      <span className="hint">Clique numa linha para editar</span>
    </footer>
  );
}

function CardFooterLine({ rows, globalMonth, categories }: { rows: readonly WorkingRow[]; globalMonth: string; categories: readonly NamedCategory[] }) {
  const f = cardFooter(rows, globalMonth, categories);
  return (
    <footer className="import-footer" data-testid="import-footer">
      <span>{f.selected} selecionadas</span>
      <span data-total="credits">Créditos: -{formatReais(f.credits)}</span>
      <span data-total="purchases">Compras: {formatReais(f.purchases)}</span>
      <span className="hint">Clique numa linha para editar</span>
    </footer>
  );
}

function CardSummary({ rows, globalMonth, categories }: { rows: readonly WorkingRow[]; globalMonth: string; categories: readonly NamedCategory[] }) {
  const f = cardFooter(rows, globalMonth, categories);
  return (
    <div className="import-summary" data-testid="import-summary">
      <span>
        {f.rows} transações
        {f.creditRows > 0 && ` · ${f.creditRows} créditos`}
        {f.installmentRows > 0 && ` · ${f.installmentRows} parceladas`}
        {f.invoices > 1 && ` · ${f.invoices} faturas afetadas`}
      </span>
      <span className="import-summary-totals">
        <span>Créditos: -{formatReais(f.credits)}</span>
        <span>Compras: {formatReais(f.purchases)}</span>
      </span>
    </div>
  );
}
