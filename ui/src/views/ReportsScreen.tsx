import type { ReactNode } from 'react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { FileDown, RefreshCw } from 'lucide-react';
import './screens-u3.css';
import type { FlowPoint } from '../lib/charts';
import { errorText } from '../lib/errorText';
import { formatDate, formatReais } from '../lib/format';
import type { TxRow } from '../lib/ledger';
import type { ReportModel, ReportPeriod } from '../lib/reports';
import { REPORT_MODELS, REPORT_PERIODS, largestExpenses, percentText, reading, reportRange, savingsRate } from '../lib/reports';
import { invoke } from '../services';
import type { AccountTimeline, CategoryExpense, DashboardSummary, FilteredTransactionsPage } from '../services/contract';
import { ReportFlowChart } from './reports/ReportFlowChart';

interface ReportData {
  summary: DashboardSummary;
  flow: FlowPoint[];
  categories: CategoryExpense[];
  page: FilteredTransactionsPage;
  accounts: AccountTimeline[];
}

const generatedAt = (d: Date) =>
  `${d.toLocaleDateString('pt-BR', { day: '2-digit', month: '2-digit', year: 'numeric' })} ${d.toLocaleTimeString('pt-BR', {
    hour: '2-digit',
    minute: '2-digit',
  })}`;

function Section({ id, title, sub, children }: { id: string; title: string; sub: string; children: ReactNode }) {
  return (
    <section className="report-section" data-section={id}>
      <h2>{title}</h2>
      <p className="hint">{sub}</p>
      {children}
    </section>
  );
}

