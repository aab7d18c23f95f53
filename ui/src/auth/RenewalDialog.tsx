import { Lock } from 'lucide-react';
import { ProductMark } from '../components/ProductMark';
import { GoogleButton } from './SignInScreen';
import './auth.css';

// Over the main view after an hour without input; only a renewed sign-in with
// the same account or leaving closes it.
export function RenewalDialog({
  busy,
  error,
  onRenew,
  onSignOut,
}: {
  busy: boolean;
  error: string;
  onRenew: () => void;
  onSignOut: () => void;
}) {
  return (
    <div className="modal-backdrop renewal-backdrop">
      <section className="modal renewal" role="dialog" aria-modal="true" aria-label="Sessao expirada">
        <div className="renewal-head">
          <ProductMark size={36} />
          <span className="secure-badge" title="Login necessario">
            <Lock size={14} />
          </span>
        </div>
        <div className="kicker">Sessao expirada</div>
        <h2>Entre novamente</h2>
        <p>Sua sessao expirou por inatividade. Faca login com Google para continuar usando o Morva.</p>
        <p className="renewal-notice">Por seguranca, confirme o acesso com a mesma conta Google.</p>
        <p className="signin-error" role="alert" data-testid="renewal-error">
          {error}
        </p>
        <GoogleButton busy={busy} onClick={onRenew} />
        <button type="button" className="ghost-button renewal-signout" disabled={busy} onClick={onSignOut}>
          Sair da conta
        </button>
      </section>
    </div>
  );
}
