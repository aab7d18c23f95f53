import { useCallback, useEffect, useRef, useState } from 'react';
import { Pencil, Trash2 } from 'lucide-react';
import './screens-u3.css';
import { PlanForm } from '../components/PlanForm';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { ErrorBox } from '../components/ErrorBox';
import { Options, SelectField, TextField, focusField } from '../components/FormFields';
import type { Category } from '../services/contract';
import { CATEGORY_TYPES, deleteCategoryErrorText, groupCategories, typeLabel } from '../lib/categories';
import { errorText } from '../lib/errorText';
import { useSyncPulled } from '../lib/events';
import { invoke } from '../services';
import { cloudCopy } from '../services/cloudCopy';
import { Swatches } from './accounts/NewAccountDialog';

type Product = 'transactions' | 'cards';

interface Form {
  id?: string;
  name: string;
  type: string;
  parent: string;
  color: string;
}

const NEW_FORM: Form = { name: '', type: 'expense', parent: '', color: '#a3e635' };

const HEAD: Record<Product, [string, string]> = {
  transactions: ['Categorias de Transacoes', 'Usadas em receitas, despesas e transferencias das contas.'],
  cards: ['Categorias de Cartoes', 'Usadas em compras, estornos e importacoes de cartoes.'],
};

export function uploadCategory(c: Category) {
  cloudCopy().upload('categories', c.id, {
    id: c.id,
    name: c.name,
    type: c.type,
    color: c.color,
    icon: 'circle',
    product: c.product,
    parent_id: c.parent_id ?? null,
  });
}

