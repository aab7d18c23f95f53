import { useCallback, useEffect, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight, RefreshCw } from 'lucide-react';
import './screens-u3.css';
import { PlanForm } from '../components/PlanForm';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { ErrorBox } from '../components/ErrorBox';
import { MoneyField, TextField, focusField } from '../components/FormFields';
import type { BudgetField, BudgetForm } from '../lib/budgets';
import { barWidth, budgetPayload, centsToBudgetText, newBudgetForm, pairKey, usedText } from '../lib/budgets';
import type { BudgetSummary, BudgetWithProgress, Category } from '../services/contract';
import { errorText } from '../lib/errorText';
import { useSyncPulled } from '../lib/events';
import { formatCents, toDateText } from '../lib/format';
import { monthLabel } from '../lib/periods';
import { invoke } from '../services';

const ZERO: BudgetSummary = {
  month: '',
  total_budget_cents: 0,
  total_spent_cents: 0,
  total_remaining_cents: 0,
  used_percent: 0,
  over_budget_count: 0,
  near_limit_count: 0,
  healthy_count: 0,
};

const thisMonth = () => toDateText(new Date()).slice(0, 7);
const monthDate = (month: string) => new Date(Number(month.slice(0, 4)), Number(month.slice(5, 7)) - 1, 1, 12);
const stepMonth = (month: string, by: number) => {
  const d = monthDate(month);
  return toDateText(new Date(d.getFullYear(), d.getMonth() + by, 1, 12)).slice(0, 7);
};
const MONTH_NAMES = Array.from({ length: 12 }, (_, i) =>
  new Date(2024, i, 1, 12).toLocaleDateString('pt-BR', { month: 'long' }),
);

const STATUS_TEXT: Record<string, string> = { over: 'Acima do limite', near: 'Perto do limite' };

// The month of the form: a month name and a year, never the web view's own
// month field, which follows the system locale.
function MonthPicker({ value, onChange }: { value: string; onChange: (m: string) => void }) {
  const y = Number(value.slice(0, 4));
  const m = value.slice(5, 7);
  const now = new Date().getFullYear();
  const years = Array.from(new Set([y, ...Array.from({ length: 11 }, (_, i) => now - 5 + i)])).sort();
  return (
    <div className="field">
      Mes
      <div className="month-picker">
        <select name="monthNumber" aria-label="Mes" value={m} onChange={(e) => onChange(`${y}-${e.target.value}`)}>
          {MONTH_NAMES.map((n, i) => (
            <option key={n} value={String(i + 1).padStart(2, '0')}>
              {n}
            </option>
          ))}
        </select>
        <select name="year" aria-label="Ano" value={y} onChange={(e) => onChange(`${e.target.value}-${m}`)}>
          {years.map((v) => (
            <option key={v} value={v}>
              {v}
            </option>
          ))}
        </select>
      </div>
    </div>
  );
}

