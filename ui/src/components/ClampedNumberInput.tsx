import { useState } from 'react';
import type { InputHTMLAttributes } from 'react';

type Props = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> & {
  value: number | undefined;
  clamp: (text: string) => number;
  onChange: (n: number) => void;
};

// A number field whose value is clamped as it is typed. The text typed stays
// on show until the field is left: showing the clamped value at once would
// turn "1" into "2" before the "4" of "14" arrives, making it "24".
export function ClampedNumberInput({ value, clamp, onChange, onBlur, ...rest }: Props) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      {...rest}
      type="number"
      value={draft ?? (value ?? '')}
      onChange={(e) => {
        setDraft(e.target.value);
        onChange(clamp(e.target.value));
      }}
      onBlur={(e) => {
        setDraft(null);
        onBlur?.(e);
      }}
    />
  );
}
