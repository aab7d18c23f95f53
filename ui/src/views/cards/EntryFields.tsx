import { useEffect, useState } from 'react';
import { SelectField, TextField } from '../../components/FormFields';
import { invoke } from '../../services';
import type { Category } from '../../services/contract';

export const CREDIT_CATEGORIES = ['Estorno', 'Desconto', 'Isenção de Anuidade', 'Pagamento', 'Adiantamento'];

export type EntryKind = 'expense' | 'credit';

// The card categories an expense can take, by name.
export function useCardCategories(): Category[] {
  const [categories, setCategories] = useState<Category[]>([]);
  useEffect(() => {
    invoke('get_categories_list', { product: 'cards' })
      .then((c) => setCategories(Array.isArray(c) ? c.filter((x) => x.type === 'expense' || x.type === 'both') : []))
      .catch(() => setCategories([]));
  }, []);
  return categories;
}

// "Despesa" / "Crédito".
export function KindButtons({ kind, onChange }: { kind: EntryKind; onChange: (k: EntryKind) => void }) {
  return (
    <div className="segmented" role="group" aria-label="Tipo">
      {(
        [
          ['expense', 'Despesa'],
          ['credit', 'Crédito'],
        ] as const
      ).map(([k, l]) => (
        <button key={k} type="button" className={kind === k ? 'chip active' : 'chip'} onClick={() => onChange(k)}>
          {l}
        </button>
      ))}
    </div>
  );
}

// Credits offer their own names first; a stored name no longer listed stays choosable.
export function CategorySelect({
  kind,
  value,
  onChange,
  categories,
}: {
  kind: EntryKind;
  value: string;
  onChange: (v: string) => void;
  categories: readonly Category[];
}) {
  const listed = (kind === 'credit' ? CREDIT_CATEGORIES : ['Outros']).includes(value) || categories.some((c) => c.name === value);
  return (
    <SelectField label="Categoria" name="category" value={value} onChange={onChange}>
      {kind === 'credit' ? (
        <>
          {CREDIT_CATEGORIES.map((c) => (
            <option key={c}>{c}</option>
          ))}
          <option disabled>──────────</option>
        </>
      ) : (
        <option>Outros</option>
      )}
      {categories
        .filter((c) => c.name !== 'Outros')
        .map((c) => (
          <option key={c.name}>{c.name}</option>
        ))}
      {value && !listed && <option>{value}</option>}
    </SelectField>
  );
}

export function NotesField({ value, onChange, placeholder }: { value: string; onChange: (v: string) => void; placeholder: string }) {
  return (
    <TextField
      label={
        <span>
          Observações <small>(opcional)</small>
        </span>
      }
      name="notes"
      placeholder={placeholder}
      value={value}
      onChange={onChange}
    />
  );
}
