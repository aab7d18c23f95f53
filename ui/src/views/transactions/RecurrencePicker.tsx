import { ClampedNumberInput } from '../../components/ClampedNumberInput';
import type { Recurrence } from '../../lib/recurrence';
import {
  FREQUENCIES,
  RECURRENCE_TYPES,
  chooseType,
  clampCount,
  clampInterval,
  countLabel,
  nextOccurrenceText,
  recurrencePreview,
} from '../../lib/recurrence';

// The recurrence of a new series: its type, frequency or count, and the
// weekend rule.
export function RecurrencePicker({
  value,
  onChange,
  total,
  today,
}: {
  value: Recurrence;
  onChange: (v: Recurrence) => void;
  total: number;
  today: string;
}) {
  const next = nextOccurrenceText(value, today);
  return (
    <div className="recurrence-picker" data-testid="recurrence-picker">
      <div className="segmented" role="radiogroup">
        {RECURRENCE_TYPES.map(([type, label]) => (
          <button
            key={type}
            type="button"
            role="radio"
            aria-checked={value.type === type}
            className={value.type === type ? 'chip active' : 'chip'}
            data-recurrence={type}
            onClick={() => onChange(chooseType(value, type))}
          >
            {label}
          </button>
        ))}
      </div>
      {value.type === 'fixed' && (
        <div className="segmented">
          {FREQUENCIES.map(([f, label]) => (
            <button
              key={f}
              type="button"
              className={value.frequency === f ? 'chip active' : 'chip'}
              data-frequency={f}
              onClick={() => onChange({ ...value, frequency: f })}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      {(value.type === 'installment' || value.type === 'custom_days') && (
        <label className="field">
          {countLabel(value.type)}
          <ClampedNumberInput
            name="recurrenceCount"
            value={value.count}
            clamp={(text) => clampCount(value.type, text)}
            onChange={(count) => onChange({ ...value, count })}
          />
        </label>
      )}
      {value.type === 'custom_days' && (
        <div className="field-row">
          A cada
          <ClampedNumberInput
            name="recurrenceInterval"
            className="short-input"
            value={value.interval}
            clamp={clampInterval}
            onChange={(interval) => onChange({ ...value, interval })}
          />
          dias
        </div>
      )}
      {recurrencePreview(value, total).map((line) => (
        <p key={line} className="hint">
          {line}
        </p>
      ))}
      {next && <p className="hint">{next}</p>}
      {value.type !== 'single' && (
        <label className="check">
          <input
            type="checkbox"
            name="adjustWeekend"
            checked={!!value.adjust_weekend}
            onChange={(e) => onChange({ ...value, adjust_weekend: e.target.checked })}
          />
          Antecipar para sexta se cair no fim de semana
        </label>
      )}
    </div>
  );
}
