import { useEffect, useState } from 'react';
import type { NotificationPreferences } from '../../services/contract';
import { cardsAndLoansOn, numberFieldValue, timeFieldComplete } from '../../lib/notifications';

type Prefs = NotificationPreferences;
type Change = (input: Partial<Prefs>) => void;

const SWITCHES: { label: string; help: string; on: (p: Prefs) => boolean; fields: (keyof Prefs)[] }[] = [
  { label: 'Notificações', help: 'Ativa a central e os avisos do sistema.', on: (p) => p.enabled, fields: ['enabled'] },
  {
    label: 'Vencimentos no dia',
    help: 'Prioriza despesas, faturas e parcelas de hoje.',
    on: (p) => p.notify_due_day,
    fields: ['notify_due_day'],
  },
  {
    label: 'Despesas futuras',
    help: 'Avisa antes para evitar surpresas.',
    on: (p) => p.notify_upcoming_expenses,
    fields: ['notify_upcoming_expenses'],
  },
  {
    label: 'Receitas futuras',
    help: 'Mostra entradas previstas com tom informativo.',
    on: (p) => p.notify_upcoming_income,
    fields: ['notify_upcoming_income'],
  },
  {
    label: 'Faturas e parcelas',
    help: 'Inclui cartões, empréstimos e crediário.',
    on: cardsAndLoansOn,
    fields: ['notify_card_invoices', 'notify_loans'],
  },
  {
    label: 'Orcamentos',
    help: 'Avisa quando um limite mensal esta perto ou foi ultrapassado.',
    on: (p) => p.notify_budgets,
    fields: ['notify_budgets'],
  },
];

const TIMES: { label: string; field: 'quiet_hours_start' | 'quiet_hours_end' }[] = [
  { label: 'Silêncio inicia', field: 'quiet_hours_start' },
  { label: 'Silêncio termina', field: 'quiet_hours_end' },
];

const NUMBERS: {
  label: string;
  field: 'advance_days_expense' | 'advance_days_income' | 'max_native_per_day';
  max: number;
}[] = [
  { label: 'Antecedência despesas', field: 'advance_days_expense', max: 14 },
  { label: 'Antecedência receitas', field: 'advance_days_income', max: 14 },
  { label: 'Máximo por dia', field: 'max_native_per_day', max: 8 },
];

// A text field sent on every change; what was typed shows until the stored
// record comes back (or springs back when the update fails).
function useDrafts(prefs: Prefs) {
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  useEffect(() => setDrafts({}), [prefs]);
  const setDraft = (field: string, text: string | null) =>
    setDrafts((d) => {
      const next = { ...d };
      if (text === null) delete next[field];
      else next[field] = text;
      return next;
    });
  return [drafts, setDraft] as const;
}

export function NotificationSettings({ prefs, onChange }: { prefs: Prefs; onChange: Change }) {
  const [drafts, setDraft] = useDrafts(prefs);
  return (
    <div className="notif-settings" data-testid="notification-settings">
      {SWITCHES.map((s) => {
        const on = s.on(prefs);
        return (
          <label key={s.label} className="notif-switch">
            <span className="notif-switch-text">
              <strong>{s.label}</strong>
              <small>{s.help}</small>
            </span>
            <input
              type="checkbox"
              role="switch"
              checked={on}
              data-field={s.fields.join(' ')}
              onChange={(e) => {
                const value = e.target.checked;
                onChange(Object.fromEntries(s.fields.map((f) => [f, value])));
              }}
            />
          </label>
        );
      })}
      <div className="notif-fields">
        {TIMES.map((t) => (
          <label key={t.field} className="notif-field">
            <span>{t.label}</span>
            <input
              type="text"
              inputMode="numeric"
              placeholder="hh:mm"
              maxLength={5}
              name={t.field}
              value={drafts[t.field] ?? prefs[t.field]}
              onChange={(e) => {
                const text = e.target.value;
                setDraft(t.field, text);
                if (timeFieldComplete(text)) onChange({ [t.field]: text });
              }}
              // A time left half typed shows the stored one again.
              onBlur={() => {
                const text = drafts[t.field];
                if (text !== undefined && !timeFieldComplete(text)) setDraft(t.field, null);
              }}
            />
          </label>
        ))}
        {NUMBERS.map((n) => (
          <label key={n.field} className="notif-field">
            <span>{n.label}</span>
            <input
              type="number"
              name={n.field}
              min={0}
              max={n.max}
              value={drafts[n.field] ?? String(prefs[n.field])}
              onChange={(e) => {
                setDraft(n.field, e.target.value);
                onChange({ [n.field]: numberFieldValue(e.target.value) });
              }}
            />
          </label>
        ))}
      </div>
    </div>
  );
}