export function BudgetsScreen() {
  const [month, setMonth] = useState(thisMonth);
  const [summary, setSummary] = useState<BudgetSummary>(ZERO);
  const [budgets, setBudgets] = useState<BudgetWithProgress[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  // A refused field's text shows beside it; a failed save's above the buttons.
  const [formError, setFormError] = useState<{ text: string; field?: BudgetField } | null>(null);
  const formRef = useRef<HTMLDivElement>(null);
  const [form, setForm] = useState<BudgetForm>(() => newBudgetForm(thisMonth()));
  const [saving, setSaving] = useState(false);
  const [cats, setCats] = useState<{ transactions: Category[]; cards: Category[] }>({ transactions: [], cards: [] });
  const [asking, setAsking] = useState<BudgetWithProgress | null>(null);
  const seq = useRef(0);

  const load = useCallback(async (m: string) => {
    const mine = ++seq.current;
    try {
      const answer = await invoke('get_budgets', { month: m });
      if (mine !== seq.current) return;
      setSummary(answer?.summary ?? ZERO);
      setBudgets(Array.isArray(answer?.budgets) ? answer.budgets : []);
      setLoadError(null);
    } catch (e) {
      if (mine === seq.current) setLoadError(errorText(e));
    } finally {
      if (mine === seq.current) setLoaded(true);
    }
  }, []);

  const loadCategories = useCallback(async () => {
    try {
      const [transactions, cards] = await Promise.all([
        invoke('get_categories_list', { product: 'transactions' }),
        invoke('get_categories_list', { product: 'cards' }),
      ]);
      setCats({ transactions: transactions ?? [], cards: cards ?? [] });
    } catch (e) {
      setLoadError(errorText(e));
    }
  }, []);

  useEffect(() => {
    void load(month);
  }, [load, month]);
  useEffect(() => {
    void loadCategories();
  }, [loadCategories]);
  useSyncPulled(['categories'], () => void loadCategories());

  const goTo = (m: string) => {
    setMonth(m);
    setForm(newBudgetForm(m));
    setFormError(null);
  };

  const save = async () => {
    setFormError(null);
    const checked = budgetPayload(form);
    if ('error' in checked) {
      setFormError({ text: checked.error, field: checked.field });
      // The field takes the focus, which brings it (and its text) into view.
      focusField(
        formRef.current?.querySelector<HTMLElement>(
          checked.field === 'categories' ? '.chip-wrap button' : `[name="${checked.field}"]`,
        ),
      );
      return;
    }
    setSaving(true);
    try {
      const { payload } = checked;
      if (form.id) await invoke('update_budget', { input: { id: form.id, ...payload } });
      else await invoke('create_budget', { input: payload });
      setMonth(payload.month);
      setForm(newBudgetForm(payload.month));
      await load(payload.month);
    } catch (e) {
      setFormError({ text: errorText(e) });
    } finally {
      setSaving(false);
    }
  };

  const remove = async (b: BudgetWithProgress) => {
    setFormError(null);
    try {
      await invoke('delete_budget', { id: b.id });
      if (form.id === b.id) setForm(newBudgetForm(month));
      await load(month);
    } catch (e) {
      setLoadError(errorText(e));
    }
  };

  const edit = (b: BudgetWithProgress) => {
    setFormError(null);
    setForm({
      id: b.id,
      name: b.name,
      month: b.month,
      amount: centsToBudgetText(b.amount_cents),
      alert_threshold: b.alert_threshold,
      notes: b.notes ?? '',
      categories: b.categories.map((c) => ({ product: c.product, category_id: c.category_id })),
    });
  };

  const toggle = (product: string, category_id: string) => {
    const key = pairKey({ product, category_id });
    const has = form.categories.some((p) => pairKey(p) === key);
    setForm({
      ...form,
      categories: has ? form.categories.filter((p) => pairKey(p) !== key) : [...form.categories, { product, category_id }],
    });
  };

  const chips = (product: 'transactions' | 'cards', title: string) => (
    <div className="field">
      {title}
      <div className="chip-wrap" data-product={product}>
        {cats[product]
          .filter((c) => c.type !== 'income')
          .map((c) => {
            const on = form.categories.some((p) => p.product === product && p.category_id === c.id);
            return (
              <button
                key={c.id}
                type="button"
                className={on ? 'chip active' : 'chip'}
                aria-pressed={on}
                data-category={c.name}
                onClick={() => toggle(product, c.id)}
              >
                {c.name}
              </button>
            );
          })}
      </div>
    </div>
  );

  const fieldError = (field: BudgetField) => (
    <ErrorBox text={formError?.field === field ? formError.text : null} />
  );

  const s = summary;
  const alarm = s.over_budget_count > 0 ? ' alarm' : s.near_limit_count > 0 ? ' warn' : '';
  const label = monthLabel(monthDate(month));

  return (
    <section className="screen budgets-screen" data-screen="budgets">
      <header className="screen-head">
        <div>
          <span className="eyebrow">Planejamento mensal</span>
          <h1 className="screen-title">Orcamentos</h1>
          <p className="dim">Planeje limites por categoria e acompanhe o consumo conforme os gastos forem classificados.</p>
        </div>
        <div className="screen-actions">
          <div className="period-nav">
            <button type="button" className="icon-button" title="Mes anterior" onClick={() => goTo(stepMonth(month, -1))}>
              <ChevronLeft size={16} />
            </button>
            <span className="period-label" data-testid="budget-month">
              {label}
            </span>
            <button type="button" className="icon-button" title="Proximo mes" onClick={() => goTo(stepMonth(month, 1))}>
              <ChevronRight size={16} />
            </button>
          </div>
          <button type="button" className="ghost-button" onClick={() => void load(month)}>
            <RefreshCw size={14} /> Atualizar
          </button>
        </div>
      </header>
      <ErrorBox text={loadError} />
      <div className="tiles">
        <div className="tile" data-tile="planned">
          <span className="tile-label">Planejado</span>
          <span className="tile-value">{formatCents(s.total_budget_cents)}</span>
        </div>
        <div className={s.total_spent_cents > s.total_budget_cents ? 'tile alarm' : 'tile'} data-tile="spent">
          <span className="tile-label">Consumido</span>
          <span className="tile-value">{formatCents(s.total_spent_cents)}</span>
        </div>
        <div className={s.total_remaining_cents < 0 ? 'tile alarm' : 'tile'} data-tile="available">
          <span className="tile-label">Disponivel</span>
          <span className="tile-value">{formatCents(s.total_remaining_cents)}</span>
        </div>
        <div className={`tile${alarm}`} data-tile="alerts">
          <span className="tile-label">Alertas</span>
          <span className="tile-value">
            {s.over_budget_count} acima / {s.near_limit_count} perto
          </span>
        </div>
      </div>
      <div className="panel-block usage" data-testid="budget-usage">
        <div className="usage-head">
          <span>Consumo geral dos orcamentos</span>
          <strong>{usedText(s.used_percent)}</strong>
        </div>
        <div className="bar">
          <div className="bar-fill" style={{ width: barWidth(s.used_percent) }} />
        </div>
      </div>
      <div className="plan-layout">
        <PlanForm
          testId="budget-form"
          editing={!!form.id}
          title={form.id ? 'Editar orcamento' : 'Novo orcamento'}
          hint="Limite mensal por categorias"
          saving={saving}
          error={formError && !formError.field ? formError.text : null}
          onSave={save}
          onCancelEdit={() => setForm(newBudgetForm(month))}
        >
          <div ref={formRef} className="plan-fields">
            <TextField
              label="Nome"
              name="name"
              placeholder="Ex: Mercado, Transporte, Lazer..."
              value={form.name}
              onChange={(name) => setForm({ ...form, name })}
            />
            {fieldError('name')}
            <MonthPicker value={form.month} onChange={(m) => setForm({ ...form, month: m })} />
            <MoneyField label="Valor" name="amount" value={form.amount} onChange={(amount) => setForm({ ...form, amount })} />
            {fieldError('amount')}
            <label className="field">
              Alerta em {form.alert_threshold}%
              <input
                type="range"
                name="alert"
                min={50}
                max={100}
                step={5}
                value={form.alert_threshold}
                onChange={(e) => setForm({ ...form, alert_threshold: Number(e.target.value) })}
              />
            </label>
            {chips('transactions', 'Categorias de transacoes')}
            {chips('cards', 'Categorias de cartoes')}
            {fieldError('categories')}
            <TextField label="Notas" name="notes" placeholder="Opcional" value={form.notes} onChange={(notes) => setForm({ ...form, notes })} />
          </div>
        </PlanForm>
        <div className="budget-list" data-testid="budget-list">
          {!loaded ? (
            [0, 1, 2].map((i) => <div key={i} className="panel-block placeholder budget-card" />)
          ) : budgets.length === 0 ? (
            <p className="dim empty-line">Nenhum orcamento criado para {label.charAt(0).toLowerCase() + label.slice(1)}.</p>
          ) : (
            budgets.map((b) => (
              <article key={b.id} className={`panel-block budget-card status-${b.status}`} data-budget={b.name}>
                <header className="budget-head">
                  <div>
                    <h3>{b.name}</h3>
                    <span className="hint">
                      {STATUS_TEXT[b.status] ?? 'Dentro do plano'} · alerta em {b.alert_threshold}%
                    </span>
                  </div>
                  <div className="budget-actions">
                    <button type="button" className="ghost-button small" onClick={() => edit(b)}>
                      Editar
                    </button>
                    <button type="button" className="ghost-button small" onClick={() => setAsking(b)}>
                      Excluir
                    </button>
                  </div>
                </header>
                <div className="budget-figures">
                  <span>
                    Planejado <strong>{formatCents(b.amount_cents)}</strong>
                  </span>
                  <span>
                    Gasto <strong data-field="spent">{formatCents(b.spent_cents)}</strong>
                  </span>
                  <span className={b.remaining_cents < 0 ? 'negative' : ''}>
                    {b.remaining_cents < 0 ? 'Excedido' : 'Restante'} <strong>{formatCents(Math.abs(b.remaining_cents))}</strong>
                  </span>
                </div>
                <div className="bar">
                  <div className="bar-fill" style={{ width: barWidth(b.used_percent) }} />
                </div>
                <div className="chip-wrap">
                  {b.categories.map((c) => (
                    <span key={`${c.product}:${c.category_id}`} className="chip">
                      {c.category_name} {formatCents(c.spent_cents)}
                    </span>
                  ))}
                </div>
              </article>
            ))
          )}
        </div>
      </div>
      {asking && (
        <ConfirmDialog
          text={`Excluir o orcamento "${asking.name}"?`}
          onConfirm={() => void remove(asking)}
          onClose={() => setAsking(null)}
        />
      )}
    </section>
  );
}
