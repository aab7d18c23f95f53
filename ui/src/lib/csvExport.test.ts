import { describe, expect, it } from 'vitest';
import { csvContent, csvFileName, csvLines, textCell } from './csvExport';
import type { TxRow } from './ledger';

const row = (p: Partial<TxRow>): TxRow => ({
  id: 'x',
  date: '2026-03-05',
  description: 'd',
  amount: 1,
  type: 'expense',
  status: 'confirmed',
  category_name: 'Outros',
  account_name: 'Conta',
  ...p,
});

describe('CSV export', () => {
  it('header, visible order, running balance by date then id, BOM', () => {
    const rows = [
      row({ id: 'b', date: '2026-03-06', type: 'expense', amount: 25.5, description: 'Mercado' }),
      row({ id: 'a', date: '2026-03-06', type: 'income', amount: 100, description: 'Salário' }),
      row({ id: 'z', date: '2026-03-01', type: 'transfer', transfer_role: 'in', amount: 10, description: 'Entrada' }),
    ];
    expect(csvLines(rows)).toEqual([
      'Data,Descrição,Categoria,Conta,Tipo,Valor,Saldo Corrido',
      '06/03/2026,Mercado,Outros,Conta,Debito,25.50,84.50',
      '06/03/2026,Salário,Outros,Conta,Credito,100.00,110.00',
      '01/03/2026,Entrada,Outros,Conta,Credito,10.00,10.00',
    ]);
    const text = csvContent(rows);
    expect(text.charCodeAt(0)).toBe(0xfeff);
    expect(text.split('\n')).toHaveLength(4);
  });

  it.each([
    ['plain', 'plain'],
    ['Pão, leite', '"Pão, leite"'],
    ['Diz "oi", tchau', '"Diz ""oi"", tchau"'],
    ['duas\nlinhas', '"duas\nlinhas"'],
    ['=SUM(A1:A2)', "'=SUM(A1:A2)"],
    ['+55 11', "'+55 11"],
    ['-cmd', "'-cmd"],
    ['@x', "'@x"],
    ['=HYPERLINK("x","y")', `"'=HYPERLINK(""x"",""y"")"`],
    ['a=b', 'a=b'],
    ['', ''],
  ])('text cell %j', (value, cell) => {
    expect(textCell(value)).toBe(cell);
  });

  it('numbers are not neutralised, a negative running balance stays a number', () => {
    const [, line] = csvLines([row({ amount: 7, description: '=1+1', category_name: '-x', account_name: '@y' })]);
    expect(line).toBe("05/03/2026,'=1+1,'-x,'@y,Debito,7.00,-7.00");
  });

  it('file name', () => {
    expect(csvFileName('2026-03-01')).toBe('morva-transacoes-2026-03-01.csv');
    expect(csvFileName(null)).toBe('morva-transacoes-all.csv');
  });
});
