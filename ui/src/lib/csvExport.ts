// The CSV file of the transactions screen's visible rows.
import { formatDate } from './format';
import type { TxRow } from './ledger';
import { isCredit } from './ledger';

export const CSV_HEADER = 'Data,Descrição,Categoria,Conta,Tipo,Valor,Saldo Corrido';
export const CSV_MIME = 'text/csv;charset=utf-8';
const BOM = '\ufeff';

// A spreadsheet runs a cell beginning with one of these as a formula; a
// leading apostrophe makes it plain text and is not shown by the spreadsheet.
const FORMULA_START = /^[=+\-@]/;

export function textCell(value: string | null | undefined): string {
  let v = value ?? '';
  if (FORMULA_START.test(v)) v = `'${v}`;
  return /[",\r\n]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v;
}

export function csvFileName(dateFrom: string | null | undefined): string {
  return `morva-transacoes-${dateFrom || 'all'}.csv`;
}

// The lines of the file, without the byte-order mark. The running balance
// starts at 0 and runs over the rows by date, then id; the lines keep the
// visible order.
export function csvLines(rows: readonly TxRow[]): string[] {
  const chrono = [...rows].sort((a, b) =>
    a.date !== b.date ? (a.date < b.date ? -1 : 1) : a.id < b.id ? -1 : a.id > b.id ? 1 : 0,
  );
  const running = new Map<TxRow, number>();
  let balance = 0;
  for (const r of chrono) {
    balance += isCredit(r) ? r.amount : -r.amount;
    running.set(r, balance);
  }
  return [
    CSV_HEADER,
    ...rows.map((r) =>
      [
        formatDate(r.date),
        textCell(r.description),
        textCell(r.category_name),
        textCell(r.account_name),
        isCredit(r) ? 'Credito' : 'Debito',
        r.amount.toFixed(2),
        (running.get(r) ?? 0).toFixed(2),
      ].join(','),
    ),
  ];
}

export function csvContent(rows: readonly TxRow[]): string {
  return BOM + csvLines(rows).join('\n');
}

// Hands the file to the web view's download mechanism.
export function downloadCsv(rows: readonly TxRow[], dateFrom: string | null | undefined): void {
  const blob = new Blob([csvContent(rows)], { type: CSV_MIME });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = csvFileName(dateFrom);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
