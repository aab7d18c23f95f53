import { ChevronLeft, ChevronRight } from 'lucide-react';
import { addMonths, monthTitle } from '../../lib/cards';

// A month chosen by steps, written in Portuguese whatever the system locale
// (the web view's month field follows the system and may not exist at all).
export function MonthStepper({
  label,
  value,
  onChange,
  name,
}: {
  label?: string;
  value: string;
  onChange: (month: string) => void;
  name?: string;
}) {
  return (
    <div className="month-stepper" data-name={name}>
      {label && <span>{label}</span>}
      <div>
        <button type="button" className="icon-button" aria-label="Mês anterior" title="Mês anterior" onClick={() => onChange(addMonths(value, -1))}>
          <ChevronLeft size={16} />
        </button>
        <strong data-month={value}>{monthTitle(value)}</strong>
        <button type="button" className="icon-button" aria-label="Próximo mês" title="Próximo mês" onClick={() => onChange(addMonths(value, 1))}>
          <ChevronRight size={16} />
        </button>
      </div>
    </div>
  );
}
