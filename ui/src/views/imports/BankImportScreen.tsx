import { useCallback, useEffect, useRef, useState } from 'react';
import { FileUp, Loader2 } from 'lucide-react';
import { ErrorBox } from '../../components/ErrorBox';
import { errorText } from '../../lib/errorText';
import { utcToday } from '../../lib/format';
import type { LedgerAccount } from '../../lib/ledger';
import type { ScreenProps } from '../../lib/screens';
import { invoke, services } from '../../services';
import { uploadRows } from '../../services/cloudCopy';
import { useAccountService } from '../accounts/accountService';
import { AccountSelect } from '../transactions/AccountSelect';
import { linkedRows } from '../transactions/transactionService';
import { ClassificationTable } from './ClassificationTable';
import { DropArea } from './DropArea';
import type { StatementLine, StatementPart, WorkingRow } from './importRules';
import {
  BANK_EXTENSIONS,
  bankImportPlan,
  bankRows,
  importable,
  linesOf,
  markImported,
  markRecorded,
  replaceRow,
  statementParts,
  statementSizeError,
} from './importRules';
import { RowDialog } from './RowDialog';
import { ChosenStatement, StatementChoice } from './StatementChoice';
import { useCategories } from './useCategories';
import './imports.css';

// The bank statement import: choose the account and the file, mark what the
// account already holds, classify the rows and import the selected ones.
export function BankImportScreen({ params, navigate, onTransactionsChanged }: ScreenProps) {
  const { accounts: allAccounts } = useAccountService();
  const accounts = allAccounts as unknown as LedgerAccount[];
  const categories = useCategories('transactions');
  const [accountId, setAccountId] = useState(params.accountId ?? '');
  const [rows, setRows] = useState<WorkingRow[] | null>(null);
  const [parsing, setParsing] = useState(false);
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<WorkingRow | null>(null);
  // A file with several accounts' statements: its lines, its statements and
  // the one chosen (null while the choice is open).
  const [file, setFile] = useState<{ lines: StatementLine[]; parts: StatementPart[]; chosen: string | null } | null>(null);
  const openedWith = useRef<string | null>(null);


  // Each file or account choice starts a new generation: an answer that
  // comes back for an older one (the user cancelled, or chose again) is dropped.
  const generation = useRef(0);

  // Marks the rows the account already holds; a failure leaves them as they are.
  const conciliate = useCallback(async (list: WorkingRow[], account: string) => {
    const readable = list.filter(importable);
    const asked = ++generation.current;
    if (!account || readable.length === 0) return;
    try {
      const flags = await invoke('conciliate_ofx_transactions', {
        accountId: account,
        transactions: readable.map((r) => ({ fitid: r.fitid, date: r.date, amount: r.amount, description: r.description })),
      });
      if (asked !== generation.current) return;
      setRows((old) => (old ? markRecorded(old, readable, Array.isArray(flags) ? flags : []) : old));
    } catch {
      // the rows stay as they are
    }
  }, []);

  const parse = useCallback(
    async (path: string, account: string) => {
      setParsing(true);
      setError(null);
      try {
        const asked = ++generation.current;
        const answer = await invoke('parse_bank_statement', { path });
        if (asked !== generation.current) return;
        const lines = Array.isArray(answer) ? answer : [];
        const refused = statementSizeError(lines.length);
        if (refused) {
          setError(refused);
          return;
        }
        const parts = statementParts(lines);
        if (parts.length > 1) {
          setFile({ lines, parts, chosen: null });
          return;
        }
        setFile(null);
        const list = bankRows(lines, utcToday());
        setRows(list);
        await conciliate(list, account);
      } catch (e) {
        setError(errorText(e));
      } finally {
        setParsing(false);
      }
    },
    [conciliate],
  );

  // Opened from the transactions screen with a file: parsed at once, once.
  useEffect(() => {
    if (!params.filePath || openedWith.current === params.filePath) return;
    openedWith.current = params.filePath;
    void parse(params.filePath, params.accountId ?? '');
  }, [params.filePath, params.accountId, parse]);

  const chooseFile = async () => {
    let path: string | null = null;
    try {
      path = await services().bridge.openFile([{ name: 'Extratos', extensions: BANK_EXTENSIONS }]);
    } catch (e) {
      setError(errorText(e));
    }
    if (path) void parse(path, accountId);
  };

  // One statement of a file that holds several.
  const chooseStatement = (acctid: string) => {
    if (!file) return;
    setFile({ ...file, chosen: acctid });
    const list = bankRows(linesOf(file.lines, acctid), utcToday());
    setRows(list);
    void conciliate(list, accountId);
  };

  const backToIdle = () => {
    ++generation.current;
    setRows(null);
    setFile(null);
    setError(null);
  };

  const changeAccount = (id: string) => {
    setAccountId(id);
    if (rows) void conciliate(rows, id);
  };

  const selectAll = (on: boolean) => setRows((old) => (old ? old.map((r) => (importable(r) ? { ...r, selected: on } : r)) : old));

  const patch = (fitid: string, p: Partial<WorkingRow>) =>
    setRows((old) => (old ? old.map((r) => (r.fitid === fitid ? { ...r, ...p } : r)) : old));

  const runImport = async () => {
    if (!rows || !accountId) return;
    setImporting(true);
    setError(null);
    const plan = bankImportPlan(rows, accountId);
    let inserted = 0;
    let skipped = 0;
    const done: string[] = [];
    try {
      if (plan.singles.length > 0) {
        const answer = await invoke('import_ofx_transactions', {
          transactions: plan.singles,
        });
        inserted += answer.inserted ?? 0;
        skipped += answer.skipped ?? 0;
        done.push(...plan.singles.map((r) => r.fitid));
        for (const id of answer.inserted_ids ?? []) void linkedRows(id).then((linked) => uploadRows(linked));
      }
      for (const { fitid, input } of plan.series) {
        const created = await invoke('create_transaction_recurrent', { input });
        const list = Array.isArray(created) ? created : [];
        inserted += list.length;
        done.push(fitid);
        uploadRows(list);
      }
    } catch (e) {
      setError(errorText(e));
      // What went in stays in; a second attempt must not write it again.
      setRows((old) => (old ? markImported(old, done) : old));
      setImporting(false);
      onTransactionsChanged();
      return;
    }
    try {
      window.localStorage.setItem('morva_last_import', JSON.stringify({ date: utcToday(), inserted, skipped }));
    } catch {
      // the record is only a reminder
    }
    setImporting(false);
    onTransactionsChanged();
    navigate('transactions', { accountId });
  };

  const selected = rows?.filter((r) => r.selected).length ?? 0;

  if (!rows && file) {
    return (
      <section className="screen import-screen" data-screen="ofxImport">
        <h1 className="screen-title">Importar extrato</h1>
        <StatementChoice parts={file.parts} onChoose={chooseStatement} onCancel={backToIdle} />
      </section>
    );
  }

  if (!rows) {
    return (
      <section className="screen import-screen" data-screen="ofxImport">
        <h1 className="screen-title">Importar extrato</h1>
        <div className="import-idle panel">
          <label className="field">
            Importar para conta
            <AccountSelect name="importAccount" accounts={accounts} value={accountId} onChange={setAccountId} placeholder="Selecione uma conta..." />
          </label>
          {!accountId && <p className="hint">Selecione uma conta antes de importar</p>}
          <DropArea onFile={(path) => void parse(path, accountId)} busy={parsing} testId="statement-drop">
            {parsing ? <Loader2 className="spin" size={28} /> : <FileUp size={28} />}
            <strong>Arraste um extrato aqui</strong>
            <span className="hint">ou selecione manualmente - OFX, QFX, XLSX, PDF</span>
            <button type="button" className="primary-button" onClick={() => void chooseFile()} disabled={parsing}>
              Selecionar extrato
            </button>
          </DropArea>
          <ErrorBox text={error} />
        </div>
      </section>
    );
  }

  return (
    <section className="screen import-screen" data-screen="ofxImport">
      <header className="import-head">
        <h1 className="screen-title">
          Classificar Transações <span className="count">{rows.length}</span>
        </h1>
        <div className="import-actions">
          <AccountSelect name="classifyAccount" accounts={accounts} value={accountId} onChange={changeAccount} placeholder="Selecione a conta..." />
          <button type="button" className="ghost-button" onClick={backToIdle}>
            Cancelar
          </button>
          <button
            type="button"
            className="primary-button"
            data-testid="import-run"
            disabled={importing || selected === 0 || !accountId}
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
      {!accountId && <p className="hint">Selecione uma conta para continuar</p>}
      <ErrorBox text={error} />
      <ClassificationTable mode="bank" rows={rows} categories={categories} onChange={patch} onSelectAll={selectAll} onEdit={setEditing} />
      {editing && (
        <RowDialog
          row={editing}
          mode="bank"
          importAccountId={accountId}
          accounts={accounts}
          categories={categories}
          onClose={() => setEditing(null)}
          onSave={(next) => {
            setRows((old) => (old ? replaceRow(old, next) : old));
            setEditing(null);
          }}
        />
      )}
    </section>
  );
}
