import type { Category } from '../services/contract';

// The category list of a tab, grouped by type with subcategories under their parent.
export const CATEGORY_TYPES: readonly (readonly [string, string])[] = [
  ['expense', 'Despesa'],
  ['income', 'Receita'],
  ['both', 'Ambos'],
];

export const typeLabel = (type: string) =>
  type === 'income' ? 'Receita' : type === 'expense' ? 'Despesa' : 'Receita e despesa';

export interface CategoryGroup {
  key: 'income' | 'expense' | 'both';
  title: string;
  hint: string;
  roots: { category: Category; children: Category[] }[];
}

// A top-level category of any other type goes to "Ambos".
export function groupCategories(list: readonly Category[]): CategoryGroup[] {
  const groups: CategoryGroup[] = [
    { key: 'income', title: 'Receitas', hint: 'Entradas que impactam o resultado', roots: [] },
    { key: 'expense', title: 'Despesas', hint: 'Saidas e gastos do periodo', roots: [] },
    { key: 'both', title: 'Ambos', hint: 'Categorias neutras ou compartilhadas', roots: [] },
  ];
  for (const c of list) {
    if (c.parent_id) continue;
    const g = groups.find((x) => x.key === c.type) ?? groups[2];
    g.roots.push({ category: c, children: list.filter((x) => x.parent_id === c.id) });
  }
  return groups;
}

// The backend refuses to delete a category that a budget lists, with the
// database's own words; the screen says what that means and what to do.
export function deleteCategoryErrorText(name: string, error: string): string {
  if (/FOREIGN KEY constraint failed/i.test(error))
    return `A categoria "${name}" está em uso em um orçamento e não pode ser excluída. Retire-a dos orçamentos que a usam, na tela Orçamentos, e tente de novo.`;
  return error;
}
