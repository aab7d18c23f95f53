import { useState } from 'react';

// A month typed as YYYY-MM (the web view's own month field may be a plain
// text box); each complete month is handed on, leaving the field closes it.
export function MonthField({
  value,
  onChange,
  onDone,
  name,
  autoFocus = true,
}: {
  value: string;
  onChange: (month: string) => void;
  onDone?: () => void;
  name?: string;
  autoFocus?: boolean;
}) {
  const [text, setText] = useState(value);
  return (
    <input
      type="month"
      name={name}
      className="month-input"
      aria-label="Mês da fatura"
      placeholder="aaaa-mm"
      autoFocus={autoFocus}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        if (/^\d{4}-(0[1-9]|1[0-2])$/.test(e.target.value)) onChange(e.target.value);
      }}
      onBlur={() => onDone?.()}
    />
  );
}
