import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installServices, selectServices } from '../services';
import { readSettings } from '../services/settings';
import { createFakeBridge } from '../test/fakeBridge';
import type { Handler } from '../test/fakeBridge';
import { BudgetsScreen } from './BudgetsScreen';
import { CategoriesScreen } from './CategoriesScreen';

const CATEGORIES = [
  { id: 'cat-food', name: 'Alimentacao', color: '#f97316', type: 'expense', product: 'transactions', parent_id: null },
  { id: 'cat-casa', name: 'Casa', color: '#a855f7', type: 'expense', product: 'transactions', parent_id: null },
];

function start(handlers: Record<string, Handler>) {
  const bridge = createFakeBridge({
    get_categories_list: (a) => (a.product === 'cards' ? [] : CATEGORIES),
    get_budgets: () => ({ summary: null, budgets: [] }),
    ...handlers,
  });
  installServices(selectServices(readSettings({}), {}, bridge));
  return bridge;
}

const form = () => within(screen.getByTestId('budget-form'));
const field = (name: string) => screen.getByTestId('budget-form').querySelector(`[name="${name}"]`) as HTMLInputElement;

describe('budgets form', () => {
  it('a refused field says so beside it and takes the focus; a failed save says so above the buttons', async () => {
    start({ create_budget: () => Promise.reject('Orçamento já existe neste mês') });
    render(<BudgetsScreen />);
    await screen.findByText('Alimentacao');

    fireEvent.click(form().getByText('Criar'));
    const nameText = await form().findByText('Nome do orçamento é obrigatório.');
    // Right after the name field, and the field is where the user is now.
    expect(field('name').closest('label')!.nextElementSibling).toBe(nameText);
    expect(document.activeElement).toBe(field('name'));

    fireEvent.change(field('name'), { target: { value: 'Mercado' } });
    fireEvent.click(form().getByText('Criar'));
    const amountText = await form().findByText('Informe um valor maior que zero.');
    expect(field('amount').closest('label')!.nextElementSibling).toBe(amountText);
    expect(document.activeElement).toBe(field('amount'));
    expect(form().queryByText('Nome do orçamento é obrigatório.')).toBeNull();

    fireEvent.change(field('amount'), { target: { value: '500' } });
    fireEvent.click(form().getByText('Criar'));
    await form().findByText('Selecione ao menos uma categoria.');
    expect(document.activeElement).toBe(form().getByText('Alimentacao'));

    fireEvent.click(form().getByText('Alimentacao'));
    fireEvent.click(form().getByText('Criar'));
    const failed = await form().findByText('Orçamento já existe neste mês');
    expect(failed.nextElementSibling?.className).toBe('form-buttons');
  });

  it('a double click on "Criar" saves once and leaves the fresh form alone', async () => {
    const bridge = start({ create_budget: ({ input }) => ({ id: 'b1', ...(input as object) }) });
    render(<BudgetsScreen />);
    await screen.findByText('Alimentacao');
    fireEvent.change(field('name'), { target: { value: 'Mercado' } });
    fireEvent.change(field('amount'), { target: { value: '500' } });
    fireEvent.click(form().getByText('Alimentacao'));

    const create = form().getByText('Criar');
    await act(async () => {
      fireEvent.click(create, { detail: 1 });
    });
    // The save is over and the form reset when the second click of the pair lands.
    await waitFor(() => expect(field('name').value).toBe(''));
    await act(async () => {
      fireEvent.click(form().getByText('Criar'), { detail: 2 });
    });
    expect(bridge.count('create_budget')).toBe(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('categories screen', () => {
  it('a category a budget uses is not deleted, and the screen says why in Portuguese', async () => {
    start({ delete_category: () => Promise.reject('FOREIGN KEY constraint failed') });
    render(<CategoriesScreen />);
    const list = within(await screen.findByTestId('category-list'));
    const row = (await list.findByText('Casa')).closest('li')!;
    fireEvent.click(within(row).getByTitle(/Excluir/));
    fireEvent.click(within(await screen.findByTestId('confirm-dialog')).getByText('Excluir'));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(
      'A categoria "Casa" está em uso em um orçamento e não pode ser excluída. Retire-a dos orçamentos que a usam, na tela Orçamentos, e tente de novo.',
    );
    expect(list.getByText('Casa')).toBeTruthy();
  });

  it('a blank name is refused beside the name field', async () => {
    start({});
    render(<CategoriesScreen />);
    await within(screen.getByTestId('category-list')).findByText('Casa');
    fireEvent.click(within(screen.getByTestId('category-form')).getByText('Criar'));
    const text = await screen.findByText('Nome da categoria é obrigatório.');
    const name = screen.getByTestId('category-form').querySelector('[name="name"]') as HTMLInputElement;
    expect(name.closest('label')!.nextElementSibling).toBe(text);
    expect(document.activeElement).toBe(name);
  });
});
