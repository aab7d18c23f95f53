import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { Sidebar } from './Sidebar';

const user = { uid: 'u', email: 'ana@example.com', displayName: 'Ana', photoURL: null, providerId: 'google.com' };

function draw(collapsed: boolean) {
  const visited: string[] = [];
  render(
    <Sidebar
      collapsed={collapsed}
      onToggle={() => {}}
      current="dashboard"
      onNavigate={(id) => visited.push(id)}
      transactionsCount={3}
      user={user}
      profile={null}
    />,
  );
  return visited;
}

const entry = (id: string) => document.querySelector(`.sidebar [data-screen="${id}"]`) as HTMLElement;

describe('sidebar labels on hover', () => {
  it('collapsed: the page shows the label beside the icon, and no desktop tooltip covers the icons', () => {
    const visited = draw(true);
    const tx = entry('transactions');
    expect(tx.getAttribute('title')).toBeNull();
    expect(tx.getAttribute('aria-label')).toBe('Transacoes');
    expect(screen.queryByRole('tooltip')).toBeNull();

    fireEvent.mouseEnter(tx);
    expect(screen.getByRole('tooltip').textContent).toBe('Transacoes');
    fireEvent.mouseLeave(tx);
    expect(screen.queryByRole('tooltip')).toBeNull();

    // Keyboard focus shows it too; choosing the entry takes it away.
    fireEvent.focus(entry('reports'));
    expect(screen.getByRole('tooltip').textContent).toBe('Relatorios');
    fireEvent.click(entry('reports'));
    expect(screen.queryByRole('tooltip')).toBeNull();
    expect(visited).toEqual(['reports']);

    const card = screen.getByLabelText('Ver conta online');
    fireEvent.mouseEnter(card);
    expect(screen.getByRole('tooltip').textContent).toBe('Ver conta online');
  });

  it('open: each entry keeps its label as its title, and the page draws no tooltip', () => {
    draw(false);
    expect(entry('transactions').getAttribute('title')).toBe('Transacoes');
    fireEvent.mouseEnter(entry('transactions'));
    expect(screen.queryByRole('tooltip')).toBeNull();
    expect(screen.getByTitle('Ver conta online')).toBeTruthy();
  });
});
