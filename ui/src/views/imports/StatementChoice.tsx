import type { StatementPart } from './importRules';

export const statementLabel = (acctid: string) => (acctid ? `Extrato da conta ${acctid}` : 'Extrato sem conta indicada');
const linesLabel = (n: number) => (n === 1 ? '1 lançamento' : `${n} lançamentos`);

// A file holding several accounts' statements: one is chosen for the import,
// so their lines never mix in one account.
export function StatementChoice({
  parts,
  onChoose,
  onCancel,
}: {
  parts: readonly StatementPart[];
  onChoose: (acctid: string) => void;
  onCancel: () => void;
}) {
  return (
    <div className="statement-choice" data-testid="statement-choice">
      <h3>Este arquivo traz extratos de {parts.length} contas</h3>
      <p className="hint">Escolha qual extrato importar agora; os lançamentos dos outros ficam de fora.</p>
      <ul>
        {parts.map((p) => (
          <li key={p.acctid}>
            <button type="button" className="statement-option" data-acctid={p.acctid} onClick={() => onChoose(p.acctid)}>
              <strong>{statementLabel(p.acctid)}</strong>
              <span className="hint">{linesLabel(p.lines)}</span>
            </button>
          </li>
        ))}
      </ul>
      <div className="statement-choice-actions">
        <button type="button" className="ghost-button" onClick={onCancel}>
          Cancelar
        </button>
      </div>
    </div>
  );
}

// Above the table of a file with several statements: which one is shown, and
// the way back to the choice.
export function ChosenStatement({ acctid, parts, onChange }: { acctid: string; parts: readonly StatementPart[]; onChange: () => void }) {
  if (parts.length < 2) return null;
  const at = parts.findIndex((p) => p.acctid === acctid) + 1;
  return (
    <p className="chosen-statement" data-testid="chosen-statement">
      <span>
        {statementLabel(acctid)} · {at} de {parts.length}
      </span>
      <button type="button" className="link-button" onClick={onChange}>
        Trocar extrato
      </button>
    </p>
  );
}
