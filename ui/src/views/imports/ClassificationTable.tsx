import { useMemo, useRef, useState } from 'react';
import { MonthField } from './MonthField';
import { Pencil, Repeat } from 'lucide-react';
import { useWindowedRange, WINDOW_INDEX } from '../../components/WindowedList';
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

const rowKey = (r: WorkingRow) => r.fitid;

// The rows of a statement to import, in both flows: select them, mark them as
// already recorded, set their invoice month and installments (cards), and
// open the row dialog with a click on the row. Only the rows in view are in
// the page (a statement may hold thousands), each placed at its offset in a
// body as tall as all of them, so the scroll height never changes as rows
// are swapped; on a narrow screen the columns that can wait give their room
// to the description and the value.
export function ClassificationTable({
  mode,
  rows,
  categories,
  globalMonth = '',
  onChange,
  onSelectAll,
  onEdit,
}: {
  mode: ImportMode;
  rows: readonly WorkingRow[];
  categories: readonly NamedCategory[];
  globalMonth?: string;
  onChange: (fitid: string, patch: Partial<WorkingRow>) => void;
  // Every readable row selected, or none.
  onSelectAll: (selected: boolean) => void;
  onEdit: (row: WorkingRow) => void;
}) {
  const [monthEditing, setMonthEditing] = useState<string | null>(null);
  const card = mode === 'card';
  const ordered = useMemo(() => tableOrder(rows), [rows]);
  const choosable = rows.filter(importable);
  const allSelected = choosable.length > 0 && choosable.every((r) => r.selected);
  const categoryName = (id: string | null) => (id ? (categories.find((c) => c.id === id)?.name ?? id) : '-');
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  const body = useRef<HTMLTableSectionElement>(null);
  const view = useWindowedRange(body, { items: ordered, keyOf: rowKey, estimate: 41 });

  return (
    <div className="import-table-wrap">
      {card && <CardSummary rows={rows} globalMonth={globalMonth} categories={categories} />}
      <div className="import-table-scroll">
        <table className={card ? 'import-table card' : 'import-table bank'} data-testid="import-table" data-count={rows.length}>
          <thead>
            <tr>
              <th className="col-check">
                <input type="checkbox" aria-label="Selecionar todas" checked={allSelected} onChange={() => onSelectAll(!allSelected)} />
              </th>
              <th className="col-date">Data</th>
              <th className="col-desc">Descrição</th>
              {!card && <th className="col-type">Tipo</th>}
              <th className="col-cat">Categoria</th>
              <th className="col-conc">Conc.</th>
              <th className="col-rec">Rec.</th>
              {card && <th className="col-inst">Parcelas</th>}
              {card && <th className="col-month">Fatura</th>}
              <th className="col-value num">Valor</th>
              <th className="col-edit" aria-label="Editar" />
            </tr>
          </thead>
          <tbody ref={body} style={{ height: view.total }}>
            {ordered.slice(view.start, view.end).map((r, k) => {
              const credit = card && isCreditLike(r, categories);
              const month = rowMonth(r, globalMonth);
              const until = card ? lastInstallmentMonth(r, globalMonth) : null;
              const ok = importable(r);
              const chip = ok ? <span className={`chip type-${r.type_}`}>{TYPE_CHIP[r.type_] ?? 'Despesa'}</span> : '—';
              return (
                <tr
                  key={r.fitid}
                  data-fitid={r.fitid}
                  {...{ [WINDOW_INDEX]: view.start + k }}
                  style={{ top: view.offsetOf(view.start + k) }}
                  className={[r.selected ? '' : 'dimmed', r.conciliated ? 'conciliated' : '', ok ? '' : 'problem'].join(' ').trim() || undefined}
                  onClick={ok ? () => onEdit(r) : undefined}
                >
                  <td className="col-check" onClick={stop}>
                    <input
                      type="checkbox"
                      aria-label="Selecionar"
                      checked={r.selected}
                      disabled={!ok}
                      onChange={(e) => onChange(r.fitid, { selected: e.target.checked })}
                    />
                  </td>
                  <td className="col-date date">{formatDate(r.date)}</td>
                  <td className="col-desc desc">
                    <span className={r.conciliated || credit ? 'struck' : undefined}>{r.description || 'Sem descrição'}</span>
                    {credit && <span className="tag credit-tag">Crédito</span>}
                    {!ok && <span className="tag problem-tag">Não importável</span>}
                    {r.memo && r.memo !== r.description && <small className="memo">{r.memo}</small>}
                    {!ok && <small className="problem-text">{r.problem}</small>}
                    {credit && r.selected && <small className="credit-note">Crédito — reduzirá o total da fatura</small>}
                    {/* Where the columns beside it are hidden. */}
                    <small className="narrow-facts">
                      {!card && chip}
                      {r.conciliated && <span className="tag">Conciliada</span>}
                    </small>
                  </td>
                  {!card && <td className="col-type">{chip}</td>}
                  <td className="col-cat cat">{categoryName(r.category_id)}</td>
                  <td className="col-conc" onClick={stop}>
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
                  <td className="col-rec rec">{r.recurrence.type !== 'single' && <Repeat size={13} aria-label="Recorrente" />}</td>
                  {card && (
                    <td className="col-inst" onClick={stop}>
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
                    <td className="col-month invoice-month" onClick={stop}>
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
                  <td className="col-value num amount">
                    {unreadableAmount(r) ? (
                      '—'
                    ) : (
                      <>
                        {amountSign(r, mode)}
                        {formatReais(Math.abs(r.amount))}
                      </>
                    )}
                  </td>
                  <td className="col-edit edit">{ok && <Pencil size={13} aria-hidden />}</td>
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
