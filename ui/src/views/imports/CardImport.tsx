import { useCallback, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, FileUp, Loader2, Upload } from 'lucide-react';
import { ErrorBox } from '../../components/ErrorBox';
import { Modal } from '../../components/Modal';
import { addMonths, currentMonth } from '../../lib/cards';
import { errorText } from '../../lib/errorText';
import type { LedgerAccount } from '../../lib/ledger';
import { invoke, services } from '../../services';
import { uploadCardRecords } from '../../services/cloudCopy';
import type { CardImportResult, CardImportRow } from '../../services/contract';
import { useAccountService } from '../accounts/accountService';
import { ClassificationTable } from './ClassificationTable';
import { DropArea } from './DropArea';
import type { StatementLine, StatementPart, WorkingRow } from './importRules';
import {
  applyCreditRule,
  CARD_EXTENSIONS,
  cardCheckRows,
  cardImportRows,
  cardReaderFor,
  cardRowsFromOfx,
  cardRowsFromSheet,
  creditNote,
  importable,
  ImportStop,
  linesOf,
  longMonth,
  markRecorded,
  replaceRow,
  statementParts,
  statementSizeError,
  SUPPORTED_CARD_FORMAT,
} from './importRules';
import { MonthField } from './MonthField';
import { RowDialog } from './RowDialog';
import { ChosenStatement, StatementChoice } from './StatementChoice';
import { useCategories } from './useCategories';
import './imports.css';

// " Importar fatura" on the cards screen and its dialog, for the selected
// card and the viewed month; finishing refreshes the screen.
export function CardImportButton({
  card,
  month,
  onDone,
}: {
  card: { id: string; name: string } | null;
  month: string;
  onDone: () => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="ghost-button" onClick={() => setOpen(true)} disabled={!card} data-testid="card-import-open">
        <Upload size={14} /> Importar fatura
      </button>
      {open && card && (
        <Modal title={`Importar fatura · ${card.name}`} onClose={() => setOpen(false)} wide testId="card-import-dialog">
          <CardImport
            cardId={card.id}
            referenceMonth={month}
            onFinished={() => {
              setOpen(false);
              onDone();
            }}
          />
        </Modal>
      )}
    </>
  );
}

