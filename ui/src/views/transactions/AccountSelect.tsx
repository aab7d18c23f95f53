import type { FocusEvent } from 'react';
import type { LedgerAccount } from '../../lib/ledger';
import { groupedAccountOptions } from '../../lib/ledger';

// A select over the grouped account list: roots holding money first, each
// root with children as an option group.
export function AccountSelect({
  name,
  accounts,
  value,
  onChange,
  excludedId,
  placeholder,
  onBlur,
}: {
  name: string;
  accounts: readonly LedgerAccount[];
  value: string;
  onChange: (id: string) => void;
  excludedId?: string | null;
  placeholder?: string;
  onBlur?: (e: FocusEvent<HTMLSelectElement>) => void;
}) {
  const options = groupedAccountOptions(accounts, excludedId);
  return (
    <select name={name} value={value} onChange={(e) => onChange(e.target.value)} onBlur={onBlur}>
      {placeholder !== undefined && <option value="">{placeholder}</option>}
      {options.map((o) =>
        o.kind === 'option' ? (
          <option key={o.id} value={o.id}>
            {o.label}
          </option>
        ) : (
          <optgroup key={o.label + o.options[0].id} label={o.label}>
            {o.options.map((c) => (
              <option key={c.id} value={c.id}>
                {c.label}
              </option>
            ))}
          </optgroup>
        ),
      )}
    </select>
  );
}
