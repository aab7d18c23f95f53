import { describe, expect, it } from 'vitest';
import { barWidth, budgetAmountCents, budgetPayload, centsToBudgetText, newBudgetForm, usedText } from './budgets';
import { groupCategories } from './categories';

describe('budget amount', () => {
  it.each([
    ['1.234,56', 123456],
    ['1234,56', 123456],
    ['50', 5000],
    ['0,5', 50],
    ['abc', 0],
    ['', 0],
    ['1,2,3', 0],
  ])('%j is %d cents', (text, cents) => expect(budgetAmountCents(text)).toBe(cents));

  it('an edited amount shows with two decimals and a comma', () => {
    expect(centsToBudgetText(123456)).toBe('1234,56');
    expect(centsToBudgetText(5000)).toBe('50,00');
  });
});

describe('budget form checks, in order', () => {
  const base = { ...newBudgetForm('2026-03'), name: ' Mercado ', amount: '1.234,56', categories: [{ product: 'transactions', category_id: 'cat-food' }] };
  it.each([
    [{ name: '  ' , amount: 'abc', categories: [] }, 'Nome do orçamento é obrigatório.', 'name'],
    [{ amount: 'abc', categories: [] }, 'Informe um valor maior que zero.', 'amount'],
    [{ amount: '0,00' }, 'Informe um valor maior que zero.', 'amount'],
    [{ amount: '-5' }, 'Informe um valor maior que zero.', 'amount'],
    [{ categories: [] }, 'Selecione ao menos uma categoria.', 'categories'],
  ])('%j', (change, text, field) => expect(budgetPayload({ ...base, ...change })).toEqual({ error: text, field }));

  it('the payload trims, converts and nulls empty notes', () => {
    expect(budgetPayload({ ...base, notes: '  ' })).toEqual({
      payload: {
        name: 'Mercado',
        month: '2026-03',
        amount_cents: 123456,
        alert_threshold: 90,
        notes: null,
        categories: [{ product: 'transactions', category_id: 'cat-food' }],
      },
    });
  });

  it('percent and bar', () => {
    expect(usedText(87.25)).toBe('87.3%');
    expect(barWidth(140)).toBe('100%');
    expect(barWidth(-3)).toBe('0%');
  });
});

describe('category groups', () => {
  it('top-level categories by type, unknown types under "Ambos", children under their parent', () => {
    const c = (id: string, type: string, parent_id: string | null = null) => ({ id, name: id, color: '#fff', type, product: 'transactions', parent_id });
    const groups = groupCategories([c('sal', 'income'), c('food', 'expense'), c('market', 'expense', 'food'), c('x', 'weird'), c('mix', 'both')]);
    expect(groups.map((g) => [g.title, g.roots.map((r) => r.category.id)])).toEqual([
      ['Receitas', ['sal']],
      ['Despesas', ['food']],
      ['Ambos', ['x', 'mix']],
    ]);
    expect(groups[1].roots[0].children.map((x) => x.id)).toEqual(['market']);
  });
});