export function ReportsScreen() {
  const [period, setPeriod] = useState<ReportPeriod>('month');
  const [model, setModel] = useState<ReportModel>(REPORT_MODELS[0]);
  const [data, setData] = useState<ReportData | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [range, setRange] = useState(() => reportRange('month', new Date()));
  const [generated, setGenerated] = useState(() => new Date());
  const seq = useRef(0);

  const load = useCallback(async (p: ReportPeriod) => {
    const mine = ++seq.current;
    const r = reportRange(p, new Date());
    setRange(r);
    setLoading(true);
    setError(null);
    try {
      const dates = { dateFrom: r.dateFrom, dateTo: r.dateTo };
      const [summary, flow, categories, page, accounts] = await Promise.all([
        invoke('get_dashboard_summary', dates),
        invoke('get_cash_flow', dates),
        invoke('get_category_expenses', dates),
        invoke('get_transactions_filtered', {
          accountId: null,
          categoryId: null,
          period: 'custom',
          ...dates,
          search: null,
          page: 1,
          pageSize: 250,
        }),
        invoke('get_accounts_with_timeline'),
      ]);
      if (mine !== seq.current) return;
      setData({ summary, flow: flow ?? [], categories: categories ?? [], page, accounts: accounts ?? [] });
      setGenerated(new Date());
    } catch (e) {
      if (mine === seq.current) setError(errorText(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load(period);
  }, [load, period]);

  const body = () => {
    if (loading) return <p className="dim">Gerando relatorio...</p>;
    if (error || !data) return <p className="error-box">Nao foi possivel gerar o relatorio: {error}</p>;
    const { summary: s, flow, categories, page, accounts } = data;
    const top = categories[0];
    const largestCat = Math.max(0, ...categories.slice(0, 8).map((c) => c.total));
    const largestBal = Math.max(0, ...accounts.map((a) => Math.abs(a.balance)));
    const figure = (label: string, value: string, cls = '') => (
      <div className="report-figure" data-figure={label}>
        <span className="tile-label">{label}</span>
        <strong className={cls}>{value}</strong>
      </div>
    );
    const parts: Record<string, ReactNode> = {
      summary: (
        <Section id="summary" title="Resumo" sub="Indicadores principais">
          <div className="report-figures">
            {figure('Saldo consolidado', formatReais(s.total_balance))}
            {figure('Receitas', formatReais(s.month_income))}
            {figure('Despesas', formatReais(s.month_expense))}
            {figure('Resultado', formatReais(s.net_month), s.net_month < 0 ? 'negative' : '')}
            {figure('Taxa de sobra', percentText(savingsRate(s)))}
            {figure('Lancamentos', String(page?.total ?? 0))}
          </div>
          <p className="report-reading" data-testid="report-reading">
            {reading(s, top)}
          </p>
        </Section>
      ),
      flow: (
        <Section id="flow" title="Fluxo" sub="Receitas, despesas e saldo acumulado">
          {flow.length === 0 ? <p className="dim">Nenhuma movimentacao no periodo.</p> : <ReportFlowChart points={flow} />}
        </Section>
      ),
      categories: (
        <Section id="categories" title="Despesas" sub="Distribuicao por categoria">
          {categories.length === 0 ? (
            <p className="dim">Nenhuma despesa categorizada no periodo.</p>
          ) : (
            <ul className="report-bars">
              {categories.slice(0, 8).map((c) => (
                <li key={c.category_id}>
                  <div className="report-bar-head">
                    <span>{c.category_name}</span>
                    <span className="hint">{c.percentage}% das despesas</span>
                    <strong>{formatReais(c.total)}</strong>
                  </div>
                  <div className="bar">
                    <div className="bar-fill" style={{ width: `${largestCat > 0 ? (c.total / largestCat) * 100 : 0}%`, background: c.color }} />
                  </div>
                </li>
              ))}
            </ul>
          )}
        </Section>
      ),
      accounts: (
        <Section id="accounts" title="Contas" sub="Saldos e movimento por conta">
          {accounts.length === 0 ? (
            <p className="dim">Nenhuma conta ativa para analisar.</p>
          ) : (
            <div className="report-accounts">
              {accounts.map((a) => (
                <div key={a.id} className="report-account">
                  <div className="report-bar-head">
                    <span>{a.name}</span>
                    <strong className={a.balance < 0 ? 'negative' : ''}>{formatReais(a.balance)}</strong>
                  </div>
                  <div className="bar">
                    <div className="bar-fill" style={{ width: `${largestBal > 0 ? (Math.abs(a.balance) / largestBal) * 100 : 0}%` }} />
                  </div>
                  <span className="hint">
                    Receitas 6m: {formatReais(a.monthly.reduce((t, m) => t + m.income, 0))}
                  </span>
                  <span className="hint">
                    Despesas 6m: {formatReais(a.monthly.reduce((t, m) => t + m.expense, 0))}
                  </span>
                </div>
              ))}
            </div>
          )}
        </Section>
      ),
      largest: (
        <Section id="largest" title="Detalhamento" sub="Maiores despesas do periodo">
          {largestExpenses<TxRow>(page?.items ?? []).length === 0 ? (
            <p className="dim">Nenhuma despesa encontrada no periodo.</p>
          ) : (
            <table className="report-table">
              {/* Fixed widths: a long description wraps in its own column
                  instead of pushing the others off the page. */}
              <colgroup>
                <col className="col-date" />
                <col />
                <col className="col-name" />
                <col className="col-name" />
                <col className="col-value" />
              </colgroup>
              <thead>
                <tr>
                  <th>Data</th>
                  <th>Descricao</th>
                  <th>Categoria</th>
                  <th>Conta</th>
                  <th className="num">Valor</th>
                </tr>
              </thead>
              <tbody>
                {largestExpenses<TxRow>(page?.items ?? []).map((r) => (
                  <tr key={r.id}>
                    <td>{formatDate(r.date)}</td>
                    <td>{r.description}</td>
                    <td>{r.category_name ?? ''}</td>
                    <td>{r.account_name ?? ''}</td>
                    <td className="num">{formatReais(Math.abs(r.amount))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </Section>
      ),
    };
    return model.sections.map((id) => <div key={id}>{parts[id]}</div>);
  };

  return (
    <section className="screen reports-screen" data-screen="reports">
      <header className="screen-head report-toolbar">
        <div>
          <h1 className="screen-title">Relatorios</h1>
          <p className="dim">Analises financeiras</p>
        </div>
        <div className="screen-actions">
          <div className="segmented" role="group">
            {REPORT_PERIODS.map(([id, text]) => (
              <button key={id} type="button" className={period === id ? 'chip active' : 'chip'} onClick={() => setPeriod(id)}>
                {text}
              </button>
            ))}
          </div>
          <button type="button" className="ghost-button" onClick={() => void load(period)}>
            <RefreshCw size={14} /> Atualizar
          </button>
          <button type="button" className="primary-button" onClick={() => window.print()}>
            <FileDown size={14} /> Salvar PDF
          </button>
        </div>
      </header>
      <div className="report-layout">
        <nav className="report-models" aria-label="Modelos">
          {REPORT_MODELS.map((m) => (
            <button
              key={m.id}
              type="button"
              className={m.id === model.id ? 'report-model active' : 'report-model'}
              data-model={m.id}
              onClick={() => setModel(m)}
            >
              <strong>{m.label}</strong>
              <span className="hint">{m.description}</span>
            </button>
          ))}
        </nav>
        <article id="morva-report-print" className="report-body">
          <header className="report-cover">
            <span className="eyebrow">Morva Financas</span>
            <h2>Relatorio {model.label}</h2>
            <p>{model.description}</p>
            <p className="hint">
              {formatDate(range.dateFrom)} a {formatDate(range.dateTo)}
            </p>
            <p className="hint">Gerado em {generatedAt(generated)}</p>
          </header>
          {body()}
        </article>
      </div>
    </section>
  );
}
