import { useEffect, useRef, useState } from 'react';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import type { Range } from '../../lib/dashboard';
import { calendarDays, monthRange, pickDay, shiftMonth } from '../../lib/dashboard';
import { formatDate, parseLocalDate, toDateText } from '../../lib/format';
import { shortMonth } from '../../lib/periods';

const HEADS = ['D', 'S', 'T', 'Q', 'Q', 'S', 'S'];

export function RangeControl({ range, onRange }: { range: Range; onRange: (r: Range) => void }) {
  const [open, setOpen] = useState(false);
  const [slot, setSlot] = useState<'start' | 'end'>('start');
  const start = parseLocalDate(range.dateFrom) ?? new Date();
  const [view, setView] = useState({ y: start.getFullYear(), m: start.getMonth() });
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const toggle = () => {
    if (!open) {
      onRange(range);
      setView({ y: start.getFullYear(), m: start.getMonth() });
      setSlot('start');
    }
    setOpen(!open);
  };
  const step = (by: number) => {
    const d = new Date(view.y, view.m + by, 1, 12);
    setView({ y: d.getFullYear(), m: d.getMonth() });
  };
  const label = `${formatDate(range.dateFrom)} - ${formatDate(range.dateTo)}`;
  const today = new Date();

  return (
    <div className="range-control" ref={box}>
      <button type="button" className="icon-button" title="Mês anterior" onClick={() => onRange(shiftMonth(range, -1))}>
        <ChevronLeft size={16} />
      </button>
      <button type="button" className="ghost-button range-button" title="Selecionar periodo" onClick={toggle} data-testid="range-button">
        {label}
      </button>
      <button type="button" className="icon-button" title="Próximo mês" onClick={() => onRange(shiftMonth(range, 1))}>
        <ChevronRight size={16} />
      </button>
      {open && (
        <div className="calendar" data-testid="calendar">
          <div className="calendar-head">
            <button type="button" className="icon-button" title="Mes anterior" onClick={() => step(-1)}>
              <ChevronLeft size={14} />
            </button>
            <span>
              {shortMonth(new Date(view.y, view.m, 1, 12))} {view.y}
            </span>
            <button type="button" className="icon-button" title="Proximo mes" onClick={() => step(1)}>
              <ChevronRight size={14} />
            </button>
          </div>
          <div className="calendar-grid">
            {HEADS.map((h, i) => (
              <span key={i} className="calendar-weekday">
                {h}
              </span>
            ))}
            {calendarDays(view.y, view.m).map((day) => {
              const inMonth = Number(day.slice(5, 7)) - 1 === view.m;
              const inRange = day >= range.dateFrom && day <= range.dateTo;
              return (
                <button
                  key={day}
                  type="button"
                  data-day={day}
                  className={`calendar-day${inMonth ? '' : ' outside'}${inRange ? ' in-range' : ''}`}
                  onClick={() => {
                    const next = pickDay(range, slot, day);
                    setSlot(next.slot);
                    onRange(next.range);
                  }}
                >
                  {Number(day.slice(8, 10))}
                </button>
              );
            })}
          </div>
          <div className="calendar-slots">
            <button type="button" className={slot === 'start' ? 'chip active' : 'chip'} onClick={() => setSlot('start')}>
              Inicio {formatDate(range.dateFrom)}
            </button>
            <button type="button" className={slot === 'end' ? 'chip active' : 'chip'} onClick={() => setSlot('end')}>
              Fim {formatDate(range.dateTo)}
            </button>
          </div>
          <div className="calendar-actions">
            <button
              type="button"
              className="ghost-button small"
              onClick={() => onRange({ dateFrom: monthRange(today).dateFrom, dateTo: toDateText(today) })}
            >
              Este mes
            </button>
            <button type="button" className="primary-button" onClick={() => setOpen(false)}>
              Aplicar
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