function CardImport({ cardId, referenceMonth, onFinished }: { cardId: string; referenceMonth: string; onFinished: () => void }) {
  const { accounts: allAccounts } = useAccountService();
  const accounts = allAccounts as unknown as LedgerAccount[];
  const categories = useCategories('cards');
  // The target starts at the local month read when the dialog opens.
  const [startMonth, setStartMonth] = useState(currentMonth);
  const [month, setMonth] = useState(startMonth);
  const [monthTyping, setMonthTyping] = useState(false);
  const [rows, setRows] = useState<WorkingRow[] | null>(null);
  const [parsing, setParsing] = useState(false);
  const [importing, setImporting] = useState(false);
  const [done, setDone] = useState<CardImportResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<WorkingRow | null>(null);
  // An OFX file with several accounts' statements: the one chosen is imported.
  const [file, setFile] = useState<{ lines: StatementLine[]; parts: StatementPart[]; chosen: string | null } | null>(null);


  // Each file, statement or month starts a new generation: an answer that
  // comes back for an older one is dropped.
  const generation = useRef(0);

  // Marks the lines the card already holds, as the bank import does; a
  // failure leaves them as they are.
  const conciliate = useCallback(
    async (list: WorkingRow[], target: string) => {
      const asked = ++generation.current;
      const check = cardCheckRows(list, target, categories);
      if (check.length === 0) return;
      try {
        const flags = await invoke('conciliate_card_transactions', {
          cardId,
          transactions: check.map((c) => c.line),
        });
        if (asked !== generation.current) return;
        const sent = check.map((c) => c.row);
        setRows((old) => (old ? markRecorded(old, sent, Array.isArray(flags) ? flags : []) : old));
      } catch {
        // the rows stay as they are
      }
    },
    [cardId, categories],
  );

  const show = (list: WorkingRow[]) => {
    setRows(list);
    void conciliate(list, month);
  };

  const changeMonth = (m: string) => {
    setMonth(m);
    if (!rows) return;
    const moved = rows.map((r) => ({ ...r, target_invoice_month: m }));
    setRows(moved);
    void conciliate(moved, m);
  };

  const read = async (path: string) => {
    setError(null);
    const reader = cardReaderFor(path);
    if (!reader) return setError(SUPPORTED_CARD_FORMAT);
    setParsing(true);
    const asked = ++generation.current;
    try {
      if (reader === 'ofx') {
        const answer = await invoke('parse_bank_statement', { path });
        if (asked !== generation.current) return;
        const lines = Array.isArray(answer) ? answer : [];
        const refused = statementSizeError(lines.length);
        if (refused) return setError(refused);
        const parts = statementParts(lines);
        if (parts.length > 1) {
          setFile({ lines, parts, chosen: null });
          return;
        }
        setFile(null);
        show(cardRowsFromOfx(lines, month, categories));
      } else {
        const answer = await invoke('parse_sicredi_xls', { path });
        if (asked !== generation.current) return;
        const lines = Array.isArray(answer) ? answer : [];
        const refused = statementSizeError(lines.length);
        if (refused) return setError(refused);
        show(cardRowsFromSheet(lines, month, categories));
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setParsing(false);
    }
  };

  const chooseFile = async () => {
    try {
      const path = await services().bridge.openFile([{ name: 'Extratos', extensions: CARD_EXTENSIONS }]);
      if (path) await read(path);
    } catch (e) {
      setError(errorText(e));
    }
  };

  // Every change of a row goes through the credit rule again; a row moved to
  // another invoice is looked for there.
  const patch = (fitid: string, p: Partial<WorkingRow>) => {
    setError(null);
    if (!rows) return;
    const next = rows.map((r) => (r.fitid === fitid ? applyCreditRule({ ...r, ...p }, categories) : r));
    setRows(next);
    if (p.target_invoice_month !== undefined) void conciliate(next, month);
  };

  const runImport = async () => {
    if (!rows) return;
    setError(null);
    let transactions: CardImportRow[];
    try {
      transactions = cardImportRows(rows, month, categories);
    } catch (e) {
      if (e instanceof ImportStop) return setError(e.message);
      throw e;
    }
    setImporting(true);
    try {
      const answer = await invoke('import_card_transactions', { cardId, referenceMonth, transactions });
      setDone(answer);
      void uploadCardRecords(cardId);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setImporting(false);
    }
  };

  const chooseStatement = (acctid: string) => {
    if (!file) return;
    setFile({ ...file, chosen: acctid });
    show(cardRowsFromOfx(linesOf(file.lines, acctid), month, categories));
  };

  const reset = () => {
    ++generation.current;
    setFile(null);
    setRows(null);
    setDone(null);
    setError(null);
    const now = currentMonth();
    setStartMonth(now);
    setMonth(now);
  };

  if (done) {
    return (
      <div className="card-import-done" data-testid="card-import-done">
        <h3>Importação concluída</h3>
        <p className="hint">Extrato do cartão processado com sucesso</p>
        <dl className="import-figures">
          {(
            [
              ['Inseridas', done.inserted],
              ['Conciliadas', done.reconciled],
              ['Ignoradas', done.skipped],
              ['Parcelas fut.', done.future_installments_created],
            ] as const
          ).map(([label, n]) => (
            <div key={label} data-figure={label}>
              <dt>{label}</dt>
              <dd>{n}</dd>
            </div>
          ))}
        </dl>
        <footer className="modal-actions">
          <button type="button" className="ghost-button" onClick={reset}>
            Nova importação
          </button>
          <button type="button" className="primary-button" onClick={onFinished}>
            Ver lançamentos
          </button>
        </footer>
      </div>
    );
  }

  const selected = rows?.filter((r) => r.selected).length ?? 0;
  const note = rows ? creditNote(rows, categories) : null;
  return (
    <div className="card-import">
      <div className="target-month" data-testid="target-month">
        <span>Fatura de destino</span>
        <button type="button" className="icon-button" aria-label="Mês anterior" onClick={() => changeMonth(addMonths(month, -1))}>
          <ChevronLeft size={16} />
        </button>
        {monthTyping ? (
          <MonthField name="targetMonth" value={month} onChange={changeMonth} onDone={() => setMonthTyping(false)} />
        ) : (
          <button type="button" className="link-button" data-month={month} onClick={() => setMonthTyping(true)}>
            {longMonth(month)}
          </button>
        )}
        <button type="button" className="icon-button" aria-label="Próximo mês" onClick={() => changeMonth(addMonths(month, 1))}>
          <ChevronRight size={16} />
        </button>
        {month !== startMonth && <span className="tag">≠ mês atual</span>}
      </div>
      {!rows && file ? (
        <StatementChoice parts={file.parts} onChoose={chooseStatement} onCancel={reset} />
      ) : !rows ? (
        <>
          <h3>Importar extrato do cartão</h3>
          <p className="hint">Selecione um arquivo OFX, QFX, XLS ou XLSX</p>
          <DropArea onFile={(path) => void read(path)} onClick={() => void chooseFile()} busy={parsing} testId="card-statement-drop">
            {parsing ? <Loader2 className="spin" size={28} /> : <FileUp size={28} />}
            <strong>Arraste ou selecione</strong>
            <span className="hint">OFX · QFX · XLS · XLSX (Sicredi)</span>
            <button
              type="button"
              className="primary-button"
              disabled={parsing}
              onClick={(e) => {
                e.stopPropagation();
                void chooseFile();
              }}
            >
              Selecionar arquivo
            </button>
          </DropArea>
          <ErrorBox text={error} />
        </>
      ) : (
        <>
          <header className="import-head">
            <h3>
              Classificar lançamentos <span className="count">{rows.length}</span>
            </h3>
            <div className="import-actions">
              <button type="button" className="ghost-button" onClick={reset}>
                Cancelar
              </button>
              <button
                type="button"
                className="primary-button"
                data-testid="import-run"
                disabled={importing || selected === 0}
                onClick={() => void runImport()}
              >
                {importing ? 'Importando...' : `Importar ${selected} selecionadas`}
              </button>
            </div>
          </header>
          {file?.chosen != null && (
            <ChosenStatement
              acctid={file.chosen}
              parts={file.parts}
              onChange={() => {
                setRows(null);
                setFile({ ...file, chosen: null });
              }}
            />
          )}
          {note && <p className="hint credit-summary">{note}</p>}
          <ErrorBox text={error} />
          <ClassificationTable
            mode="card"
            rows={rows}
            categories={categories}
            globalMonth={month}
            onChange={patch}
            onSelectAll={(on) => setRows((old) => (old ? old.map((r) => (importable(r) ? { ...r, selected: on } : r)) : old))}
            onEdit={setEditing}
          />
        </>
      )}
      {editing && (
        <RowDialog
          row={editing}
          mode="card"
          importAccountId=""
          accounts={accounts}
          categories={categories}
          onClose={() => setEditing(null)}
          onSave={(next) => {
            setRows((old) => (old ? replaceRow(old, next) : old));
            setEditing(null);
          }}
        />
      )}
    </div>
  );
}
