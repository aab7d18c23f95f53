// The budget form: its amount, its checks in order and the payload it sends.
import type { BudgetCategoryInput, CreateBudgetInput } from '../services/contract';
import { parseMoney } from './numbers';

export interface BudgetForm {
  id?: string;
  name: string;
  month: string;
  amount: string;
  alert_threshold: number;
  notes: string;
  categories: BudgetCategoryInput[];
}

export const pairKey = (p: BudgetCategoryInput) => `${p.product}:${p.category_id}`;

export function newBudgetForm(month: string): BudgetForm {
  return { name: '', month, amount: '', alert_threshold: 90, notes: '', categories: [] };
}

// The typed amount in cents; text that is not an amount reads as 0 and is
// refused with the "greater than zero" text.
export function budgetAmountCents(text: string): number {
  return parseMoney(text) ?? 0;
}

// The field a refused form points at, so the text shows beside it.
export type BudgetField = 'name' | 'amount' | 'categories';

export function budgetPayload(
  form: BudgetForm,
): { error: string; field: BudgetField } | { payload: CreateBudgetInput } {
  const name = form.name.trim();
  if (!name) return { error: 'Nome do orçamento é obrigatório.', field: 'name' };
  const cents = budgetAmountCents(form.amount);
  if (!(cents > 0)) return { error: 'Informe um valor maior que zero.', field: 'amount' };
  if (form.categories.length === 0) return { error: 'Selecione ao menos uma categoria.', field: 'categories' };
  const notes = form.notes.trim();
  return {
    payload: {
      name,
      month: form.month,
      amount_cents: cents,
      alert_threshold: form.alert_threshold,
      notes: notes ? notes : null,
      categories: form.categories,
    },
  };
}

// An edited budget's amount as the field shows it: "1234,56".
export const centsToBudgetText = (cents: number) => (cents / 100).toFixed(2).replace('.', ',');

export const usedText = (pct: number) => `${(Number.isFinite(pct) ? pct : 0).toFixed(1)}%`;
export const barWidth = (pct: number) => `${Math.min(100, Math.max(0, Number.isFinite(pct) ? pct : 0))}%`;
