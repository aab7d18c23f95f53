import { formatReais } from '../../lib/format';
import type { Totals } from '../../lib/ledger';

// Under the list: the count of rows, or the selection with its delete
// confirmation; and the sums of the visible rows.
export function ListFooter({
  shown,
  total,
  selected,
  onClear,
  confirming,
  onConfirming,
  deleting,
  onDelete,
  sums,
}: {
  shown: number;
  total: number;
  selected: number;
  onClear: () => void;
  confirming: boolean;
  onConfirming: (on: boolean) => void;
  deleting: boolean;
  onDelete: () => void;
  sums: Totals;
}) {
  return (
    <footer className="tx-footer">
      {selected === 0 ? (
        <span data-testid="tx-count">
          {shown} de {total} movimentações
        </span>
      ) : (
        <span className="selection-bar">
          {selected} {selected === 1 ? 'selecionada' : 'selecionadas'}
          <button type="button" className="link-button" onClick={onClear}>
            limpar
          </button>
          {confirming ? (
            <>
              <button type="button" className="ghost-button small" onClick={() => onConfirming(false)}>
                Cancelar
              </button>
              <button type="button" className="danger-button" disabled={deleting} onClick={onDelete}>
                {deleting ? 'Excluindo...' : 'Confirmar exclusao'}
              </button>
            </>
          ) : (
            <button type="button" className="danger-button" onClick={() => onConfirming(true)}>
              Excluir
            </button>
          )}
        </span>
      )}
      <span className="footer-sums" data-testid="tx-sums">
        <span>
          Receitas <span className="positive">+{formatReais(sums.inflow)}</span>
        </span>
        <span>
          Despesas <span className="negative">−{formatReais(sums.outflow)}</span>
        </span>
        <span>
          Resultado <strong>{formatReais(sums.result)}</strong>
        </span>
      </span>
    </footer>
  );
}
