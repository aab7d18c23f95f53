import { useEffect, useState } from 'react';
import { LoaderCircle, X } from 'lucide-react';
import { useEscape } from '../components/Modal';
import { Markdown } from './markdown';
import './auth.css';

export const DOCUMENT_PATH = '/privacy-policy.md';

let loaded: string | null = null;

// Read once; a failed read is tried again at the next opening. The asset
// server answers unknown paths with the interface's page, which is no document.
export async function loadDocument(fetcher: typeof fetch = fetch): Promise<string> {
  if (loaded !== null) return loaded;
  const res = await fetcher(DOCUMENT_PATH);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const text = await res.text();
  if (/^\s*<(!doctype|html)/i.test(text)) throw new Error('not the document');
  loaded = text;
  return text;
}

export function forgetLoadedDocument(): void {
  loaded = null;
}

type Load = { kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; text: string };

// The terms of use and privacy document: read from links, or accepted in the
// sign-in's terms step.
export function DocumentDialog({
  mode,
  onClose,
  onAccept,
}: {
  mode: 'read' | 'accept';
  onClose: () => void;
  onAccept?: () => Promise<void>;
}) {
  const [load, setLoad] = useState<Load>(() => (loaded !== null ? { kind: 'ready', text: loaded } : { kind: 'loading' }));
  const [accepting, setAccepting] = useState(false);

  useEffect(() => {
    if (load.kind !== 'loading') return;
    let live = true;
    loadDocument().then(
      (text) => live && setLoad({ kind: 'ready', text }),
      () => live && setLoad({ kind: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, [load.kind]);

  const close = () => {
    if (!accepting) onClose();
  };
  useEscape(close);

  const accept = async () => {
    if (!onAccept) return;
    setAccepting(true);
    try {
      await onAccept();
    } finally {
      setAccepting(false);
    }
  };

  return (
    <div className="modal-backdrop doc-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div
        className="modal doc-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Termos de Uso e Política de Privacidade"
        data-testid="document-dialog"
      >
        <header className="modal-head">
          <div>
            <h2>Termos de Uso e Política de Privacidade</h2>
            <p>Versão 1.0 • Maio de 2026 • Quendal Soft</p>
          </div>
          <button type="button" className="icon-button" aria-label="Fechar" title="Fechar" disabled={accepting} onClick={close}>
            <X size={16} />
          </button>
        </header>
        <div className="doc-body" data-testid="document-body">
          {load.kind === 'loading' && <LoaderCircle size={22} className="spin" aria-label="Carregando" />}
          {load.kind === 'failed' && <p className="signin-error">Não foi possível carregar o documento. Tente novamente.</p>}
          {load.kind === 'ready' && <Markdown source={load.text} />}
        </div>
        <footer className="modal-actions doc-foot">
          <span className="doc-maker">
            Quendal Soft · <a href="mailto:contato@quendalsoft.com.br">contato@quendalsoft.com.br</a>
          </span>
          <button type="button" className="ghost-button" disabled={accepting} onClick={close}>
            {mode === 'read' ? 'Fechar' : 'Cancelar'}
          </button>
          {mode === 'accept' && (
            <button
              type="button"
              className="primary-button"
              disabled={accepting || load.kind !== 'ready'}
              onClick={() => void accept()}
            >
              {accepting ? (
                <>
                  <LoaderCircle size={16} className="spin" /> Aguarde...
                </>
              ) : (
                'Li e Aceito'
              )}
            </button>
          )}
        </footer>
      </div>
    </div>
  );
}
