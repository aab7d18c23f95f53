import { useCallback, useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { RefreshCw } from 'lucide-react';
import { invoke } from '../services';
import type { CommandArgs, CommandName, CommandResult, InvokeByName } from '../services';

export type ListState = 'loading' | 'failed' | 'ready';

// The commands that take nothing and answer a list of records with ids.
type ListCommand = {
  [C in CommandName]: CommandResult<C> extends { id: string }[] ? ({} extends CommandArgs<C> ? C : never) : never;
}[CommandName];
type RowOf<C extends ListCommand> = CommandResult<C>[number];

// The rows of a list command and the selected one: after a reload the row
// asked for (or the one selected before) stays selected while it exists,
// else the first row is.
export function useSelectableList<C extends ListCommand>(command: C) {
  type T = RowOf<C>;
  const [list, setList] = useState<T[]>([]);
  const [state, setState] = useState<ListState>('loading');
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const reload = useCallback(
    async (select?: string) => {
      try {
        const answer = (await (invoke as InvokeByName)(command)) as T[];
        const rows = Array.isArray(answer) ? answer : [];
        setList(rows);
        setSelectedId((cur) => {
          const want = select ?? cur;
          return rows.some((x) => x.id === want) ? want! : (rows[0]?.id ?? null);
        });
        setState('ready');
      } catch {
        setState('failed');
      }
    },
    [command],
  );

  useEffect(() => {
    void reload();
  }, [reload]);

  const selected = list.find((x) => x.id === selectedId) ?? null;
  return { list, state, selected, selectedId, setSelectedId, reload };
}

// The list panel of a master-detail screen: its title with "Atualizar", then
// placeholders while loading, the failure text, the empty state or the rows.
export function ListPanel({
  title,
  state,
  empty,
  failedText,
  onReload,
  children,
}: {
  title: string;
  state: ListState;
  empty: ReactNode | null;
  failedText: string;
  onReload: () => void;
  children: ReactNode;
}) {
  return (
    <div className="panel">
      <header className="panel-head">
        <h2>{title}</h2>
        <button type="button" className="ghost-button small" onClick={onReload}>
          <RefreshCw size={12} /> Atualizar
        </button>
      </header>
      {state === 'loading' ? (
        [0, 1, 2].map((i) => <div key={i} className="list-placeholder placeholder" />)
      ) : state === 'failed' ? (
        <p className="error-box">{failedText}</p>
      ) : empty ? (
        <div className="empty-state">{empty}</div>
      ) : (
        children
      )}
    </div>
  );
}

export function Tile({ id, label, value }: { id: string; label: string; value: string }) {
  return (
    <div className="tile" data-tile={id}>
      <span className="tile-label">{label}</span>
      <strong className="tile-value">{value}</strong>
    </div>
  );
}

// One row of a master list: a button selecting the item, its title and tag,
// two dim lines and the figure on the right.
export function ItemEntry({
  active,
  onSelect,
  data,
  icon,
  title,
  tag,
  lines,
  value,
}: {
  active: boolean;
  onSelect: () => void;
  data: Record<`data-${string}`, string>;
  icon?: ReactNode;
  title: ReactNode;
  tag: string;
  lines: readonly [ReactNode, ReactNode];
  value: string;
}) {
  return (
    <li>
      <button type="button" className={active ? 'item-entry active' : 'item-entry'} onClick={onSelect} {...data}>
        {icon}
        <span className="item-text">
          <span className="item-line">
            <strong>{title}</strong>
            <span className="tag">{tag}</span>
          </span>
          <span className="dim">{lines[0]}</span>
          <span className="dim">{lines[1]}</span>
        </span>
        <strong className="item-value">{value}</strong>
      </button>
    </li>
  );
}
