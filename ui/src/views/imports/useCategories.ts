import { useEffect, useState } from 'react';
import { invoke } from '../../services';
import type { NamedCategory } from './importRules';

// The categories of a product ("transactions" or "cards"); none when the read fails.
export function useCategories(product: 'transactions' | 'cards'): NamedCategory[] {
  const [categories, setCategories] = useState<NamedCategory[]>([]);
  useEffect(() => {
    invoke('get_categories_list', { product }).then(
      (list) => setCategories(Array.isArray(list) ? list : []),
      () => setCategories([]),
    );
  }, [product]);
  return categories;
}
