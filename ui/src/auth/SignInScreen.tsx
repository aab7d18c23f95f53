import { useState } from 'react';
import { LoaderCircle, Lock } from 'lucide-react';
import { ActivationFrame } from '../components/Brand';
import { DocumentDialog } from './DocumentDialog';
import './auth.css';


export function GoogleButton({ busy, onClick }: { busy: boolean; onClick: () => void }) {
  return (
    <button type="button" className="primary-button google-button" disabled={busy} onClick={onClick}>
      {busy ? (
        <>
          <LoaderCircle size={16} className="spin" /> Abrindo navegador...
        </>
      ) : (
        'Entrar com Google'
      )}
    </button>
  );
}

// The gate's face while nobody is signed in.
export function SignInScreen({ busy, error, onSignIn }: { busy: boolean; error: string; onSignIn: () => void }) {
  const [reading, setReading] = useState(false);
  return (
    <ActivationFrame
      className="signin"
      label="Entrar na conta"
      title="Acesse sua conta"
      text="Entre com sua conta Google para continuar."
      badgeTitle="Ambiente seguro"
      badge={<Lock size={14} />}
      after={reading && <DocumentDialog mode="read" onClose={() => setReading(false)} />}
    >
      <p className="signin-error" role="alert" data-testid="signin-error">
        {error}
      </p>
      <GoogleButton busy={busy} onClick={onSignIn} />
      <p className="signin-terms">
        Ao continuar, você concorda com nossos{' '}
        <button type="button" className="link-button" onClick={() => setReading(true)}>
          Termos de Uso e Política de Privacidade
        </button>
      </p>
    </ActivationFrame>
  );
}