export function CategoriesScreen() {
  const [product, setProduct] = useState<Product>('transactions');
  const [list, setList] = useState<Category[]>([]);
  const [loading, setLoading] = useState(true);
  // Load and delete failures at the top; the form's own beside its name
  // field (a blank name) or above its buttons (a failed save).
  const [error, setError] = useState<string | null>(null);
  const [formError, setFormError] = useState<{ text: string; name?: boolean } | null>(null);
  const nameRef = useRef<HTMLDivElement>(null);
  const [form, setForm] = useState<Form>(NEW_FORM);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState<Category | null>(null);
  const seq = useRef(0);

  const load = useCallback(async (p: Product) => {
    const mine = ++seq.current;
    try {
      const answer = await invoke('get_categories_list', { product: p });
      if (mine === seq.current) setList(Array.isArray(answer) ? answer : []);
    } catch (e) {
      if (mine === seq.current) setError(errorText(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load(product);
  }, [load, product]);
  useSyncPulled(['categories'], () => void load(product));

  const switchTab = (p: Product) => {
    if (p === product) return;
    setForm(NEW_FORM);
    setError(null);
    setFormError(null);
    setLoading(true);
    setProduct(p);
  };

  const save = async () => {
    setFormError(null);
    const name = form.name.trim();
    if (!name) {
      setFormError({ text: 'Nome da categoria é obrigatório.', name: true });
      focusField(nameRef.current?.querySelector('input'));
      return;
    }
    setSaving(true);
    try {
      const parent_id = form.parent || null;
      const saved = form.id
        ? await invoke('update_category', {
            input: { id: form.id, name, color: form.color, type: form.type, parent_id },
          })
        : await invoke('create_category', {
            input: { name, color: form.color, type: form.type, product, parent_id },
          });
      uploadCategory(saved);
      setForm(NEW_FORM);
      await load(product);
    } catch (e) {
      setFormError({ text: errorText(e) });
    } finally {
      setSaving(false);
    }
  };

  const remove = async (c: Category) => {
    setError(null);
    try {
      await invoke('delete_category', { id: c.id });
      cloudCopy().remove('categories', c.id);
      if (form.id === c.id) setForm(NEW_FORM);
      await load(product);
    } catch (e) {
      setError(deleteCategoryErrorText(c.name, errorText(e)));
    }
  };

  const edit = (c: Category) => {
    setFormError(null);
    setForm({ id: c.id, name: c.name, type: c.type, parent: c.parent_id ?? '', color: c.color });
  };

  const roots = list.filter((c) => !c.parent_id && c.id !== form.id);
  const groups = groupCategories(list);
  const anyRoot = list.some((c) => !c.parent_id);

  const row = (c: Category, sub: boolean) => (
    <li key={c.id} className={sub ? 'cat-row cat-sub' : 'cat-row'} data-category={c.name}>
      <span className="cat-dot" style={{ background: c.color }} />
      <span className="cat-name">
        {sub ? '↳ ' : ''}
        {c.name}
      </span>
      {!sub && <span className="tag">{typeLabel(c.type)}</span>}
      <span className="cat-actions">
        <button type="button" className="ghost-button small" onClick={() => edit(c)}>
          <Pencil size={12} /> Editar
        </button>
        <button type="button" className="icon-button" title="Excluir" onClick={() => setAsking(c)}>
          <Trash2 size={14} />
        </button>
      </span>
    </li>
  );

  return (
    <section className="screen categories-screen" data-screen="category">
      <header className="screen-head">
        <div>
          <span className="eyebrow">Organizacao</span>
          <h1 className="screen-title">{HEAD[product][0]}</h1>
          <p className="dim">{HEAD[product][1]}</p>
        </div>
        <div className="tabs" role="tablist">
          <button type="button" role="tab" aria-selected={product === 'transactions'} onClick={() => switchTab('transactions')}>
            Transacoes
          </button>
          <button type="button" role="tab" aria-selected={product === 'cards'} onClick={() => switchTab('cards')}>
            Cartoes
          </button>
        </div>
      </header>
      <ErrorBox text={error} />
      <div className="plan-layout">
        <PlanForm
          testId="category-form"
          editing={!!form.id}
          title={form.id ? 'Editar categoria' : 'Nova categoria'}
          hint="Categoria principal ou subcategoria"
          saving={saving}
          error={formError && !formError.name ? formError.text : null}
          onSave={save}
          onCancelEdit={() => setForm(NEW_FORM)}
        >
          <div ref={nameRef} className="plan-fields">
            <TextField
              label="Nome"
              name="name"
              placeholder="Ex: Alimentacao, Mercado, Salario..."
              value={form.name}
              onChange={(name) => setForm({ ...form, name })}
            />
            <ErrorBox text={formError?.name ? formError.text : null} />
          </div>
          <SelectField label="Tipo" name="type" value={form.type} onChange={(type) => setForm({ ...form, type })}>
            <Options list={CATEGORY_TYPES} />
          </SelectField>
          <SelectField label="Subcategoria de" name="parent" value={form.parent} onChange={(parent) => setForm({ ...form, parent })}>
            <option value="">Categoria principal</option>
            {roots.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </SelectField>
          <div className="field">
            Cor
            <Swatches value={form.color} onChange={(color) => setForm({ ...form, color })} />
          </div>
        </PlanForm>
        <div className="panel-block" data-testid="category-list">
          <h2>
            Estrutura de categorias por tipo <span className="count">{list.length} itens</span>
          </h2>
          {loading ? (
            <p className="dim">Carregando...</p>
          ) : !anyRoot ? (
            <p className="dim">Nenhuma categoria cadastrada.</p>
          ) : (
            groups.map((g) => (
              <section key={g.key} className="cat-group" data-group={g.key}>
                <h3>
                  {g.title} <span className="count">{g.roots.length}</span>
                </h3>
                <p className="hint">{g.hint}</p>
                {g.roots.length === 0 ? (
                  <p className="dim">Nenhuma categoria deste tipo.</p>
                ) : (
                  <ul className="cat-list">
                    {g.roots.map(({ category, children }) => [row(category, false), ...children.map((c) => row(c, true))])}
                  </ul>
                )}
              </section>
            ))
          )}
        </div>
      </div>
      {asking && (
        <ConfirmDialog
          text={`Excluir "${asking.name}"? Lancamentos vinculados serao movidos para Outros.`}
          onConfirm={() => void remove(asking)}
          onClose={() => setAsking(null)}
        />
      )}
    </section>
  );
}
